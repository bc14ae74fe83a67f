#pragma once

#include "DCPrc4.h"

#include <QMainWindow>
#include <QRect>

#include <array>
#include <functional>

class QLabel;
class QWebEngineView;
class TApplicationEvents;

// The one top-level window: a browser view above a three-panel status bar. It owns the
// page bridge and whichever page controller is current.
class TForm1 : public QMainWindow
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

    void setPanelText(int panel, const QString& text);
    QString panelText(int panel) const;

    // The window's outer frame, title bar and borders included.
    QRect outerGeometry() const;
    void setOuterGeometry(const QRect& outer);
    // Centres the window's current outer size on the virtual desktop.
    void centreOnDesktop();

    // The resize event: also raised when the window is shown, minimised, maximised or
    // restored. The page controller in charge assigns it.
    std::function<void()> OnResize;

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
    bool m_shown = false;
};
