/*
 * Runs the command-line tool as a separate process on a scratch database and checks its backup,
 * backups and restore commands by exit code, printed text and the state of the database
 * afterwards. Apart from the help test, the tests fill the book through the fixture, act through
 * the tool or through TDM, and read the result back with plain SQL. Several hold the book open,
 * write to it from a second process or kill the tool midway, to show that a book or backup ends up
 * whole. The tests expect exit code 0 for success, 1 for a refused or failed command and 2 for
 * wrong arguments.
 */
#include "Backup.h"
#include "DataModule.h"
#include "FieldTypes.h"
#include "OlderBook.h"
#include "QtPrinters.h"
#include "StoreError.h"
#include "TempDatabase.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <functional>

#include <gtest/gtest.h>

namespace {

using older_book::query;

struct ToolRun
{
    // Is -1 when the tool did not end by itself, so a crash cannot pass for one of the codes 0, 1
    // and 2 that the tests expect.
    int exitCode = -1;
    QString out;
    QString err;
};

class BackupCommandTest : public ::testing::Test
{
protected:
    // Appends --db behind the given arguments, which keeps the tool on this fixture's database;
    // callers pass only the command and its operands.
    ToolRun run(const QStringList& args)
    {
        return runTool(args + QStringList{QStringLiteral("--db"), database.path()});
    }

    // Starts the tool with exactly the given arguments, waits up to 60 seconds for its end and
    // returns both output channels separately, decoded as UTF-8.
    static ToolRun runTool(const QStringList& args)
    {
        QProcess process;
        // The tool speaks Chinese whatever the locale.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // LC_ALL overrides LANG and the other LC_ variables, so the result does not depend on the
        // locale of the machine running the tests.
        environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(QINGHE_CONTACTS), args);
        EXPECT_TRUE(process.waitForFinished(60000));
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                QString::fromUtf8(process.readAllStandardOutput()),
                QString::fromUtf8(process.readAllStandardError())};
    }

    // Contacts whose 备注 makes the file large enough that a backup takes a moment.
    void fillBook(int contacts)
    {
        {
            // The field has to exist before the INSERT below can name the column 备注. The inner
            // block closes this TDM before the rows are written over another connection.
            TDM book(database.path());
            book.open();
            ASSERT_TRUE(book.AddMsgType(QStringLiteral("基本")));
            ASSERT_TRUE(
                book.AddField(QStringLiteral("备注"), QStringLiteral("基本"), FieldType::Memo, 0));
        }
        // The recursive query counts from 1 to the number asked for. SQLite's %.300c repeats the
        // character 300 times, so contact 1 gets "1:" and 300 times 注, about 900 bytes in UTF-8;
        // 100000 contacts make roughly 90 MB.
        query(database.path(),
              QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                             "WHERE i < %1) INSERT INTO 通讯录表 (类别ID, 备注) "
                             "SELECT 0, printf('%d:%.300c', i, '注') FROM n")
                  .arg(contacts));
    }

    // Kills the tool once the condition holds; false when it ended first. Waiting for its end
    // a moment at a time also lets QProcess see that end.
    static bool killWhen(QProcess& tool, const std::function<bool()>& condition)
    {
        // The condition is tested before each wait of one millisecond, so the kill follows closely
        // on the state the test wants to hit.
        while (!condition())
            if (tool.waitForFinished(1))
                return false;
        tool.kill();
        EXPECT_TRUE(tool.waitForFinished(30000)) << "the killed tool did not end";
        // A tool that was really killed reports CrashExit; a normal exit here would mean that it
        // finished before the kill reached it.
        EXPECT_EQ(tool.exitStatus(), QProcess::CrashExit);
        return true;
    }

    // Returns "ok" for a sound database file; otherwise the problems SQLite reports, joined into
    // one line for the failure message.
    static QString checked(const QString& path)
    {
        return query(path, QStringLiteral("PRAGMA integrity_check")).join(u' ');
    }

    // GoogleTest builds a new fixture for each test, so every test starts with its own database,
    // and its folder also holds the backups the tests name themselves.
    TempDatabase database;
};

TEST_F(BackupCommandTest, backupListAndRestoreFromTheCommandLine)
{
    fillBook(3);
    // The space and the Chinese characters in the name check that the path reaches the tool as one
    // unbroken argument.
    const QString own = QDir(database.dir()).filePath(QStringLiteral("夜间 备份.mdb"));
    const ToolRun intoFile = run({QStringLiteral("backup"), own});
    ASSERT_EQ(intoFile.exitCode, 0) << intoFile.err.toStdString();
    EXPECT_EQ(intoFile.out, QStringLiteral("已备份到 %1\n").arg(own));
    const ToolRun again = run({QStringLiteral("backup"), own});
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_TRUE(again.err.contains(QStringLiteral("文件已存在，不会覆盖")))
        << again.err.toStdString();

    // Without a file name the backup goes to the book's backup folder, and only this kind is
    // listed by backups; the one written to own is not.
    const ToolRun intoFolder = run({QStringLiteral("backup")});
    ASSERT_EQ(intoFolder.exitCode, 0) << intoFolder.err.toStdString();
    // Emptying the book makes the restore visible: the count must go from 0 back to 3, and the
    // backup taken just before the restore must show 0.
    query(database.path(), QStringLiteral("DELETE FROM 通讯录表"));

    const ToolRun restored = run({QStringLiteral("restore"), own});
    ASSERT_EQ(restored.exitCode, 0) << restored.err.toStdString();
    EXPECT_EQ(query(database.path(), QStringLiteral("SELECT count(*) FROM 通讯录表")),
              QStringList{QStringLiteral("3")});

    // Newest first: the book before the restore (empty), then the one made on demand.
    const ToolRun listed = run({QStringLiteral("backups")});
    ASSERT_EQ(listed.exitCode, 0) << listed.err.toStdString();
    const QStringList lines = listed.out.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2) << listed.out.toStdString();
    // The columns are separated by tabs: index 1 is the number of contacts, 2 the size and 3 the
    // kind of backup.
    EXPECT_EQ(lines[0].split(u'\t').mid(1, 1), QStringList{QStringLiteral("0")});
    EXPECT_EQ(lines[0].split(u'\t').value(3), QStringLiteral("恢复前"));
    EXPECT_EQ(lines[1].split(u'\t').value(1), QStringLiteral("3"));
    EXPECT_EQ(lines[1].split(u'\t').value(3), QStringLiteral("手动"));
    const QRegularExpression size(QStringLiteral("^\\d+(\\.\\d)? (字节|kB|MB)$"));
    for (const QString& line : lines)
        EXPECT_TRUE(size.match(line.split(u'\t').value(2)).hasMatch()) << line.toStdString();

    // In turn: a restore without a file, backups with an operand it does not take, a backup with
    // two targets, and an option that does not belong to backup.
    for (const QStringList& wrong :
         {QStringList{QStringLiteral("restore")}, QStringList{QStringLiteral("backups"), own},
          QStringList{QStringLiteral("backup"), own, own},
          QStringList{QStringLiteral("backup"), QStringLiteral("--format"),
                      QStringLiteral("csv")}}) {
        SCOPED_TRACE(wrong.join(u' ').toStdString());
        EXPECT_EQ(run(wrong).exitCode, 2);
    }
}

// Checks that texts from the option parser and from the system come out in Chinese. Uses runTool
// because run would add --db and a path, and the case for a missing value must end with --db
// itself.
TEST_F(BackupCommandTest, helpOptionErrorsAndSystemReasonsAreChinese)
{
    const struct
    {
        QStringList args;
        int exitCode;
        QString shown;
    } cases[] = {
        {{QStringLiteral("--help")}, 0, QStringLiteral("用法：")},
        {{QStringLiteral("--help")}, 0, QStringLiteral("显示本帮助")},
        {{QStringLiteral("--nonsense"), QStringLiteral("backups")}, 2, QStringLiteral("未知选项")},
        {{QStringLiteral("backups"), QStringLiteral("--db")}, 2, QStringLiteral("缺少值")},
        {{QStringLiteral("import"), database.dir() + QStringLiteral("/不在.vcf"),
          QStringLiteral("--db"), database.path()},
         1,
         QStringLiteral("没有这个文件或文件夹")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        const ToolRun done = runTool(c.args);
        EXPECT_EQ(done.exitCode, c.exitCode);
        // Both channels are searched together, so the test does not fix which of them carries a
        // message.
        const QString shown = done.out + done.err;
        EXPECT_TRUE(shown.contains(c.shown)) << shown.toStdString();
        for (const char* english : {"Usage", "Unknown", "Displays", "Missing", "No such"})
            EXPECT_FALSE(shown.contains(QLatin1String(english))) << shown.toStdString();
    }
}

TEST_F(BackupCommandTest, restoreIsRefusedWhileTheProgramHasTheBookOpen)
{
    const QString backup = QDir(database.dir()).filePath(QStringLiteral("b.mdb"));
    // This backup is taken before the contacts are added, so a restore that went through would
    // change the count of 2 checked below.
    ASSERT_EQ(run({QStringLiteral("backup"), backup}).exitCode, 0);
    fillBook(2);
    TDM program(database.path());
    program.open();
    const ToolRun refused = run({QStringLiteral("restore"), backup});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.err.contains(QStringLiteral("请先关闭它再恢复")))
        << refused.err.toStdString();
    EXPECT_EQ(query(database.path(), QStringLiteral("SELECT count(*) FROM 通讯录表")),
              QStringList{QStringLiteral("2")});
    // The refusal has to come before the backup that a restore makes of the current book, so the
    // folder stays empty.
    EXPECT_TRUE(store::listBackups(store::backupFolder(database.path())).isEmpty());
}

// The other program's transaction is too large for its page cache, so part of it is in the
// book's file already when the backup starts: a plain copy of the file would be torn.
TEST_F(BackupCommandTest, backupIsConsistentWhileAnotherProgramHoldsAWriteTransaction)
{
    fillBook(5000);
    // This program has the book open, as when 立即备份 is clicked, before the other writes.
    TDM program(database.path());
    program.open();
    const qint64 sizeBefore = QFileInfo(database.path()).size();
    QProcess writer;
    writer.start(QStringLiteral(QINGHE_WRITER_CHILD), {database.path(), QStringLiteral("3000")});
    ASSERT_TRUE(writer.waitForReadyRead(30000)) << writer.readAllStandardError().toStdString();
    ASSERT_EQ(writer.readLine().trimmed(), QByteArray("ready"));
    // The file has grown although nothing is committed, which proves that part of the open
    // transaction is already in it; without this the test would not cover the torn copy.
    ASSERT_GT(QFileInfo(database.path()).size(), sizeBefore) << "nothing was spilled yet";

    // The writer commits a second after it is told; the backup starts at once and waits.
    writer.write("commit\n");
    // QProcess only queues written data, and no event loop runs here. Without this wait the writer
    // might not get its line while MakeBackupAs blocks this thread.
    ASSERT_TRUE(writer.waitForBytesWritten(30000));
    const QString backup = QDir(database.dir()).filePath(QStringLiteral("写入中.mdb"));
    program.MakeBackupAs(backup);
    ASSERT_TRUE(writer.waitForFinished(30000));
    ASSERT_EQ(writer.exitCode(), 0) << writer.readAllStandardError().toStdString();

    // The backup holds the book as committed at last.
    EXPECT_EQ(checked(backup), QStringLiteral("ok"));
    // 5000 contacts from fillBook plus 3000 added by the writer, less the one it deletes, make
    // 7999.
    EXPECT_EQ(query(backup, QStringLiteral("SELECT count(*) FROM 通讯录表")),
              QStringList{QStringLiteral("7999")});
    EXPECT_EQ(query(backup, QStringLiteral("SELECT count(*) FROM 通讯录表 WHERE 联系人ID = 1")),
              QStringList{QStringLiteral("0")});
    // The writer's update makes all 5000 old contacts end in 改 and then contact 1 is deleted,
    // which leaves 4999; the 3000 added ones end in 新 and do not match.
    EXPECT_EQ(query(backup, QStringLiteral("SELECT count(*) FROM 通讯录表 WHERE 备注 LIKE '%改'")),
              QStringList{QStringLiteral("4999")});
}

TEST_F(BackupCommandTest, killedBackupLeavesTheBookIntactAndNoBackupListed)
{
    // The copy must take long enough for the polling in killWhen to catch it while it is still
    // being written.
    fillBook(100000);
    const QString folder = store::backupFolder(database.path());
    QProcess tool;
    tool.start(QStringLiteral(QINGHE_CONTACTS),
               {QStringLiteral("backup"), QStringLiteral("--db"), database.path()});
    ASSERT_TRUE(tool.waitForStarted());
    // Killed while the copy is being written: its temporary file exists until the rename.
    const auto writing = [&folder] {
        return !QDir(folder).entryList({QStringLiteral("*.part")}, QDir::Files).isEmpty();
    };
    ASSERT_TRUE(killWhen(tool, writing)) << "the backup ended before it could be killed";

    // Whatever the killed run left in the folder must not be taken for a backup, neither by the
    // library here nor by the command below.
    EXPECT_TRUE(store::listBackups(folder).isEmpty());
    const ToolRun listed = run({QStringLiteral("backups")});
    EXPECT_EQ(listed.exitCode, 0);
    EXPECT_EQ(listed.out, QString());
    EXPECT_EQ(checked(database.path()), QStringLiteral("ok"));
    EXPECT_EQ(query(database.path(), QStringLiteral("SELECT count(*) FROM 通讯录表")),
              QStringList{QStringLiteral("100000")});
    // The next backup is whole.
    ASSERT_EQ(run({QStringLiteral("backup")}).exitCode, 0);
    // Exactly one: the finished backup is listed, still without any remains of the killed one.
    ASSERT_EQ(store::listBackups(folder).size(), 1);
    EXPECT_EQ(store::countContacts(store::listBackups(folder)[0].path), 100000);
}

// The documented undo works also when the book no longer opens.
TEST_F(BackupCommandTest, restoreWorksOnABookThatNoLongerOpens)
{
    fillBook(3);
    const QString backup = QDir(database.dir()).filePath(QStringLiteral("好的.mdb"));
    ASSERT_EQ(run({QStringLiteral("backup"), backup}).exitCode, 0);
    // Replacing the table with a view of the same name leaves a valid SQLite file that TDM refuses
    // to open, as the EXPECT_THROW confirms before the restore is tried.
    query(database.path(), QStringLiteral("DROP TABLE 拼音表"));
    query(database.path(), QStringLiteral("CREATE VIEW 拼音表 AS SELECT 1 AS 字段名"));
    EXPECT_THROW(TDM(database.path()).open(), StoreError);

    const ToolRun restored = run({QStringLiteral("restore"), backup});
    ASSERT_EQ(restored.exitCode, 0) << restored.err.toStdString();
    const QList<store::BackupInfo> backups =
        store::listBackups(store::backupFolder(database.path()));
    // Even the broken book is backed up before it is replaced, and the tool's output has to name
    // that file.
    ASSERT_EQ(backups.size(), 1);
    EXPECT_EQ(restored.out, QStringLiteral("已用 %1 恢复通讯录（恢复前的通讯录备份在 %2）\n")
                                .arg(backup, backups[0].path));
    TDM book(database.path());
    EXPECT_NO_THROW(book.open());
    EXPECT_EQ(query(database.path(), QStringLiteral("SELECT count(*) FROM 通讯录表")),
              QStringList{QStringLiteral("3")});
}

TEST_F(BackupCommandTest, killedRestoreLeavesABookThatOpens)
{
    fillBook(100000);
    const QString other = QDir(database.dir()).filePath(QStringLiteral("另一个.mdb"));
    ASSERT_EQ(run({QStringLiteral("backup"), other}).exitCode, 0);
    // Removing the contacts with even ids leaves 50000 of 100000 in the backup, so the count tells
    // afterwards which of the two books is there.
    query(other, QStringLiteral("DELETE FROM 通讯录表 WHERE 联系人ID % 2 = 0"));
    QProcess tool;
    tool.start(QStringLiteral(QINGHE_CONTACTS),
               {QStringLiteral("restore"), other, QStringLiteral("--db"), database.path()});
    // Killed as the copy starts to write into the book's file.
    const QDateTime untouched = QFileInfo(database.path()).lastModified();
    ASSERT_TRUE(killWhen(tool, [&] {
        // A new QFileInfo is made for each poll because an existing one may return a cached time.
        return QFileInfo(database.path()).lastModified() != untouched;
    })) << "the restore ended before it could be killed";

    TDM book(database.path());
    ASSERT_NO_THROW(book.open());
    EXPECT_EQ(checked(database.path()), QStringLiteral("ok"));
    // The book as it was, or, when the kill came late, whole as restored.
    const QStringList count =
        query(database.path(), QStringLiteral("SELECT count(*) FROM 通讯录表"));
    // Any other number would mean a mixture of the old and the restored book.
    EXPECT_TRUE(count == QStringList{QStringLiteral("100000")} ||
                count == QStringList{QStringLiteral("50000")})
        << count.join(u' ').toStdString();
}

} // namespace
