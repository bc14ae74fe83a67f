// The kept sync account syncs after login, with its progress and result in the status bar.
#include "IniFile.h"
#include "PageFixture.h"
#include "RadicaleServer.h"
#include "SyncSettings.h"

#include <QDialogButtonBox>
#include <QInputDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

namespace {

using SyncAtLoginTest = PageFixture;

TEST_F(SyncAtLoginTest, aKeptAccountSyncsAfterLoginAskingForThePasswordWithoutASecretStore)
{
    RadicaleServer server;
    PhoneClient phone(server);
    ASSERT_EQ(phone
                  .put(QStringLiteral("wang"),
                       "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:u-wang\r\nFN:王五\r\nN:王五;;;;\r\n"
                       "END:VCARD\r\n")
                  .status,
              201);
    TIniFile settings(configFilePath());
    saveSyncAccount(
        settings,
        {server.root().toString(), RadicaleServer::kUser, server.bookUrl().toString(), {}, {}});

    startProgram();
    // The question comes once the login and the secret store's answer are through, however long
    // a busy machine takes for them.
    QString question;
    QTimer watch;
    watch.callOnTimeout([&] {
        auto* asked = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
        if (!asked || !asked->isVisible() || !question.isEmpty())
            return;
        question = asked->labelText();
        for (const QChar c : RadicaleServer::kPassword)
            QTest::sendKeyEvent(QTest::Click, asked->findChild<QLineEdit*>(), Qt::Key_unknown,
                                QString(c), Qt::NoModifier);
        QTest::mouseClick(asked->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok),
                          Qt::LeftButton);
    });
    watch.start(20);
    logIn();
    waitForMainPage();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return form->syncProgress().startsWith(QStringLiteral("同步完成")); }, 30000))
        << form->syncProgress().toStdString();
    EXPECT_TRUE(form->syncProgress().contains(QStringLiteral("收到 1")))
        << form->syncProgress().toStdString();
    EXPECT_TRUE(question.contains(QStringLiteral("密钥环"))) << question.toStdString();
    EXPECT_TRUE(
        syncSettings(TIniFile(configFilePath())).lastResult.startsWith(QStringLiteral("同步完成")));
}

TEST_F(SyncAtLoginTest, withoutAnAccountNothingIsAskedOrShown)
{
    startAtMainPage();
    QTest::qWait(300);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(form->syncProgress().isEmpty());
}

} // namespace
