// The kept sync account syncs after login, with its progress and result in the status bar.
#include "FieldTypes.h"
#include "IniFile.h"
#include "PageFixture.h"
#include "RadicaleServer.h"
#include "SyncSession.h"
#include "SyncSettings.h"

#include <QDialogButtonBox>
#include <QInputDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

namespace {

const QByteArray kWangCard =
    "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:u-wang\r\nFN:王五\r\nN:王五;;;;\r\nEND:VCARD\r\n";

class SyncAtLoginTest : public PageFixture
{
protected:
    void keepAccount(const RadicaleServer& server)
    {
        TIniFile settings(configFilePath());
        saveSyncAccount(
            settings,
            {server.root().toString(), RadicaleServer::kUser, server.bookUrl().toString(), {}, {}});
    }

    // Answers the password question, with the question kept, once mayAnswer allows. The
    // question's own event loop runs inside the test's waiting, so the test waits by it.
    void answerPasswordWhenAllowed()
    {
        passwordWatch.callOnTimeout([this] {
            auto* asked = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
            if (!asked || !asked->isVisible() || !question.isEmpty() || !mayAnswer())
                return;
            question = asked->labelText();
            for (const QChar c : RadicaleServer::kPassword)
                QTest::sendKeyEvent(QTest::Click, asked->findChild<QLineEdit*>(), Qt::Key_unknown,
                                    QString(c), Qt::NoModifier);
            QTest::mouseClick(asked->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok),
                              Qt::LeftButton);
        });
        passwordWatch.start(20);
    }

    void waitForSyncEnd()
    {
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return form->syncProgress().startsWith(QStringLiteral("同步完成")); }, 30000))
            << form->syncProgress().toStdString();
    }

    // The first line of each contact card the page shows.
    QStringList shownFirstLines()
    {
        return js(QStringLiteral("Array.from(document.querySelectorAll('[id^=KU_FriendList]'))"
                                 ".map(t => t.rows[0].cells[0].textContent)"
                                 ".filter(text => text.trim() !== '')"))
            .toStringList();
    }

    QTimer passwordWatch;
    std::function<bool()> mayAnswer = [] { return true; };
    QString question;
};

TEST_F(SyncAtLoginTest, aKeptAccountSyncsAfterLoginAskingForThePasswordWithoutASecretStore)
{
    RadicaleServer server;
    PhoneClient phone(server);
    ASSERT_EQ(phone.put(QStringLiteral("wang"), kWangCard).status, 201);
    keepAccount(server);

    // The question comes once the login and the secret store's answer are through, however long
    // a busy machine takes for them; it is answered once the page shows the book, so only a
    // reload can show what the sync brings.
    mayAnswer = [this] { return form->mainForm && !form->loginForm && settled(); };
    answerPasswordWhenAllowed();
    startProgram();
    logIn();
    waitForMainPage();
    waitForSyncEnd();
    EXPECT_TRUE(form->syncProgress().contains(QStringLiteral("收到 1")))
        << form->syncProgress().toStdString();
    EXPECT_TRUE(question.contains(QStringLiteral("密钥环"))) << question.toStdString();
    EXPECT_TRUE(
        syncSettings(TIniFile(configFilePath())).lastResult.startsWith(QStringLiteral("同步完成")));
    // The page shows what the sync brought with no click of the user's.
    EXPECT_TRUE(waitUntil([&] {
        return settled() && shownFirstLines().join(QString()).contains(QStringLiteral("王五"));
    })) << shownFirstLines().join(QLatin1Char('|')).toStdString();
}

// An edit open when a sync brings a contact keeps its typed text and stays open; its save then
// shows both.
TEST_F(SyncAtLoginTest, aSyncDuringAnEditShowsWhatItBroughtOnceTheEditIsSaved)
{
    RadicaleServer server;
    PhoneClient phone(server);
    ASSERT_EQ(phone
                  .put(QStringLiteral("wang"),
                       "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:u-wang\r\nFN:王五\r\n"
                       "CATEGORIES:朋友\r\nEND:VCARD\r\n")
                  .status,
              201);
    dm.AddMsgType(QStringLiteral("基本"));
    ASSERT_TRUE(
        dm.AddField(QStringLiteral("姓名"), QStringLiteral("基本"), FieldType::WideString, 50));
    dm.AddFriendType(QStringLiteral("朋友"));
    TPerson one;
    one.FieldNames = {QStringLiteral("姓名")};
    one.Values = {QStringLiteral("一")};
    ASSERT_TRUE(dm.AddFriend(one, dm.GetFriendTypeId(QStringLiteral("朋友"))));
    startAtMainPage();
    ASSERT_EQ(shownFirstLines(), QStringList{QStringLiteral(" 姓名：一")});

    mouseClick(QStringLiteral("KU_Edit1"));
    const QString input = QStringLiteral("document.querySelector('#KU_FriendList1 input')");
    const QPoint at = centreOf(input);
    sendInput(2, [&] {
        QTest::mouseClick(pageWidget(), Qt::LeftButton, {}, at);
        QTest::keyClick(pageWidget(), Qt::Key_A, Qt::ControlModifier);
    });
    const QString typed = QStringLiteral(" <壹>, \"一\" ");
    typeKeys(typed);

    keepAccount(server);
    answerPasswordWhenAllowed();
    SyncSession::syncKeptAccount(form.get(), dm, configFilePath());
    waitForSyncEnd();
    EXPECT_TRUE(form->syncProgress().contains(QStringLiteral("收到 1")))
        << form->syncProgress().toStdString();
    settle();
    EXPECT_EQ(js(input + QStringLiteral(".value")).toString(), typed);
    EXPECT_EQ(form->mainForm->editCount(), 1);
    EXPECT_EQ(panel(0), QStringLiteral("当前操作状态：编辑"));

    reloadingAfter([&] { mouseClick(QStringLiteral("KU_Edit1")); });
    QStringList shown = shownFirstLines();
    shown.sort();
    EXPECT_EQ(shown,
              (QStringList{QStringLiteral(" 姓名：") + typed, QStringLiteral(" 姓名：王五")}));
    EXPECT_EQ(panel(0), QStringLiteral("当前操作状态：浏览"));
}

TEST_F(SyncAtLoginTest, withoutAnAccountNothingIsAskedOrShown)
{
    startAtMainPage();
    QTest::qWait(300);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(form->syncProgress().isEmpty());
}

} // namespace
