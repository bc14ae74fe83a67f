// The real program objects meeting files that are not what they expect: a settings file that
// cannot be written, a database file that is not an address book, a skin folder that is not
// there and a missing page-script command file. Each gives a clear message, the program goes
// on, and nothing the user had is lost.
#include "DbAccess.h"
#include "ErrorDisplay.h"
#include "PageFixture.h"

#include <QScopeGuard>
#include <QTemporaryDir>

namespace {

class ProgramFaultsTest : public PageFixture
{
protected:
    ~ProgramFaultsTest() override
    {
        form.reset();
        QDir().rmdir(configFilePath());
    }

    // A folder in the settings file's place: no write can reach it, even as root.
    void makeSettingsUnwritable()
    {
        ASSERT_TRUE(QFile::remove(configFilePath()));
        ASSERT_TRUE(QDir().mkdir(configFilePath()));
    }

    void closeExpectingOneSettingsError()
    {
        boxes.clear();
        makeSettingsUnwritable();
        form->close();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].icon, MsgBox::Icon::Error);
        EXPECT_TRUE(boxes[0].text.contains(configFilePath())) << boxes[0].text.toStdString();
        form.reset();
        EXPECT_EQ(boxes.size(), 1u);
    }

    QString bodyText()
    {
        return js(QStringLiteral("document.body ? document.body.innerText : ''")).toString();
    }
};

TEST_F(ProgramFaultsTest, unwritableSettings_closingOnTheLoginPage_showsOneErrorNamingTheFile)
{
    startProgram();
    closeExpectingOneSettingsError();
}

TEST_F(ProgramFaultsTest, unwritableSettings_closingOnTheMainPage_showsOneErrorNamingTheFile)
{
    startAtMainPage();
    closeExpectingOneSettingsError();
}

TEST_F(ProgramFaultsTest, missingSkinFolder_warnsNamingThePageAndKeepsTheSetting)
{
    const QString missing = QStringLiteral("/nonexistent/界面资源/没有这个界面/");
    TIniFile(configFilePath()).WriteString(QStringLiteral("界面"), QStringLiteral("当前"), missing);
    form = std::make_unique<TForm1>();
    form->show();
    ASSERT_TRUE(waitUntil([this] { return !bodyText().isEmpty() && settled(); }, 20000));

    EXPECT_TRUE(bodyText().contains(QStringLiteral("ERR_FILE_NOT_FOUND")))
        << bodyText().toStdString();
    EXPECT_EQ(form->CppWebBrowser1->url().toLocalFile(), missing + QStringLiteral("登录页.htm"));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, QStringLiteral("警告"));
    EXPECT_TRUE(boxes[0].text.contains(missing + QStringLiteral("登录页.htm"))) << boxes[0].text.toStdString();
    form->close();
    form.reset();
    EXPECT_EQ(TIniFile(configFilePath())
                  .ReadString(QStringLiteral("界面"), QStringLiteral("当前"), QString()),
              missing);
}

TEST_F(ProgramFaultsTest, missingCommandFile_warnsNamingItAndTheLoginStillWorks)
{
    const QString commands = QCoreApplication::applicationDirPath() + QStringLiteral("/WebControllCmd.txt");
    const QString kept = commands + QStringLiteral(".kept");
    QFile::remove(kept);
    ASSERT_TRUE(QFile::rename(commands, kept));
    const auto restore = qScopeGuard([&] { QFile::rename(kept, commands); });
    // The current folder holding a command file does not stand in for the missing one.
    QDir::setCurrent(qEnvironmentVariable("QINGHE_RUNTIME_DIR"));
    startProgram();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, QStringLiteral("警告"));
    EXPECT_TRUE(boxes[0].text.contains(QStringLiteral("WebControllCmd.txt")))
        << boxes[0].text.toStdString();
    EXPECT_TRUE(boxes[0].text.contains(QCoreApplication::applicationDirPath()))
        << boxes[0].text.toStdString();

    logIn();
    // Without the command file the lists stay empty: the main page is there once it settled.
    ASSERT_TRUE(waitUntil([this] { return form->mainForm && !form->loginForm && settled(); }));
    EXPECT_EQ(panel(0), QStringLiteral("当前操作状态：浏览"));
    for (const MsgBox::Shown& shown : boxes)
        EXPECT_TRUE(shown.text.contains(QStringLiteral("WebControllCmd.txt")))
            << shown.text.toStdString();
}

struct NotAnAddressBook
{
    const char* what;
    QByteArray bytes;
};

QByteArray truncatedDatabase()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("whole.mdb"));
    store::createDatabaseFile(path, TempDatabase::kUser, TempDatabase::kPassword);
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.read(1024);
}

QByteArray otherProgramsDatabase()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("other.db"));
    {
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
        db.setDatabaseName(path);
        db.open();
        QSqlQuery(db).exec(QStringLiteral("CREATE TABLE notes (text TEXT)"));
        QSqlQuery(db).exec(QStringLiteral("INSERT INTO notes VALUES ('我的笔记')"));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("other"));
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// The entry's path: the store is opened inside guarded(), whose error box is the standard one.
TEST(DatabaseFaultsTest, fileThatIsNoAddressBook_isShownByNameAndLeftByteForByte)
{
    const NotAnAddressBook cases[] = {
        {"text", QByteArrayLiteral("姓名,电话\r\n张三,010-12345678\r\n")},
        {"empty", QByteArray()},
        {"truncated SQLite", truncatedDatabase()},
        {"another program's SQLite", otherProgramsDatabase()},
        {"binary", QByteArray(8192, '\xA5')},
    };
    std::vector<MsgBox::Shown> boxes;
    MsgBox::setAnswerer([&boxes](const MsgBox::Shown& shown) {
        boxes.push_back(shown);
        return MsgBox::Answer::Ok;
    });
    for (const NotAnAddressBook& file : cases) {
        SCOPED_TRACE(file.what);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("ZeDeriza.mdb"));
        {
            QFile out(path);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(file.bytes);
        }
        boxes.clear();
        TDM dm(path);
        guarded([&dm] { dm.open(); });
        EXPECT_FALSE(dm.isOpen());
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].icon, MsgBox::Icon::Error);
        EXPECT_TRUE(boxes[0].text.contains(path)) << boxes[0].text.toStdString();

        QFile in(path);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        EXPECT_EQ(in.readAll(), file.bytes);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files),
                  QStringList{QStringLiteral("ZeDeriza.mdb")});
    }
    MsgBox::setAnswerer(nullptr);
}

} // namespace
