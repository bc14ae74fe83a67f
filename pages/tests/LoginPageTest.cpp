/*
 * Drives the program from its login page with script, mouse and keys, then checks the page, the
 * recorded message boxes, the form, the backup folder and the settings file. A test calls
 * startProgram before it touches the page, and one that goes past the login calls logIn and
 * waitForMainPage before it looks at the main page. The settings file outlives the form, so a test
 * can write settings before a start, or close the form and start again to see what was kept.
 */
#include "Backup.h"
#include "PageFixture.h"

#include <QGuiApplication>
#include <QScreen>

using LoginPageTest = PageFixture;

TEST_F(LoginPageTest, wrongPasswordIsRefusedAndTheFormIsReset)
{
    startProgram();
    // Filled in so that the reset can be seen to clear the name and the login password but leave
    // this field alone.
    setValue(QStringLiteral("KU_DecryptPassword"), QStringLiteral("secret"));
    logIn(QStringLiteral("admin"), QStringLiteral("wrong"));

    // An assertion rather than an expectation, since the lines below index the first box.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, QStringLiteral("用户名或密码错误"));
    EXPECT_EQ(boxes[0].caption, QStringLiteral("登录失败"));
    EXPECT_EQ(boxes[0].icon, MsgBox::Icon::Error);
    EXPECT_EQ(value(QStringLiteral("KU_LoginName")), QString());
    EXPECT_EQ(value(QStringLiteral("KU_LoginPassword")), QString());
    EXPECT_EQ(value(QStringLiteral("KU_DecryptPassword")), QStringLiteral("secret"));
    EXPECT_EQ(js(QStringLiteral("document.activeElement.id")).toString(), QStringLiteral("KU_LoginName"));
    EXPECT_TRUE(form->loginForm);
    EXPECT_FALSE(form->mainForm);
    // A refused login must not make the daily copy.
    EXPECT_TRUE(store::listBackups(dm.backupFolder()).isEmpty());
}

TEST_F(LoginPageTest, rightPasswordHandsOverToTheMainPage)
{
    startProgram();
    setValue(QStringLiteral("KU_DecryptPassword"), QStringLiteral("解密"));
    logIn(QStringLiteral("ADMIN"), TempDatabase::kPassword);
    waitForMainPage();
    EXPECT_TRUE(boxes.empty());
    // The decryption password typed on the login page has to reach the data module, and the cipher
    // must be set up by the time the main page shows.
    EXPECT_EQ(dm.DecryptPassword, QStringLiteral("解密"));
    EXPECT_TRUE(form->DCP_rc41.Initialized());
    // The name is kept as typed, capitals included.
    EXPECT_EQ(form->CurrentUserName, QStringLiteral("ADMIN"));
    EXPECT_EQ(panel(0), QStringLiteral("当前操作状态：浏览"));
    EXPECT_TRUE(js(QStringLiteral("document.getElementById('KU_FriendList1') !== null")).toBool());
    // The first login of the day kept a copy of the book.
    const QList<store::BackupInfo> backups = store::listBackups(dm.backupFolder());
    ASSERT_EQ(backups.size(), 1);
    EXPECT_EQ(backups[0].kind, store::BackupKind::Automatic);
    // The login screen's geometry was written at the hand-over.
    EXPECT_EQ(TIniFile(configFilePath()).ReadInteger(QStringLiteral("登录窗口"), QStringLiteral("width"), -1),
              form->outerGeometry().width());
}

TEST_F(LoginPageTest, linksNeverLeaveEitherPage)
{
    // A link clicked with the mouse reaches the page controller's before-navigate as a page
    // event, and the controller cancels it.
    const auto clickLinkAndListDecisions = [this] {
        QList<bool> cancelled;
        // The installed handler is copied first, because the wrapper that replaces it still has to
        // call it. The flag is recorded after that call, so the list holds the controller's
        // decision and not the initial value.
        const auto controllers = form->browser->OnBeforeNavigate2;
        form->browser->OnBeforeNavigate2 = [&cancelled, controllers](bool& cancel) {
            controllers(cancel);
            cancelled << cancel;
        };
        // The link is pinned to the top left corner above everything else, so that a real mouse
        // click lands on it.
        js(QStringLiteral("var a=document.createElement('a');a.id='KU_TestLink';a.textContent='link';"
                          "a.href='https://example.invalid/';a.style='position:fixed;left:0;top:0;z-index:2147483647';"
                          "document.body.appendChild(a);"));
        clickWithMouse(QStringLiteral("KU_TestLink"));
        const bool asked = waitUntil([&cancelled] { return !cancelled.isEmpty(); }, 10000);
        // The handler goes back before the lambda returns, because the wrapper refers to the local
        // list.
        form->browser->OnBeforeNavigate2 = controllers;
        EXPECT_TRUE(asked) << "the link's navigation never reached before-navigate";
        return cancelled;
    };
    startProgram();
    const QString loginUrl = form->CppWebBrowser1->url().toString();
    // The list must hold exactly one entry: one navigation asked for, and cancelled.
    EXPECT_EQ(clickLinkAndListDecisions(), QList<bool>{true});
    EXPECT_EQ(form->CppWebBrowser1->url().toString(), loginUrl);
    EXPECT_TRUE(js(QStringLiteral("document.getElementById('KU_LoginBtn') !== null")).toBool());

    logIn();
    waitForMainPage();
    const QString mainUrl = form->CppWebBrowser1->url().toString();
    EXPECT_EQ(clickLinkAndListDecisions(), QList<bool>{true});
    EXPECT_EQ(form->CppWebBrowser1->url().toString(), mainUrl);
}

TEST_F(LoginPageTest, geometryDefaultsAndTwoStartsLeaveTheSameNumbers)
{
    startProgram();
    const QRect desktop = QGuiApplication::primaryScreen()->virtualGeometry();
    const QRect outer = form->outerGeometry();
    EXPECT_EQ(outer.size(), QSize(788, 550));
    // The window is centred: on a desktop 1080 high, top is (1080 - 550) / 2 = 265.
    EXPECT_EQ(outer.top(), (desktop.height() - 550) / 2);
    EXPECT_EQ(outer.left(), (desktop.width() - 788) / 2);

    form->setOuterGeometry(QRect(40, 30, 700, 500));
    settle();
    form.reset(); // closing at the login page writes its section
    const TIniFile ini(configFilePath());
    const auto section = [&] {
        QList<int> values;
        for (const char* key : {"windowState", "top", "left", "width", "height"})
            values << ini.ReadInteger(QStringLiteral("登录窗口"), QString::fromLatin1(key), -1);
        return values;
    };
    const QList<int> first = section();
    // The keys are read with top before left, so the rectangle at 40, 30 appears as 30, 40 after
    // the window state 0.
    EXPECT_EQ(first, (QList<int>{0, 30, 40, 700, 500}));

    startProgram();
    EXPECT_EQ(form->outerGeometry(), QRect(40, 30, 700, 500));
    form.reset();
    // A start and a close without any move must write the same numbers again, or the window would
    // drift from run to run.
    EXPECT_EQ(section(), first);
}

TEST_F(LoginPageTest, storedMaximisedStateSkipsTheOtherKeys)
{
    // Written before the start, since the geometry is restored while the program starts.
    TIniFile ini(configFilePath());
    ini.WriteInteger(QStringLiteral("登录窗口"), QStringLiteral("windowState"), 2);
    // A decoy: with the state 2 stored, this width must not be applied.
    ini.WriteInteger(QStringLiteral("登录窗口"), QStringLiteral("width"), 300);
    startProgram();
    EXPECT_TRUE(form->windowState() & Qt::WindowMaximized);
    EXPECT_NE(form->outerGeometry().width(), 300);
}

TEST_F(LoginPageTest, aDoubleClickWithAWrongPasswordShowsOneRefusal)
{
    startProgram();
    mouseClick(QStringLiteral("KU_LoginName"));
    typeKeys(QStringLiteral("admin"));
    mouseClick(QStringLiteral("KU_LoginPassword"));
    typeKeys(QStringLiteral("wrong"));
    // The double click delivers two clicks to the button, and the second must not bring up another
    // box.
    mouseDoubleClick(QStringLiteral("KU_LoginBtn"));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, QStringLiteral("登录失败"));
    EXPECT_TRUE(form->loginForm);
}
