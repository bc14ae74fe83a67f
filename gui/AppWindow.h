#pragma once

#include <QRect>
#include <QString>

#include <functional>

class QWidget;
class TApplicationEvents;
class TDCP_rc4;

// What the layers below the main window may use of it. The main window implements this and
// passes itself down, so the bridge, the dialogs and the page controllers never depend on
// the window's own class.
class TAppWindow
{
public:
    // The widget that owns message boxes and dialogs, and whose state is the window's state.
    QWidget* widget() const { return m_widget; }

    virtual void setPanelText(int panel, const QString& text) = 0;
    // The sync's line at the right of the status bar: what it is doing, then how it ended.
    virtual void showSyncProgress(const QString& line) = 0;
    // A sync changed the book: the page in charge shows it anew.
    virtual void showBookChanged() = 0;
    // The window's outer frame, title bar and borders included.
    virtual QRect outerGeometry() const = 0;
    virtual void setOuterGeometry(const QRect& outer) = 0;
    // The resize event's handler; the page controller in charge sets it.
    virtual void setOnResize(std::function<void()> handler) = 0;
    // The application-wide event filter that carries the Enter key handling.
    virtual TApplicationEvents& applicationEvents() = 0;
    // The cipher keyed with the decrypt password at login.
    virtual TDCP_rc4& cipher() = 0;
    virtual QString currentUserName() const = 0;
    virtual void setCurrentUserName(const QString& name) = 0;
    // Makes the main page controller when there is none, loads the main page and ends the
    // login controller: nothing of the login controller may be touched after the call.
    virtual void handOverToMainPage() = 0;

protected:
    explicit TAppWindow(QWidget* widget) : m_widget(widget) {}
    ~TAppWindow() = default;
    TAppWindow(const TAppWindow&) = delete;
    TAppWindow& operator=(const TAppWindow&) = delete;

private:
    QWidget* m_widget;
};

// The owner for a box about a window that may be absent.
inline QWidget* ownerWidget(const TAppWindow* window)
{
    return window ? window->widget() : nullptr;
}
