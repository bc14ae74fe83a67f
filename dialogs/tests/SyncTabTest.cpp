#include "DialogFixture.h"
#include "IniFile.h"
#include "OptionSetup.h"
#include "RadicaleServer.h"
#include "ShownMessageBox.h"
#include "SyncSettings.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

namespace {

constexpr int kNetworkWait = 30000;

QByteArray card(const QString& uid, const QString& name)
{
    return QStringLiteral(
               "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:%1\r\nFN:%2\r\nN:%2;;;;\r\nEND:VCARD\r\n")
        .arg(uid, name)
        .toUtf8();
}

// The 同步 tab against a real Radicale. Message boxes are real and answered by clicks; no
// secret store runs here, so the password is typed or asked for.
class SyncTabTest : public DialogFixture
{
protected:
    SyncTabTest() { MsgBox::setAnswerer(nullptr); }

    TForm2& openSyncTab()
    {
        TForm2& form = open();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&form));
        QTabBar* tabs = form.PageControl1->tabBar();
        QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, tabs->tabRect(3).center());
        EXPECT_EQ(form.PageControl1->currentWidget(), form.TabSheet4);
        return form;
    }

    static void type(QLineEdit* edit, const QString& text)
    {
        QTest::mouseClick(edit, Qt::LeftButton);
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        typeInto(edit, text);
    }

    // Character by character, as a keyboard or an input method delivers them; QTest's
    // keyClicks knows Latin letters only.
    static void typeInto(QWidget* widget, const QString& text)
    {
        for (const QChar c : text)
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }

    void typeAccount(TForm2& form, const QString& password = RadicaleServer::kPassword)
    {
        // Outer blanks, as pasted.
        type(form.SyncAddress,
             QStringLiteral("  ") + server.root().toString() + QStringLiteral(" "));
        type(form.SyncUser, QStringLiteral(" ") + RadicaleServer::kUser);
        type(form.SyncPassword, password);
    }

    bool phoneHasOneCard()
    {
        const QByteArray zhang = card(QStringLiteral("u-zhang"), QStringLiteral("张三"));
        return phone.put(QStringLiteral("zhang"), zhang).status == 201;
    }

    // An account kept earlier, its password not at hand, and a card waiting on the server.
    TForm2& openWithKeptAccount()
    {
        TIniFile settings(configPath());
        saveSyncAccount(
            settings,
            {server.root().toString(), RadicaleServer::kUser, server.bookUrl().toString(), {}, {}});
        phone.put(QStringLiteral("li"), card(QStringLiteral("u-li"), QStringLiteral("李四")));
        return openSyncTab();
    }

    // Types the account and looks up its address books with the mouse.
    bool lookUpBooks(TForm2& form)
    {
        typeAccount(form);
        QTest::mouseClick(form.FindBooksBtn, Qt::LeftButton);
        return QTest::qWaitFor([&] { return form.SyncBookCb->count() > 0; }, kNetworkWait);
    }

    bool waitForLastSync(TForm2& form)
    {
        return QTest::qWaitFor(
            [&] { return form.LastSyncLabel->text().startsWith(QStringLiteral("上次同步")); },
            kNetworkWait);
    }

    int contactCount()
    {
        return sideQuery(QStringLiteral("SELECT COUNT(*) FROM 通讯录表")).value(0).toInt();
    }

    QByteArray settingsFile() const
    {
        QFile file(configPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    RadicaleServer server;
    PhoneClient phone{server};
    MessageBoxClicker clicker;
};

TEST_F(SyncTabTest, discoveryFillsTheListAndSyncNowSyncsAndKeepsTheAccountWithoutItsPassword)
{
    ASSERT_TRUE(phoneHasOneCard());
    TForm2& form = openSyncTab();
    ASSERT_TRUE(lookUpBooks(form)) << clicker.shown.join(u'\n').toStdString();
    EXPECT_EQ(form.SyncBookCb->count(), 1);
    EXPECT_EQ(QUrl(form.SyncBookCb->currentData().toString()), server.bookUrl());

    QTest::mouseClick(form.SyncNowBtn, Qt::LeftButton);
    ASSERT_TRUE(waitForLastSync(form)) << clicker.shown.join(u'\n').toStdString();
    EXPECT_TRUE(form.LastSyncLabel->text().contains(QStringLiteral("1")))
        << form.LastSyncLabel->text().toStdString();
    EXPECT_EQ(contactCount(), 1);
    EXPECT_TRUE(clicker.shown.isEmpty()) << clicker.shown.join(u'\n').toStdString();

    const SyncSettings kept = syncSettings(TIniFile(configPath()));
    EXPECT_EQ(kept.address, server.root().toString());
    EXPECT_EQ(kept.user, RadicaleServer::kUser);
    EXPECT_EQ(QUrl(kept.addressBook), server.bookUrl());
    EXPECT_FALSE(kept.lastResult.isEmpty());
    const QByteArray written = settingsFile();
    EXPECT_FALSE(written.contains(RadicaleServer::kPassword.toUtf8()));
    EXPECT_FALSE(written.contains(QUrl::toPercentEncoding(RadicaleServer::kPassword)));

    // Opened again, the tab shows the account and how the last sync went.
    dialog.reset();
    TForm2& again = openSyncTab();
    EXPECT_EQ(again.SyncAddress->text(), server.root().toString());
    EXPECT_EQ(again.SyncUser->text(), RadicaleServer::kUser);
    EXPECT_EQ(QUrl(again.SyncBookCb->currentData().toString()), server.bookUrl());
    EXPECT_TRUE(again.LastSyncLabel->text().contains(kept.lastResult));
}

TEST_F(SyncTabTest, withoutASecretStoreThePasswordIsAskedForSayingWhy)
{
    TForm2& form = openWithKeptAccount();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form.SyncStoreNote->text().isEmpty(); }));
    EXPECT_TRUE(form.SyncPassword->text().isEmpty());

    QString question;
    whenModalShows<QInputDialog>([&](QInputDialog& asked) {
        question = asked.labelText();
        auto* edit = asked.findChild<QLineEdit*>();
        typeInto(edit, RadicaleServer::kPassword);
        QTest::mouseClick(asked.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok),
                          Qt::LeftButton);
    });
    QTest::mouseClick(form.SyncNowBtn, Qt::LeftButton);
    ASSERT_TRUE(waitForLastSync(form)) << clicker.shown.join(u'\n').toStdString();
    EXPECT_TRUE(question.startsWith(form.SyncStoreNote->text())) << question.toStdString();
    EXPECT_EQ(contactCount(), 1);
}

TEST_F(SyncTabTest, aCancelledPasswordQuestionSyncsNothing)
{
    TForm2& form = openWithKeptAccount();
    whenModalShows<QInputDialog>([](QInputDialog& asked) {
        QTest::mouseClick(asked.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel),
                          Qt::LeftButton);
    });
    QTest::mouseClick(form.SyncNowBtn, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !clicker.shown.isEmpty(); }));
    EXPECT_TRUE(clicker.shown.value(0).startsWith(QStringLiteral("未同步")))
        << clicker.shown.value(0).toStdString();
    EXPECT_EQ(contactCount(), 0);
    EXPECT_TRUE(form.SyncNowBtn->isEnabled());
}

TEST_F(SyncTabTest, aWrongPasswordIsShownWithTheServersReason)
{
    TForm2& form = openSyncTab();
    typeAccount(form, QStringLiteral("wrong"));
    QTest::mouseClick(form.FindBooksBtn, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !clicker.shown.isEmpty(); }, kNetworkWait));
    EXPECT_TRUE(clicker.shown.value(0).startsWith(QStringLiteral("查找失败：")))
        << clicker.shown.value(0).toStdString();
    EXPECT_GT(clicker.shown.value(0).size(), QStringLiteral("查找失败：").size());
    EXPECT_EQ(form.SyncBookCb->count(), 0);
}

TEST_F(SyncTabTest, thePasswordGoesOverPlainHttpToAnotherHostOnlyWithConsent)
{
    TForm2& form = openSyncTab();
    // A documentation address: never reached, the question comes first.
    type(form.SyncAddress, QStringLiteral("http://192.0.2.7/dav/"));
    type(form.SyncUser, RadicaleServer::kUser);
    type(form.SyncPassword, RadicaleServer::kPassword);
    clicker.answers << QStringLiteral("取消");
    QTest::mouseClick(form.FindBooksBtn, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return clicker.shown.size() == 2; }));
    EXPECT_TRUE(clicker.shown[0].contains(QStringLiteral("192.0.2.7")) &&
                clicker.shown[0].contains(QStringLiteral("仍要发送吗")))
        << clicker.shown[0].toStdString();
    EXPECT_TRUE(clicker.shown[1].startsWith(QStringLiteral("未查找")))
        << clicker.shown[1].toStdString();
    EXPECT_EQ(form.SyncBookCb->count(), 0);
}

TEST_F(SyncTabTest, unusableAccountsAreRefusedAndNothingIsKept)
{
    const std::vector<std::pair<QString, QString>> cases = {
        {QStringLiteral("   "), QStringLiteral("anna")},
        {QStringLiteral("ftp://example.org/"), QStringLiteral("anna")},
        {QStringLiteral("<服务器>"), QStringLiteral("anna")},
        {QStringLiteral("http://"), QStringLiteral("anna")},
        {QStringLiteral("https://anna:secret@example.org/"), QStringLiteral("anna")},
        {QStringLiteral("https://example.org/"), QStringLiteral("  ")},
    };
    TForm2& form = openSyncTab();
    for (const auto& [address, user] : cases) {
        clicker.shown.clear();
        type(form.SyncAddress, address);
        type(form.SyncUser, user);
        QTest::mouseClick(form.SyncNowBtn, Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !clicker.shown.isEmpty(); }))
            << address.toStdString();
        EXPECT_TRUE(syncSettings(TIniFile(configPath())).address.isEmpty())
            << address.toStdString();
        EXPECT_FALSE(settingsFile().contains("secret"));
    }
}

TEST_F(SyncTabTest, anEmptiedServerIsAskedAboutBeforeAnythingChanges)
{
    ASSERT_TRUE(phoneHasOneCard());
    TForm2& form = openSyncTab();
    ASSERT_TRUE(lookUpBooks(form));
    QTest::mouseClick(form.SyncNowBtn, Qt::LeftButton);
    ASSERT_TRUE(waitForLastSync(form));
    ASSERT_EQ(contactCount(), 1);

    ASSERT_EQ(phone.remove(QStringLiteral("zhang")).status, 200);
    const QString before = form.LastSyncLabel->text();
    clicker.answers << QStringLiteral("取消");
    QTest::mouseClick(form.SyncNowBtn, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return clicker.shown.size() == 2; }, kNetworkWait));
    EXPECT_EQ(contactCount(), 1);
    EXPECT_TRUE(form.LastSyncLabel->text().contains(QStringLiteral("取消")));

    clicker.shown.clear();
    QTest::mouseClick(form.SyncNowBtn, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return contactCount() == 0; }, kNetworkWait))
        << clicker.shown.join(u'\n').toStdString();
    EXPECT_EQ(clicker.shown.size(), 1);
}

} // namespace
