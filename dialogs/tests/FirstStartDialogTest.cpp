/*
 * Drives the dialog that creates a new address book with its first user, then checks what reached
 * the disk. The fixture shows the dialog before each test body, sends real key and mouse events to
 * it and keeps the message boxes in `boxes` instead of showing them. Assertions about the book
 * reopen the database file through a new TDM, so they see what was stored and not what the dialog
 * holds in memory. The settings file lies one folder above the database, and tests either expect
 * it absent or read it back key by key.
 */
#include "FirstStartDialog.h"
#include "ApplicationEvents.h"
#include "DataModule.h"
#include "IniFile.h"
#include "MessageBoxes.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace {

// The dialog as the program shows it on a first start, over a database path in a fresh
// folder, with the main window's Enter filter running. Message boxes are recorded.
class FirstStartDialogTest : public ::testing::Test
{
protected:
    FirstStartDialogTest()
    {
        // With this filter installed, the tests that press Enter and expect a book or a refusal
        // also prove that the dialog gets its Enter key despite the translation.
        events.OnMessage = translateEnterToTab;
        // The answerer is global state and captures this fixture, so it is set only once all
        // members exist.
        MsgBox::setAnswerer([this](const MsgBox::Shown& box) {
            boxes.push_back(box);
            return MsgBox::Answer::Ok;
        });
        dialog.show();
        // typeAndTab() sends keys to QApplication::focusWidget(), which is null until one of the
        // program's windows is active, hence the wait.
        QApplication::setActiveWindow(&dialog);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&dialog));
    }
    // The lambda holds `this`; left installed, it would write into a destroyed fixture as soon as
    // a later test showed a box.
    ~FirstStartDialogTest() override { MsgBox::setAnswerer(nullptr); }

    // Types each text into the focused field and presses Tab after it, as a user fills the form.
    void typeAndTab(const QStringList& texts)
    {
        // Typing starts in the user name whatever had the focus before, so a test can fill the
        // form again after a refusal.
        dialog.UserName->setFocus();
        for (const QString& text : texts) {
            // QTest::keyClicks() handles ASCII only, so each character goes out as the text of an
            // otherwise unknown key.
            for (const QChar c : text)
                QTest::sendKeyEvent(QTest::Click, QApplication::focusWidget(), Qt::Key_unknown,
                                    QString(c), Qt::NoModifier);
            // An empty text sends just the Tab: {"admin", "", ""} still walks past both password
            // boxes.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
    }

    QStringList bookFields()
    {
        TDM dm(path);
        dm.open();
        QStringList fields;
        dm.GetFieldList(&fields);
        return fields;
    }

    // Members are built in this order: `path` needs `dir`, and `dialog` needs `path`. Neither
    // folder in the path exists yet, so a successful run also shows that the dialog creates them.
    TApplicationEvents events;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("qinghe/数据/ZeDeriza.mdb"));
    FirstStartDialog dialog{path};
    std::vector<MsgBox::Shown> boxes;
};

TEST_F(FirstStartDialogTest, enterPressesCreateWhichMakesTheBookWithItsUser)
{
    EXPECT_TRUE(dialog.CommonFields->isChecked());
    // The edit box keeps the blanks around the name, but the login checked below works with the
    // trimmed 张三. The password's comma-like, bracket and quote characters have to arrive
    // unchanged.
    typeAndTab({QStringLiteral(" 张三 "), QStringLiteral("密码<,\""), QStringLiteral("密码<,\"")});
    EXPECT_EQ(dialog.UserName->text(), QStringLiteral(" 张三 "));
    EXPECT_EQ(dialog.UserPassAgain->text(), QStringLiteral("密码<,\""));
    EXPECT_EQ(QApplication::focusWidget(), dialog.CommonFields);
    QTest::keyClick(dialog.CommonFields, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    TDM dm(path);
    dm.open();
    EXPECT_TRUE(dm.CheckUser(QStringLiteral("张三"), QStringLiteral("密码<,\"")));
    EXPECT_EQ(bookFields().size(), 11);
}

TEST_F(FirstStartDialogTest, untickedCommonFieldsGiveAnEmptyBookAndNoSettings)
{
    // Both passwords are empty here, which is accepted because they agree.
    typeAndTab({QStringLiteral("admin"), QString(), QString()});
    QTest::mouseClick(dialog.CommonFields, Qt::LeftButton);
    QTest::mouseClick(dialog.CreateBtn, Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(bookFields().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("qinghe/config.ini"))));
}

// The settings beside the book: a search over the common fields unless one was chosen before,
// and the categories remembered.
TEST_F(FirstStartDialogTest, commonFieldsStartWithTheirSearchAndRememberedCategories)
{
    // In the first case nothing was chosen, so four conditions and OR links are written. In the
    // second, 条件3 already holds 电话; the other conditions and the links then stay unset and read
    // back as the empty default.
    const struct
    {
        QString chosenBefore;
        QStringList conditions;
        QString link;
    } cases[] = {
        {QString(),
         {QStringLiteral("姓名"), QStringLiteral("手机"), QStringLiteral("单位"),
          QStringLiteral("备注")},
         QStringLiteral("OR")},
        {QStringLiteral("电话"),
         {QString(), QString(), QStringLiteral("电话"), QString()},
         QString()},
    };
    const QString settingsFile = dir.filePath(QStringLiteral("qinghe/config.ini"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chosenBefore.toStdString());
        // Both cases share one path, and an existing book is refused, so the folder is emptied
        // first. It is made again at once because the settings are written before the dialog runs.
        QDir(dir.filePath(QStringLiteral("qinghe"))).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("qinghe"))));
        TIniFile settings(settingsFile);
        if (!c.chosenBefore.isEmpty())
            settings.WriteString(QStringLiteral("搜索设置"), QStringLiteral("条件3"),
                                 c.chosenBefore);
        FirstStartDialog made(path);
        made.show();
        made.UserName->setText(QStringLiteral("admin"));
        QTest::mouseClick(made.CreateBtn, Qt::LeftButton);
        ASSERT_EQ(made.result(), QDialog::Accepted);
        EXPECT_TRUE(boxes.empty());
        // The keys count from 1 and the array from 0, so 条件3 is compared with conditions[2].
        for (int k = 1; k <= 4; ++k)
            EXPECT_EQ(settings.ReadString(QStringLiteral("搜索设置"),
                                          QStringLiteral("条件%1").arg(k), QString()),
                      c.conditions[k - 1]);
        for (int k = 1; k <= 3; ++k)
            EXPECT_EQ(settings.ReadString(QStringLiteral("搜索设置"),
                                          QStringLiteral("link%1").arg(k), QString()),
                      c.link);
        EXPECT_EQ(settings.ReadString(QStringLiteral("浏览"), QStringLiteral("记住上次的分类"),
                                      QString()),
                  QStringLiteral("1"));
        EXPECT_EQ(settings.ReadString(QStringLiteral("浏览"), QStringLiteral("浏览顺序"), QString()),
                  QStringLiteral("按姓名"));
    }
}

TEST_F(FirstStartDialogTest, emptyNameOrDifferentPasswordsAreRefusedAndNothingIsMade)
{
    struct Case
    {
        const char* name;
        const char* password;
        const char* again;
        const char* message;
    };
    // Three blanks count as no name, and the passwords are compared with case, so "a" and "A"
    // differ. A missing repetition is a difference too.
    for (const Case& c : {Case{"", "a", "a", "请输入用户名"}, Case{"   ", "a", "a", "请输入用户名"},
                          Case{"张三", "a", "A", "两次输入的密码不一致"},
                          Case{"张三", "密码", "", "两次输入的密码不一致"}}) {
        SCOPED_TRACE(c.name);
        boxes.clear();
        // The dialog stays open after a refusal and is used again. An empty text types nothing, so
        // what the previous case left in a field would otherwise remain.
        for (QLineEdit* field : {dialog.UserName, dialog.UserPass, dialog.UserPassAgain})
            field->clear();
        typeAndTab(
            {QString::fromUtf8(c.name), QString::fromUtf8(c.password), QString::fromUtf8(c.again)});
        // Enter in the last field presses 创建.
        QTest::keyClick(dialog.UserPassAgain, Qt::Key_Return);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].caption, QStringLiteral("操作取消"));
        EXPECT_TRUE(boxes[0].text.contains(QString::fromUtf8(c.message)))
            << boxes[0].text.toStdString();
        EXPECT_TRUE(dialog.isVisible());
        // Not even the book's folder may appear, which shows that the input is checked before
        // anything is created.
        EXPECT_FALSE(QFileInfo::exists(QFileInfo(path).path()));
    }
}

TEST_F(FirstStartDialogTest, cancelOrEscapeMakesNothing)
{
    const std::function<void()> cancels[] = {
        [this] { QTest::mouseClick(dialog.CancelBtn, Qt::LeftButton); },
        [this] { QTest::keyClick(dialog.UserPassAgain, Qt::Key_Escape); },
    };
    for (const auto& cancel : cancels) {
        // The first way of cancelling hides the dialog, so it is shown and activated again before
        // the second one can type into it.
        dialog.show();
        QApplication::setActiveWindow(&dialog);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
        // The form is filled in completely, so the missing book is the result of cancelling and
        // not of refused input.
        typeAndTab({QStringLiteral("admin"), QStringLiteral("a")});
        dialog.UserPassAgain->setText(QStringLiteral("a"));
        cancel();
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
        EXPECT_FALSE(dialog.isVisible());
    }
    EXPECT_TRUE(boxes.empty());
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("qinghe"))));
}

TEST_F(FirstStartDialogTest, anExistingFileIsNeverOverwritten)
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // These four bytes are no database. Finding them unchanged at the end proves that the dialog
    // neither replaced nor extended the file.
    file.write("kept");
    file.close();
    typeAndTab({QStringLiteral("admin"), QStringLiteral("a"), QStringLiteral("a")});
    QTest::mouseClick(dialog.CreateBtn, Qt::LeftButton);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, QStringLiteral("操作失败"));
    EXPECT_TRUE(boxes[0].text.contains(path)) << boxes[0].text.toStdString();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("kept"));
}

} // namespace
