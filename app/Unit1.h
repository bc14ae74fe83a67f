#pragma once

#include "AppWindow.h"
#include "DCPrc4.h"

#include <QMainWindow>
#include <QRect>

#include <array>
#include <functional>
#include <memory>

class QLabel;
class QWebEngineView;
class TApplicationEvents;
class TCppWebBrowser;
class TLoginForm;
class TMainForm;

namespace KUWEB {
class TKuWeb;
}

// The one top-level window: a browser view above a three-panel status bar. It owns the
// page bridge and whichever page controller is current, and passes itself down to them as
// their app window.
class TForm1 : public QMainWindow, public TAppWindow
{
    Q_OBJECT
public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    QWidget* Panel1;
    QWebEngineView* CppWebBrowser1;
    TApplicationEvents* ApplicationEvents1;
    TDCP_rc4 DCP_rc41;
    QString CurrentUserName;

    // The page bridge over the browser view, and the page controller in charge: the login
    // controller until the hand-over, then the main page controller.
    TCppWebBrowser* browser = nullptr;
    std::unique_ptr<KUWEB::TKuWeb> kuWeb;
    std::unique_ptr<TLoginForm> loginForm;
    std::unique_ptr<TMainForm> mainForm;

    void setPanelText(int panel, const QString& text) override;
    QString panelText(int panel) const;
    void showSyncProgress(const QString& line) override;
    QString syncProgress() const;
    void showBookChanged() override;

    // The window's outer frame, title bar and borders included.
    QRect outerGeometry() const override;
    void setOuterGeometry(const QRect& outer) override;
    // Centres the window's current outer size on the virtual desktop.
    void centreOnDesktop();

    // The resize event: also raised when the window is shown, minimised, maximised or
    // restored. The page controller in charge assigns it.
    std::function<void()> OnResize;

    void setOnResize(std::function<void()> handler) override { OnResize = std::move(handler); }
    TApplicationEvents& applicationEvents() override { return *ApplicationEvents1; }
    TDCP_rc4& cipher() override { return DCP_rc41; }
    QString currentUserName() const override { return CurrentUserName; }
    void setCurrentUserName(const QString& name) override { CurrentUserName = name; }
    void handOverToMainPage() override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void FormCreate();
    void FormClose();
    void raiseResize();

    std::array<QLabel*, 3> m_panels{};
    QLabel* m_syncLine;
    bool m_shown = false;
};
