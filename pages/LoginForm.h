#pragma once

#include "TKuWebControl.h"
#include "WindowGeometry.h"

#include <QString>

class TAppWindow;

namespace KUWEB {
class TKuWeb;
}

// The controller of the login page: binds its four elements, checks the login and hands
// the main window over to the main page controller, then ends itself. Owned by the main
// window; saves the login screen's window geometry when it ends.
class TLoginForm
{
public:
    enum State : unsigned char { Idle = 0, Loading = 1, Switching = 2 };

    explicit TLoginForm(KUWEB::TKuWeb* web);
    ~TLoginForm();
    TLoginForm(const TLoginForm&) = delete;
    TLoginForm& operator=(const TLoginForm&) = delete;

    void loadLoginPage();

    void onLoginDocumentComplete();
    void onLoginBeforeNavigate(bool& Cancel);
    void onLoginClick(TAppWindow* sender);
    void onLoginResize();

    State loginPageState() const { return m_state; }

private:
    TAppWindow* window() const;
    void handOver();

    WEB_ELEMENT::TOwned<WEB_ELEMENT::TWebEdit> m_name;
    WEB_ELEMENT::TOwned<WEB_ELEMENT::TWebEdit> m_password;
    WEB_ELEMENT::TOwned<WEB_ELEMENT::TWebEdit> m_decryptPassword;
    WEB_ELEMENT::TOwned<WEB_ELEMENT::TWebTable> m_loginButton;
    State m_state = Idle;
    KUWEB::TKuWeb* m_web;
    WindowGeometry m_geometry;
    QString m_skinFolder;
};
