/*
 * Checks what TDM does when its database file is good, absent, not SQLite, or SQLite without the
 * expected tables. Constructing a TDM only names the file; open() does the work and throws
 * StoreError when it cannot. The tests also compare the files afterwards, because a failed open
 * must neither create nor alter anything. The last two tests cover the creation of a database file
 * and the quoting of identifiers.
 */
#include "DataModule.h"
#include "DbAccess.h"
#include "StoreError.h"
#include "TempDatabase.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

QByteArray readAll(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// Returns nothing because ASSERT_TRUE needs a void function. A failed assertion leaves this helper
// but not the test that called it.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

TEST(Connection, opensFreshDatabaseWithItsFirstUser)
{
    TempDatabase database;
    TDM dm(database.path());
    dm.open();
    EXPECT_TRUE(dm.isOpen());
    EXPECT_TRUE(dm.CheckUser(TempDatabase::kUser, TempDatabase::kPassword));
}

// The folder is missing as well as the file. SQLite by default creates a file it cannot find, so
// this guards against a typing error in the path turning into an empty address book.
TEST(Connection, missingFileIsRefusedAndNeverCreated)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("数据/ZeDeriza.mdb"));
    TDM dm(path);
    try {
        dm.open();
        FAIL() << "a missing file must not open";
    } catch (const StoreError& error) {
        EXPECT_TRUE(error.message().contains(path));
    }
    EXPECT_FALSE(dm.isOpen());
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST(Connection, fileThatIsNotSqliteIsRefusedAndLeftAlone)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("数据/ZeDeriza.mdb"));
    // The length is given because the text contains a zero byte after its first 15 characters;
    // without it the array would end there. All 36 bytes are then compared after the refusal.
    const QByteArray junk("Standard Jet DB\0\1\2 not sqlite at all", 36);
    writeFile(path, junk);
    TDM dm(path);
    EXPECT_THROW(dm.open(), StoreError);
    EXPECT_FALSE(dm.isOpen());
    EXPECT_EQ(readAll(path), junk);
}

TEST(Connection, sqliteFileWithoutTheTablesIsRefused)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("other.db"));
    {
        // The block ends the handle's life before removeDatabase is called. Creating a table makes
        // this a real SQLite file, so it can be refused only for what it lacks.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("x"));
        db.setDatabaseName(path);
        ASSERT_TRUE(db.open());
        QSqlQuery(db).exec(QStringLiteral("CREATE TABLE t (a)"));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("x"));
    TDM dm(path);
    try {
        dm.open();
        FAIL();
    } catch (const StoreError& error) {
        EXPECT_TRUE(error.message().contains(QStringLiteral("用户表"))) << error.what();
    }
}

// A failed open leaves the object usable: later calls fail in their own usual way, by throwing, by
// a plain false or by false with a report, and give the same reason.
TEST(Connection, afterAFailedOpenEveryOperationNamesTheFileAndSaysItIsNotOpen)
{
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("数据/ZeDeriza.mdb"));
    const QString junk = dir.filePath(QStringLiteral("junk.mdb"));
    writeFile(junk, QByteArray("not sqlite at all"));
    for (const QString& path : {missing, junk}) {
        SCOPED_TRACE(path.toStdString());
        TDM dm(path);
        EXPECT_THROW(dm.open(), StoreError);
        QStringList reports;
        dm.setReporter([&](const QString&, const QString& text) { reports << text; });
        const QString reason = QStringLiteral("数据库文件 %1 没有打开").arg(path);
        // Returns the message of the StoreError, or an empty string when nothing was thrown, so a
        // call that wrongly succeeds fails the comparison.
        const auto raised = [](const std::function<void()>& operation) {
            try {
                operation();
            } catch (const StoreError& error) {
                return error.message();
            }
            return QString();
        };
        std::vector<TPerson> persons(5);
        int page = 1;
        int pages = 1;
        EXPECT_EQ(raised([&] { dm.CheckUser(QStringLiteral("admin"), QStringLiteral("admin")); }),
                  reason);
        EXPECT_EQ(raised([&] { dm.GetFriendTypeId(QStringLiteral("x")); }), reason);
        EXPECT_EQ(raised([&] { dm.GetFriendPage(&persons, 0, 0, page, 5, pages); }), reason);
        EXPECT_EQ(raised([&] { dm.AddFriend(persons[0], 0); }), reason);
        // Adding a contact category fails without a report, which is checked before the next three
        // calls add one each.
        EXPECT_FALSE(dm.AddFriendType(QStringLiteral("x")));
        EXPECT_TRUE(reports.isEmpty());
        EXPECT_FALSE(dm.AddMsgType(QStringLiteral("x")));
        EXPECT_FALSE(dm.ModifyUser(QStringLiteral("admin"), QStringLiteral("b"), QStringLiteral("c")));
        EXPECT_FALSE(dm.DeleteFriend(1));
        EXPECT_EQ(reports, (QStringList{QStringLiteral("加入分类失败，原因：") + reason,
                                        QStringLiteral("修改失败，原因：") + reason,
                                        QStringLiteral("删除联系人失败，原因：") + reason}));
    }
}

// TempDatabase has already made the file, so creating it again must throw and leave its bytes,
// with their first user, as they are.
TEST(Connection, creationToolRefusesToOverwrite)
{
    TempDatabase database;
    const QByteArray before = readAll(database.path());
    EXPECT_THROW(store::createDatabaseFile(database.path(), QStringLiteral("x"), QStringLiteral("y")),
                 StoreError);
    EXPECT_EQ(readAll(database.path()), before);
}

TEST(Connection, quotedIdentifierDoublesQuotes)
{
    // The input a"b]c becomes "a""b]c": the inner quote is doubled, the bracket stays, and quotes
    // are put around the whole.
    EXPECT_EQ(store::quoteIdentifier(QStringLiteral("a\"b]c")), QStringLiteral("\"a\"\"b]c\""));
}
