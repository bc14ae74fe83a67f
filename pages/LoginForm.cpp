/*
 * Drives the login page through three states: loading it, waiting for the user and switching to
 * the main page. loadLoginPage navigates in Loading; the document-complete event then binds the
 * page's elements and goes to Idle. A click with a valid login sets Switching and navigates again.
 * The before-navigate event reads the state to let the load pass, cancel a stray navigation or
 * hand the window over. The hand-over ends the controller, whose destructor saves the window
 * geometry.
 */
#include "LoginForm.h"

#include "AppWindow.h"
#include "CppWebBrowser.h"
#include "DCPrc4.h"
#include "DataModule.h"
#include "ErrorDisplay.h"
#include "KuWeb.h"
#include "MessageBoxes.h"
#include "SkinFolder.h"

using WEB_ELEMENT::create;
using WEB_ELEMENT::TWebEdit;
using WEB_ELEMENT::TWebTable;

namespace {

const QString kGeometrySection = QStringLiteral("登录窗口");

} // namespace

TLoginForm::TLoginForm(KUWEB::TKuWeb* web) : m_web(web)
{
    if (!m_web)
        return;
    // Recorded at once, so the destructor has real values to save even if no resize event arrives.
    m_geometry = WindowGeometry::of(*window());
    TCppWebBrowser* browser = m_web->browser();
    browser->OnDocumentComplete = [this] { onLoginDocumentComplete(); };
    browser->OnBeforeNavigate2 = [this](bool& cancel) { onLoginBeforeNavigate(cancel); };
    window()->setOnResize([this] { onLoginResize(); });
}

TLoginForm::~TLoginForm()
{
    m_name.reset();
    m_password.reset();
    m_loginButton.reset();
    m_decryptPassword.reset();
    if (m_web)
        guarded([this] { m_geometry.save(kGeometrySection); });
}

TAppWindow* TLoginForm::window() const
{
    return m_web->ownerWindow();
}

void TLoginForm::loadLoginPage()
{
    if (!m_web)
        return;
    m_skinFolder = currentSkinFolder();
    const QString page = m_skinFolder + QStringLiteral("登录页.htm");
    warnIfPageMissing(page, window()->widget());
    // Must be set before navigate: in Idle the before-navigate handler would cancel this very
    // load.
    m_state = Loading;
    m_web->navigate(page);
}

void TLoginForm::onLoginDocumentComplete()
{
    // Only the completion of loadLoginPage's own navigation binds the elements; any later one is
    // ignored.
    if (m_state != Loading)
        return;
    m_name = create<TWebEdit>(QStringLiteral("KU_LoginName"), m_web);
    m_password = create<TWebEdit>(QStringLiteral("KU_LoginPassword"), m_web);
    m_decryptPassword = create<TWebEdit>(QStringLiteral("KU_DecryptPassword"), m_web);
    m_loginButton = create<TWebTable>(QStringLiteral("KU_LoginBtn"), m_web);
    m_loginButton->setOnClick([this](TAppWindow* sender) { onLoginClick(sender); });
    m_name->setFocus();
    m_state = Idle;
    WindowGeometry::restore(*window(), kGeometrySection);
}

void TLoginForm::onLoginBeforeNavigate(bool& Cancel)
{
    switch (m_state) {
    case Idle:
        Cancel = true; // the login page never leaves by itself
        break;
    case Loading:
        break;
    case Switching:
        handOver();
        break;
    }
}

void TLoginForm::handOver()
{
    // Only the state is read anew here; position and size stay as last recorded.
    m_geometry.state = WindowGeometry::stateOf(*window());
    m_state = Idle;
    window()->handOverToMainPage(); // ends this controller: nothing of it is touched after
}

void TLoginForm::onLoginClick(TAppWindow*)
{
    const QString password = m_password->getText();
    const QString name = m_name->getText();
    if (!DM->CheckUser(name, password)) {
        MsgBox::show(window()->widget(), QStringLiteral("用户名或密码错误"), QStringLiteral("登录失败"),
                     MsgBox::Icon::Error);
        m_name->setText(QString());
        m_password->setText(QString());
        m_state = Idle;
        m_name->setFocus();
        return;
    }
    DM->DecryptPassword = m_decryptPassword->getText();
    window()->cipher().Init(DM->DecryptPassword);
    const QString mainPage = m_skinFolder + QStringLiteral("主页面.htm");
    warnIfPageMissing(mainPage, window()->widget());
    // Tells onLoginBeforeNavigate to hand over instead of cancelling, so it must precede navigate.
    m_state = Switching;
    window()->setCurrentUserName(m_name->getText());
    // A local copy, because this object may be gone before navigate returns.
    KUWEB::TKuWeb* web = m_web;
    web->navigate(mainPage); // the hand-over inside ends this controller
}

void TLoginForm::onLoginResize()
{
    m_geometry = WindowGeometry::of(*window());
}
