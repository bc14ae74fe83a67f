#include "Unit1.h"

#include "ApplicationEvents.h"
#include "CppWebBrowser.h"
#include "DataModule.h"
#include "ErrorDisplay.h"
#include "IniFile.h"
#include "KuWeb.h"
#include "LoginForm.h"
#include "MainForm.h"
#include "ProgramLook.h"
#include "SyncSession.h"
#include "WindowGeometry.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QStatusBar>
#include <QVBoxLayout>
#include <QWebEngineView>

namespace {

constexpr std::array<int, 3> kPanelWidths = {130, 80, 50};
// The narrowest window in which the default skin's pages need no horizontal scrolling (its
// toolbar wraps) and a contact card and the login form still show whole.
constexpr QSize kMinimumSize(560, 420);

} // namespace

TForm1::TForm1(QWidget* parent)
    : QMainWindow(parent), TAppWindow(this), Panel1(new QWidget(this)),
      CppWebBrowser1(new QWebEngineView(Panel1)), ApplicationEvents1(new TApplicationEvents(this))
{
    setWindowTitle(QStringLiteral("青禾通讯录"));
    letEnterMoveFocus(this);
    setFont(programFont(13));

    auto* layout = new QVBoxLayout(Panel1);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(CppWebBrowser1);
    setCentralWidget(Panel1);

    for (std::size_t i = 0; i < m_panels.size(); ++i) {
        m_panels[i] = new QLabel(this);
        m_panels[i]->setFixedWidth(kPanelWidths[i]);
        statusBar()->addWidget(m_panels[i]);
    }
    setPanelText(0, QStringLiteral("当前操作状态：登录"));
    m_syncLine = new QLabel(this);
    statusBar()->addPermanentWidget(m_syncLine);

    setMinimumSize(kMinimumSize);
    resize(kDefaultWindowSize);
    centreOnDesktop();
    FormCreate();
}

TForm1::~TForm1()
{
    guarded([this] { FormClose(); });
}

void TForm1::FormCreate()
{
    browser = new TCppWebBrowser(CppWebBrowser1, this);
    kuWeb = std::make_unique<KUWEB::TKuWeb>(browser, this);
    loginForm = std::make_unique<TLoginForm>(kuWeb.get());
    ApplicationEvents1->OnMessage = translateEnterToTab;
    loginForm->loadLoginPage();
}

void TForm1::handOverToMainPage()
{
    if (!mainForm)
        mainForm = std::make_unique<TMainForm>(kuWeb.get());
    mainForm->loadMainPage();
    loginForm.reset();
    if (DM)
        SyncSession::syncKeptAccount(this, *DM, configFilePath());
}

void TForm1::FormClose()
{
    // A sync writes to the book, which closes after the window.
    delete SyncSession::running(this);
    // No event may reach a controller once its storage is gone.
    OnResize = nullptr;
    if (browser) {
        browser->OnBeforeNavigate2 = nullptr;
        browser->OnDocumentComplete = nullptr;
        browser->OnDownloadComplete = nullptr;
        browser->OnProgressChange = nullptr;
    }
    kuWeb.reset();
    loginForm.reset();
    mainForm.reset();
}

void TForm1::setPanelText(int panel, const QString& text)
{
    m_panels.at(panel)->setText(text);
}

QString TForm1::panelText(int panel) const
{
    return m_panels.at(panel)->text();
}

void TForm1::showSyncProgress(const QString& line)
{
    m_syncLine->setText(line);
}

QString TForm1::syncProgress() const
{
    return m_syncLine->text();
}

void TForm1::showBookChanged()
{
    if (mainForm)
        mainForm->onBookChanged();
}

QRect TForm1::outerGeometry() const
{
    return frameGeometry();
}

void TForm1::setOuterGeometry(const QRect& outer)
{
    // The frame is known only once the window manager has framed the window.
    const QMargins frame(geometry().left() - frameGeometry().left(),
                         geometry().top() - frameGeometry().top(),
                         frameGeometry().right() - geometry().right(),
                         frameGeometry().bottom() - geometry().bottom());
    move(outer.topLeft());
    resize(outer.size().shrunkBy(frame).expandedTo(QSize(1, 1)));
}

void TForm1::centreOnDesktop()
{
    const QRect desktop = QGuiApplication::primaryScreen()->virtualGeometry();
    const QSize outer = frameGeometry().size();
    move((desktop.width() - outer.width()) / 2, (desktop.height() - outer.height()) / 2);
}

void TForm1::raiseResize()
{
    if (OnResize)
        guarded(OnResize);
}

void TForm1::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    raiseResize();
}

void TForm1::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    // Minimising and restoring change no size in Qt's eyes; they still count as resizes.
    if (event->type() == QEvent::WindowStateChange)
        raiseResize();
}

void TForm1::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    // The frame is known now: make the outer size, not the client area, the default size.
    setOuterGeometry(QRect(frameGeometry().topLeft(), kDefaultWindowSize));
    centreOnDesktop();
}

void TForm1::closeEvent(QCloseEvent* event)
{
    guarded([this] { FormClose(); });
    QMainWindow::closeEvent(event);
}
