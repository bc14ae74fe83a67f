/*
 * Drives backup and restore of an address book through TDM and judges the outcome from outside it.
 * storeDump turns a database file into text lines, so comparing two dumps shows whether an
 * operation changed the book. sideQuery and SideConnection work past the program's own connection,
 * which lets a test prepare old, foreign or damaged books and notice anything dm merely remembers.
 * Failures arrive in two ways: Restore throws StoreError, while a refused edit returns false and
 * may add an entry to reports, which has to be cleared before the next one is counted.
 */
#include "Backup.h"
#include "BackupRestore.h"
#include "DbAccess.h"
#include "FieldTypes.h"
#include "PasswordHash.h"
#include "StoreDump.h"
#include "StoreError.h"
#include "StoreFixture.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <functional>

#include <unistd.h>

namespace {

const QString kBasic = QStringLiteral("基本");

// Every test starts from the same small book: one information category, one contact category,
// three text fields and three contacts. The tests rely on these numbers, for example on three
// contacts in a fresh backup and on contact IDs 1 to 3.
class BackupTest : public StoreFixture
{
protected:
    BackupTest()
    {
        // The categories come first because the steps below refer to them: AddField takes the
        // category by name, and the contacts are inserted with 类别ID 1, the ID of the first contact
        // category in a new book.
        dm.AddMsgType(kBasic);
        dm.AddFriendType(QStringLiteral("朋友"));
        for (const QString& field :
             {QStringLiteral("姓名"), QStringLiteral("手机"), QStringLiteral("备注")})
            dm.AddField(field, kBasic, FieldType::WideString, 40);
        // Written by the side connection rather than by dm. For n = 0 the row is 张0 with the
        // number 13900000; the note holds quotes, a comma and angle brackets, so comparing dumps
        // also shows that such characters survive the copy.
        for (int n = 0; n < 3; ++n)
            sideQuery(QStringLiteral("INSERT INTO 通讯录表 (类别ID, 姓名, 手机, 备注) "
                                     "VALUES (1, ?, ?, ?)"),
                      {QStringLiteral("张%1").arg(n), QStringLiteral("1390000%1").arg(n),
                       QStringLiteral("<\"引号\", 逗号>")});
    }

    QString folder() const { return dm.backupFolder(); }
    QList<store::BackupInfo> backups() const { return store::listBackups(folder()); }
    // Keeps the order of listBackups, newest first, so index 0 is the latest backup of the kind.
    // Each call reads the list anew, which is why tests compare sizes before they index.
    QList<store::BackupInfo> backupsOf(store::BackupKind kind) const
    {
        QList<store::BackupInfo> found;
        for (const store::BackupInfo& backup : backups())
            if (backup.kind == kind)
                found << backup;
        return found;
    }
    // The fields a page load on the program's own connection shows.
    QStringList shownFields()
    {
        // Five places are more than the three contacts need, so one page holds them all. The names
        // are taken from the first contact, which means the result depends on the page having at
        // least one.
        std::vector<TPerson> persons(5);
        int current = 1;
        int count = 0;
        EXPECT_TRUE(dm.GetFriendPage(&persons, 0, 0, current, 5, count));
        return persons[0].FieldNames;
    }
    // Asks for the field list itself, whereas shownFields gets the names by way of a loaded page.
    // Comparing the two reveals a page that still works with an outdated list.
    QStringList fields()
    {
        QStringList list;
        dm.GetFieldList(&list);
        return list;
    }
    // A copy of the book with the statements run on it, as another program might leave one.
    QString changedCopy(const QString& name, const QStringList& statements)
    {
        // The copy lies directly in the database's directory and not in the backup folder, so
        // backups() does not count it.
        const QString path = database.dir() + QLatin1Char('/') + name;
        dm.MakeBackupAs(path);
        // Lives until the function returns, so the changes are finished and the connection is gone
        // before a caller offers the file for restoring.
        const store::SideConnection copy(path, store::SideConnection::Mode::Create);
        for (const QString& statement : statements)
            store::execFixed(copy.db(), statement);
        return path;
    }
    // The reason a restore from path is refused with; empty when it is not refused.
    QString refusal(const QString& path)
    {
        // Returns the whole message, so that callers can compare its end with the exact reason. An
        // exception of another type is not caught here and fails the test. If the restore
        // succeeds, the book has been replaced by the time the empty string comes back.
        try {
            dm.Restore(path);
        } catch (const StoreError& error) {
            EXPECT_TRUE(error.message().startsWith(QStringLiteral("不能用 %1 恢复：").arg(path)))
                << error.message().toStdString();
            return error.message();
        }
        return QString();
    }
    // The book opens as the program opens it and holds what the dump says.
    void expectBookOpensAs(const QStringList& dump)
    {
        // A second TDM goes through the full opening, including the steps that complete an older
        // book. The dump is taken after that, so it also shows that opening found nothing to add
        // or alter.
        TDM again(database.path());
        EXPECT_NO_THROW(again.open());
        EXPECT_EQ(storeDump(database.path()), dump);
    }
    QString writeFile(const QString& name, const QByteArray& bytes)
    {
        // The name may contain a subfolder, but that folder has to exist already, since none is
        // created here. The file is closed, and its bytes written out, when the function returns.
        const QString path = database.dir() + QLatin1Char('/') + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
};

// DeleteField makes the automatic backup by itself; the test then restores from it and expects the
// same dump, field order and page contents as at the start.
TEST_F(BackupTest, restoreAfterDeletingAFieldBringsItsValuesAndPlaceBack)
{
    const QStringList before = storeDump(database.path());
    const QStringList order = fields();
    // Loading a page here and again after the deletion gives dm the chance to remember a field
    // list. Without these loads the check after the restore could not catch a stale one.
    ASSERT_EQ(shownFields(), order);
    ASSERT_TRUE(dm.DeleteField(QStringLiteral("手机")));
    ASSERT_EQ(shownFields(), (QStringList{QStringLiteral("姓名"), QStringLiteral("备注")}));

    const QList<store::BackupInfo> automatic = backupsOf(store::BackupKind::Automatic);
    ASSERT_EQ(automatic.size(), 1);
    // All three contacts are in the backup, so it is a copy of the book and not merely of the
    // deleted field.
    EXPECT_EQ(store::countContacts(automatic[0].path), 3);
    dm.Restore(automatic[0].path);

    EXPECT_EQ(storeDump(database.path()), before);
    EXPECT_EQ(fields(), order);
    EXPECT_EQ(shownFields(), order); // nothing read before the restore is shown after it
    // The state the restore replaced is kept too, and nothing was reported.
    const QList<store::BackupInfo> replaced = backupsOf(store::BackupKind::BeforeRestore);
    // The book had lost 手机 when the restore began, so the copy kept of it must contain 备注 and no
    // trace of 手机.
    ASSERT_EQ(replaced.size(), 1);
    EXPECT_TRUE(storeDump(replaced[0].path).join(u'\n').contains(QStringLiteral("备注")));
    EXPECT_FALSE(storeDump(replaced[0].path).join(u'\n').contains(QStringLiteral("手机")));
    EXPECT_TRUE(reports.empty());
    // The book works on: a change after the restore is a change of the restored book.
    EXPECT_TRUE(dm.ModifyField(QStringLiteral("手机"), QStringLiteral("移动电话"), kBasic,
                               FieldType::WideString, 40));
    EXPECT_EQ(sideQuery(QStringLiteral("SELECT 移动电话 FROM 通讯录表 ORDER BY 联系人ID")),
              (QStringList{QStringLiteral("13900000"), QStringLiteral("13900001"),
                           QStringLiteral("13900002")}));
}

// A backup made by a version before pinyin search comes back with the readings the search needs.
TEST_F(BackupTest, aBackupFromBeforePinyinSearchGetsItsReadingsWhenRestored)
{
    // Takes the readings table out before the backup is made, so the backup lacks it just as an
    // older book does. The book itself lacks it too, and the search below can succeed only if the
    // restore rebuilds the readings.
    older_book::dropSideTables(database.path(), {QStringLiteral("拼音表")});
    const QString older = dm.MakeBackup(store::BackupKind::OnDemand);

    // Starts below any real progress value, so a result above zero proves both that the callback
    // ran and that its last call reported work done.
    qint64 lastDone = -1;
    dm.Restore(older, [&lastDone](qint64 done, qint64) { lastDone = done; });
    EXPECT_GT(lastDone, 0);

    std::vector<TPerson> persons(5);
    int page = 1;
    int pageCount = 0;
    ASSERT_TRUE(dm.SearchFriendPage(&persons,
                                    {{QString(), QStringLiteral("姓名"), QStringLiteral("zhang")}},
                                    0, 0, page, 5, pageCount, PinyinSearch::On));
    // All three names read zhang and 张0 is expected third, so this one check covers the number of
    // matches as well as their order. Value 0 is 姓名, the first field added.
    EXPECT_EQ(persons[2].Values.value(0), QStringLiteral("张0"));
    EXPECT_TRUE(reports.empty());
}

// A backup from before UIDs: a contact the book still has keeps the UID it has there, so
// whatever knows it by its UID does not take it for a new one.
TEST_F(BackupTest, aBackupFromBeforeUidsKeepsTheUidsTheBookHasNow)
{
    older_book::dropSideTables(database.path(), {QStringLiteral("联系人标识表")});
    const QString older = dm.MakeBackup(store::BackupKind::OnDemand);
    // Opening the book gives its three contacts new UIDs in place of the dropped table. This has
    // to come after the backup, or the backup would contain UIDs and the case would not be tested.
    // The temporary TDM is gone at the end of the statement, so it does not hold the book open
    // during the restore.
    TDM(database.path()).open();
    const QString uidsInOrder = QStringLiteral("SELECT UID FROM 联系人标识表 ORDER BY 联系人ID");
    const QStringList uids = sideQuery(uidsInOrder);
    ASSERT_EQ(uids.size(), 3);
    // Contact 3 now exists in the backup alone, while contacts 1 and 2 are in both. That gives the
    // restore one contact with no UID to take over and two with one.
    ASSERT_TRUE(dm.DeleteFriend(3));

    dm.Restore(older);
    const QStringList restored = sideQuery(uidsInOrder);
    ASSERT_EQ(restored.size(), 3);
    EXPECT_EQ(restored.mid(0, 2), uids.mid(0, 2));
    // The contact deleted meanwhile comes back as a contact of its own.
    EXPECT_TRUE(restored[2].startsWith(QStringLiteral("urn:uuid:")));
    EXPECT_NE(restored[2], uids[2]);
    EXPECT_TRUE(reports.empty());
}

// Makes the backup folder impossible to create, then tries each kind of change that needs a backup
// first. A change must return false, give one report with the cause, and leave the dump as it was.
TEST_F(BackupTest, everyDestructiveChangeIsStoppedWhenItsBackupCannotBeWritten)
{
    // Both new categories are empty, so nothing but the failed backup stands in the way of
    // deleting them.
    sideQuery(QStringLiteral("INSERT INTO 资料分类表 (类别名) VALUES ('空的')"));
    sideQuery(QStringLiteral("INSERT INTO 联系人分类表 (类别名) VALUES ('空类')"));
    // A file where the folder should be: no folder can be made there, whoever runs the test.
    writeFile(QStringLiteral("数据/备份"), "not a folder");
    const QStringList before = storeDump(database.path());
    // The changes are stored as functions and run one at a time in the loop, so each can be judged
    // against the same dump. The retyping keeps the name and changes the type to Memo; the
    // renaming keeps the type and changes the name.
    const std::vector<std::pair<const char*, std::function<bool()>>> changes = {
        {"delete field", [&] { return dm.DeleteField(QStringLiteral("手机")); }},
        {"retype field",
         [&] {
             return dm.ModifyField(QStringLiteral("手机"), QStringLiteral("手机"), kBasic,
                                   FieldType::Memo, 0);
         }},
        {"rename field",
         [&] {
             return dm.ModifyField(QStringLiteral("手机"), QStringLiteral("电话"), kBasic,
                                   FieldType::WideString, 40);
         }},
        {"delete information category", [&] { return dm.DeleteMsgType(QStringLiteral("空的")); }},
        {"delete contact category", [&] { return dm.DeleteFriendType(QStringLiteral("空类")); }},
    };
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(change());
        // Stops the test unless there is exactly one report, because the lines below index it.
        // Clearing the reports at the end of the round keeps this count right for the next change.
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_TRUE(reports[0].text.contains(QStringLiteral("备份没有做成，通讯录没有改动")))
            << reports[0].text.toStdString();
        EXPECT_TRUE(reports[0].text.contains(QStringLiteral("无法建立文件夹")));
        reports.clear();
        EXPECT_EQ(storeDump(database.path()), before);
    }
    // Read through dm's own connection, as the dumps above are taken from the file: the refused
    // deletion must not show there either.
    QStringList categories;
    dm.GetMsgTypeList(&categories);
    EXPECT_TRUE(categories.contains(QStringLiteral("空的")));
}

// With three to be kept, six automatic backups are made: first and then numbers 0 to 4. Numbers 4,
// 3 and 2 remain. The on-demand and the before-restore backup neither use up a place nor get
// removed, so five paths are listed.
TEST_F(BackupTest, onlyTheNewestAutomaticBackupsAreKept)
{
    dm.setBackupsKept(3);
    const QString onDemand = dm.MakeBackup(store::BackupKind::OnDemand);
    const QString first = dm.MakeBackup(store::BackupKind::Automatic);
    QStringList automatic;
    for (int n = 0; n < 5; ++n)
        automatic << dm.MakeBackup(store::BackupKind::Automatic);
    const QString beforeRestore = dm.MakeBackup(store::BackupKind::BeforeRestore);

    QStringList listed;
    for (const store::BackupInfo& backup : backups())
        listed << backup.path;
    // Newest first, also within one millisecond; kinds other than automatic are never removed.
    EXPECT_EQ(listed,
              (QStringList{beforeRestore, automatic[4], automatic[3], automatic[2], onDemand}));
    EXPECT_FALSE(QFile::exists(first));
    // A setting below one still keeps the backup just made.
    dm.setBackupsKept(0);
    const QString last = dm.MakeBackup(store::BackupKind::Automatic);
    // Lowering the setting removes nothing by itself; the next automatic backup does it. With a
    // setting of 0 that new backup must survive its own tidying and the three older automatic ones
    // go.
    ASSERT_EQ(backupsOf(store::BackupKind::Automatic).size(), 1);
    EXPECT_EQ(backupsOf(store::BackupKind::Automatic)[0].path, last);
}

TEST_F(BackupTest, theDailyBackupIsMadeOnceADay)
{
    // The copies are written now but named for yesterday by newBackupPath. They count as
    // yesterday's because a backup's time is taken from its name, and a change to that would break
    // this test.
    const QDateTime now = QDateTime::currentDateTime();
    // Yesterday's backup, of any kind, is no backup of today.
    for (const store::BackupKind kind : {store::BackupKind::Automatic, store::BackupKind::OnDemand})
        dm.MakeBackupAs(store::newBackupPath(folder(), kind, now.addDays(-1)));
    dm.BackUpOncePerDay();
    dm.BackUpOncePerDay();
    // Two backups from yesterday and one from today: the first call made one and the second found
    // it.
    ASSERT_EQ(backups().size(), 3);
    EXPECT_EQ(backups()[0].kind, store::BackupKind::Automatic);
    EXPECT_EQ(backups()[0].time.date(), QDate::currentDate());
    EXPECT_TRUE(reports.empty());
}

// The backup is dated to the first moment of today and is of another kind than the daily one. It
// must still count, so the lower limit of the day is inclusive and the kind does not matter.
TEST_F(BackupTest, noDailyBackupAfterAnyBackupOfToday)
{
    dm.MakeBackupAs(store::newBackupPath(folder(), store::BackupKind::OnDemand,
                                         QDateTime(QDate::currentDate(), QTime(0, 0))));
    dm.BackUpOncePerDay();
    ASSERT_EQ(backups().size(), 1);
    EXPECT_EQ(backups()[0].kind, store::BackupKind::OnDemand);
}

// Offers files that fail for different reasons, from a text file to the open book itself. Each
// must be refused with its own reason and without a trace in the book.
TEST_F(BackupTest, aFileThatIsNoWholeAddressBookIsRefusedAndNothingChanges)
{
    const QString good = dm.MakeBackup(store::BackupKind::OnDemand);
    QFile goodFile(good);
    ASSERT_TRUE(goodFile.open(QIODevice::ReadOnly));
    QByteArray damaged = goodFile.readAll();
    // A whole book whose header names no text encoding: a new connection reads it as UTF-8,
    // the book's own could read nothing after copying it in.
    QByteArray noEncoding = damaged;
    // Bytes 56 to 59 of an SQLite header hold the text encoding; zeros there lead to the "00 00 00
    // 00" in the expected reason. The copy is taken before the pages below are overwritten, so the
    // header is its one defect.
    noEncoding.replace(56, 4, QByteArray(4, '\0'));
    // The overwritten range runs from byte 4096 up to byte 12287. The file has to be longer than
    // that, or the replacement would reach past its end and change its size as well as its
    // content.
    ASSERT_GT(damaged.size(), 3 * 4096);
    // The pages after the first: the header still says SQLite, the tables are garbage.
    damaged.replace(4096, 2 * 4096, QByteArray(2 * 4096, '\x5a'));
    const QString foreign = database.dir() + QStringLiteral("/别的.db");
    {
        // The inner block ends this handle's life before removeDatabase is called; Qt expects no
        // handle to be in use when a connection is removed.
        QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), foreign);
        other.setDatabaseName(foreign);
        ASSERT_TRUE(other.open());
        store::execFixed(other, QStringLiteral("CREATE TABLE 用户表 (名 TEXT)"));
    }
    QSqlDatabase::removeDatabase(foreign);

    // The expected reasons show how far each file gets. SQLite takes an empty file for an empty
    // database, so that one is refused for missing tables and not as damaged. The foreign database
    // does have a 用户表, so the first table reported missing is 联系人分类表.
    const struct
    {
        QString path;
        QString reason;
    } cases[] = {
        {writeFile(QStringLiteral("名片.vcf"), "BEGIN:VCARD\r\nFN:张三\r\nEND:VCARD\r\n"),
         QStringLiteral("不是完好的通讯录数据库")},
        {writeFile(QStringLiteral("损坏.mdb"), damaged), QStringLiteral("损坏")},
        {writeFile(QStringLiteral("空.mdb"), QByteArray()), QStringLiteral("缺少表")},
        {foreign, QStringLiteral("缺少表“联系人分类表”")},
        {writeFile(QStringLiteral("无编码.mdb"), noEncoding),
         QStringLiteral("文本编码不是 UTF-8（00 00 00 00）")},
        {database.dir() + QStringLiteral("/没有.mdb"), QStringLiteral("文件不存在")},
        {database.path(), QStringLiteral("这就是现在的通讯录")},
    };
    const QStringList before = storeDump(database.path());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        try {
            dm.Restore(c.path);
            // Records the failure without leaving the test, so the dump is still compared and the
            // remaining files are still tried.
            ADD_FAILURE() << "restored";
        } catch (const StoreError& error) {
            EXPECT_TRUE(error.message().startsWith(QStringLiteral("不能用 ") + c.path))
                << error.message().toStdString();
            EXPECT_TRUE(error.message().contains(c.reason)) << error.message().toStdString();
        }
        EXPECT_EQ(storeDump(database.path()), before);
    }
    EXPECT_EQ(backups().size(), 1); // no backup of the current book was needed
}

// Each file passes SQLite's integrity check; none may reach the book.
TEST_F(BackupTest, aFileThisProgramDidNotMakeIsRefusedBeforeTheBookIsTouched)
{
    // The hash text carries its iteration count between dollar signs. Replacing that part yields a
    // password entry of the usual form whose count is one above kPasswordIterations, the smallest
    // value that must be refused.
    const QString good = hashPassword(QStringLiteral("admin"), 1000);
    const QString above = QString(good).replace(
        QStringLiteral("$1000$"), QStringLiteral("$%1$").arg(kPasswordIterations + 1));
    const QString hardLink = database.dir() + QStringLiteral("/硬链接.mdb");
    // A second name for the very same file. Comparing paths would take it for another book, so the
    // refusal depends on comparing the files themselves.
    ASSERT_EQ(::link(QFile::encodeName(database.path()).constData(),
                     QFile::encodeName(hardLink).constData()),
              0);
    // Each copy is a working book with one deviation, built before the loop starts. The changed
    // trigger keeps its name, so its definition has to be compared too. The second user is ADMIN
    // beside admin, so names are compared without regard to case. The printf call produces a
    // password of 300 characters, the number the reason repeats.
    const struct
    {
        const char* name;
        QString path;
        QString reason;
    } cases[] = {
        {"readings table a view",
         changedCopy(QStringLiteral("视图.mdb"),
                     {QStringLiteral("DROP TABLE 拼音表"),
                      QStringLiteral("CREATE VIEW 拼音表 AS SELECT 1 AS 字段名")}),
         QStringLiteral("不是本程序的通讯录：有本程序不建立的视图“拼音表”")},
        {"no contact id",
         changedCopy(QStringLiteral("无ID.mdb"),
                     {QStringLiteral("ALTER TABLE 通讯录表 RENAME COLUMN 联系人ID TO 编号")}),
         QStringLiteral("不是本程序的通讯录：通讯录表缺少列“联系人ID”")},
        {"foreign trigger",
         changedCopy(QStringLiteral("触发器.mdb"),
                     {QStringLiteral("CREATE TRIGGER 清空 AFTER INSERT ON 通讯录表 BEGIN DELETE "
                                     "FROM 通讯录表 WHERE 联系人ID = NEW.联系人ID; END")}),
         QStringLiteral("不是本程序的通讯录：有本程序不建立的触发器“清空”")},
        {"own trigger changed",
         changedCopy(QStringLiteral("改触发器.mdb"),
                     {QStringLiteral("DROP TRIGGER 联系人分类_有联系人时不删"),
                      QStringLiteral("CREATE TRIGGER 联系人分类_有联系人时不删 BEFORE DELETE ON "
                                     "联系人分类表 BEGIN SELECT 1; END")}),
         QStringLiteral("不是本程序的通讯录：触发器“联系人分类_有联系人时不删”与本程序建立的不同")},
        {"foreign index",
         changedCopy(QStringLiteral("索引.mdb"),
                     {QStringLiteral("CREATE UNIQUE INDEX 唯一手机 ON 通讯录表 (手机)")}),
         QStringLiteral("不是本程序的通讯录：有本程序不建立的索引“唯一手机”")},
        {"extra column",
         changedCopy(QStringLiteral("多列.mdb"),
                     {QStringLiteral("ALTER TABLE 通讯录表 ADD COLUMN 暗藏 TEXT")}),
         QStringLiteral("不是本程序的通讯录：通讯录表的列“暗藏”不是字段设置里的字段")},
        {"field without column",
         changedCopy(QStringLiteral("缺列.mdb"),
                     {QStringLiteral("ALTER TABLE 通讯录表 DROP COLUMN 备注")}),
         QStringLiteral("不是本程序的通讯录：字段“备注”在通讯录表里没有列")},
        {"extra column of a side table",
         changedCopy(QStringLiteral("拼音多列.mdb"),
                     {QStringLiteral("ALTER TABLE 拼音表 ADD COLUMN 暗藏 TEXT")}),
         QStringLiteral("不是本程序的通讯录：表“拼音表”的列与本程序建立的不同")},
        {"two users of one name",
         changedCopy(QStringLiteral("两个用户.mdb"),
                     {QStringLiteral("INSERT INTO 用户表 VALUES ('ADMIN', '%1')").arg(good)}),
         QStringLiteral("不是本程序的通讯录：用户表里有不止一个名为“admin”的用户")},
        {"iterations above the program's",
         changedCopy(QStringLiteral("迭代.mdb"),
                     {QStringLiteral("UPDATE 用户表 SET 用户密码 = '%1'").arg(above)}),
         QStringLiteral("不是本程序的通讯录：用户“admin”的密码迭代 %1 次，多于本程序的 %2 次")
             .arg(kPasswordIterations + 1)
             .arg(kPasswordIterations)},
        {"password text too long",
         changedCopy(QStringLiteral("长密码.mdb"),
                     {QStringLiteral("UPDATE 用户表 SET 用户密码 = printf('%.300c', 'x')")}),
         QStringLiteral("不是本程序的通讯录：用户“admin”的密码有 300 个字符，过长")},
        {"hard link to the book", hardLink, QStringLiteral("这就是现在的通讯录")},
    };
    const QStringList before = storeDump(database.path());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The end of the message is compared with the full reason, so a refusal on other grounds
        // does not pass. The second call of refusal runs only when the check has failed, to print
        // the message.
        EXPECT_TRUE(refusal(c.path).endsWith(c.reason)) << refusal(c.path).toStdString();
        expectBookOpensAs(before);
    }
    // Every required table, each missing on its own.
    for (const QString table :
         {QStringLiteral("用户表"), QStringLiteral("联系人分类表"), QStringLiteral("资料分类表"),
          QStringLiteral("资料分类对照表"), QStringLiteral("通讯录表")}) {
        SCOPED_TRACE(table.toStdString());
        // SQLite drops a table's own triggers and indexes along with it, so these copies lack more
        // than the table. The reason must name the table all the same.
        const QString path = changedCopy(table + QStringLiteral(".mdb"),
                                         {QStringLiteral("DROP TABLE %1").arg(table)});
        EXPECT_TRUE(
            refusal(path).endsWith(QStringLiteral("不是通讯录数据库（缺少表“%1”）").arg(table)))
            << refusal(path).toStdString();
        expectBookOpensAs(before);
    }
    // The copy of the replaced book is made after the checks, so a refused file must not have led
    // to one.
    EXPECT_TRUE(backupsOf(store::BackupKind::BeforeRestore).isEmpty());
    EXPECT_TRUE(reports.empty());
}

// A WAL book keeps its latest commits in the -wal file beside it, which only SQLite reads.
TEST_F(BackupTest, aFileInWalModeIsRestoredWholeAndTheBookKeepsTheRollbackJournal)
{
    // With no statements to run, this is a plain copy of the book.
    const QString wal = changedCopy(QStringLiteral("预写.mdb"), {});
    // Stays open throughout the test. When the last connection to a WAL database closes, SQLite
    // moves the log into the main file and deletes it, and the case would be gone.
    const store::SideConnection writer(wal, store::SideConnection::Mode::Create);
    store::execFixed(writer.db(), QStringLiteral("PRAGMA journal_mode = WAL"));
    // Keeps SQLite from moving commits into the main file on its own, so the deletion below exists
    // in the -wal file alone. A restore that copied just the main file would bring 张0 back.
    store::execFixed(writer.db(), QStringLiteral("PRAGMA wal_autocheckpoint = 0"));
    store::execFixed(writer.db(), QStringLiteral("DELETE FROM 通讯录表 WHERE 姓名 = '张0'"));
    // Proves the setup: without content in the log, the test would pass even for a restore that
    // ignores it.
    ASSERT_GT(QFileInfo(wal + QStringLiteral("-wal")).size(), 0);
    const QStringList restored = storeDump(wal);
    ASSERT_EQ(restored.filter(QStringLiteral("张0")), QStringList());

    dm.Restore(wal);
    EXPECT_EQ(sideQuery(QStringLiteral("PRAGMA journal_mode")),
              QStringList{QStringLiteral("delete")});
    QFile book(database.path());
    ASSERT_TRUE(book.open(QIODevice::ReadOnly));
    // Bytes 18 and 19 are the header's write and read versions: 1 stands for the rollback journal
    // and 2 for WAL. Skipping 18 of the 20 bytes read leaves exactly these two.
    EXPECT_EQ(book.read(20).mid(18), QByteArray("\x01\x01", 2)); // the header's rollback mode
    EXPECT_FALSE(QFile::exists(database.path() + QStringLiteral("-wal")));
    expectBookOpensAs(restored);
}

// A WAL file copied away has no -wal file; reading it must not make one in the user's folder.
TEST_F(BackupTest, aFileInWalModeOfferedAloneLeavesNothingBesideIt)
{
    const QString wal = changedCopy(QStringLiteral("预写副本.mdb"), {});
    {
        // Here the writer is closed at the end of the block, so SQLite empties and removes the
        // log. What remains is a single file whose header still says WAL.
        const store::SideConnection writer(wal, store::SideConnection::Mode::Create);
        store::execFixed(writer.db(), QStringLiteral("PRAGMA journal_mode = WAL"));
    }
    const QDir folder = QFileInfo(wal).absoluteDir();
    // Listed before anything reads the file again. storeDump, checkRestorable and Restore all
    // follow, so a log or shared-memory file left by one of them shows up in the second listing.
    const QStringList before = folder.entryList(QDir::Files | QDir::Hidden);
    ASSERT_FALSE(before.contains(QStringLiteral("预写副本.mdb-wal")));
    const QStringList restored = storeDump(wal);

    store::checkRestorable(wal);
    dm.Restore(wal);
    EXPECT_EQ(folder.entryList(QDir::Files | QDir::Hidden), before);
    expectBookOpensAs(restored);
}

// The book as it was goes back in when anything after the copy fails.
TEST_F(BackupTest, aFailureAfterTheCopyPutsTheBookBack)
{
    // An empty contact table makes the two books easy to tell apart, so the check inside the
    // callback cannot pass by accident.
    const QString other =
        changedCopy(QStringLiteral("另一个.mdb"), {QStringLiteral("DELETE FROM 通讯录表")});
    const QStringList before = storeDump(database.path());
    const store::RestoreSource source(other, database.path(), {});
    const store::SideConnection book(database.path(), store::SideConnection::Mode::Create);
    try {
        // Calls the step below dm.Restore directly, because its callback runs after the copy and
        // can be made to fail. The comparison inside proves that the other book was already in
        // place, so the unchanged dump at the end means that it was undone.
        store::replaceBook(book.db(), database.path(), source, [&] {
            EXPECT_EQ(storeDump(database.path()), storeDump(other));
            throw StoreError(QStringLiteral("试验的失败"));
        });
        ADD_FAILURE() << "restored";
    } catch (const StoreError& error) {
        EXPECT_EQ(error.message(),
                  QStringLiteral("恢复没有完成，通讯录已放回恢复前的样子：试验的失败"));
    }
    expectBookOpensAs(before);
}

TEST_F(BackupTest, copiesLeftByABackupCutOffOverAnHourAgoAreRemovedWhenABackupStarts)
{
    // writeFile creates no folders, and no backup has been made yet in this test that would have
    // done so.
    ASSERT_TRUE(QDir().mkpath(folder()));
    const QString old = folder() + QStringLiteral("/通讯录_2026-01-01_00-00-00-000_自动.mdb.part");
    const QString recent =
        folder() + QStringLiteral("/通讯录_2026-01-01_00-00-01-000_手动.mdb.part");
    // writeFile expects a name relative to the database's directory, so the absolute paths are
    // converted back.
    for (const QString& path : {old, recent, old + QStringLiteral("-journal")})
        writeFile(QDir(database.dir()).relativeFilePath(path), "cut off");
    for (const QString& path : {old, old + QStringLiteral("-journal")}) {
        QFile file(path);
        // Qt can set a file's time only while the file is open. 3700 seconds is 100 more than an
        // hour, which puts these two files past the limit while the recent one keeps its present
        // time.
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-3700),
                                     QFileDevice::FileModificationTime));
    }
    dm.MakeBackup(store::BackupKind::OnDemand);
    EXPECT_FALSE(QFile::exists(old));
    EXPECT_FALSE(QFile::exists(old + QStringLiteral("-journal")));
    EXPECT_TRUE(QFile::exists(recent)); // perhaps still being written by another copy
    // The surviving .part file is in the same folder but is not listed as a backup.
    EXPECT_EQ(backups().size(), 1);
}

// Attempts that change nothing add no backups; a change by anyone makes the next one new.
TEST_F(BackupTest, anAutomaticBackupIsReusedWhileTheBookIsUnchanged)
{
    // Both attempts are of the kind that makes an automatic backup first and are then refused by
    // the data. The book stays as it was, and the reports are cleared so that repeated use does
    // not pile them up.
    const auto refusedAttempts = [this] {
        EXPECT_FALSE(dm.DeleteFriendType(QStringLiteral("朋友"))); // it has contacts
        EXPECT_FALSE(dm.ModifyField(QStringLiteral("姓名"), QStringLiteral("姓名"), kBasic,
                                    FieldType::Integer, 0)); // 张0 is no number
        reports.clear();
    };
    refusedAttempts();
    refusedAttempts();
    // Four attempts have run by now and share one backup.
    ASSERT_EQ(backupsOf(store::BackupKind::Automatic).size(), 1);
    const QString first = backupsOf(store::BackupKind::Automatic)[0].path;

    // Written by another connection, so dm has to notice the change in the file and cannot rely on
    // a record of its own edits.
    sideQuery(QStringLiteral("INSERT INTO 通讯录表 (类别ID, 姓名) VALUES (1, '李四')"));
    refusedAttempts();
    const QList<store::BackupInfo> automatic = backupsOf(store::BackupKind::Automatic);
    ASSERT_EQ(automatic.size(), 2);
    // Newest first, so the earlier backup has moved to index 1. The new one at index 0 holds the
    // three original contacts and the inserted one.
    EXPECT_EQ(automatic[1].path, first);
    EXPECT_EQ(store::countContacts(automatic[0].path), 4);

    // A change on the program's own connection counts as much.
    TPerson person;
    person.FieldNames = fields();
    person.Values = {QStringLiteral("王五"), QString(), QString()};
    ASSERT_TRUE(dm.AddFriend(person, 1));
    refusedAttempts();
    ASSERT_EQ(backupsOf(store::BackupKind::Automatic).size(), 3);
    EXPECT_EQ(store::countContacts(backupsOf(store::BackupKind::Automatic)[0].path), 5);
    // The daily backup is its own.
    dm.BackUpOncePerDay();
    // Today already has automatic backups, so the daily call adds none and the count stays at
    // three.
    EXPECT_EQ(backupsOf(store::BackupKind::Automatic).size(), 3);
}

TEST_F(BackupTest, restoreIsRefusedWhileAnotherCopyHasTheBookOpen)
{
    const QString backup = dm.MakeBackup(store::BackupKind::OnDemand);
    // Makes the book differ from the backup, so that the unchanged dump shows the refusal and the
    // returned 备注 shows the later success.
    ASSERT_TRUE(dm.DeleteField(QStringLiteral("备注")));
    const QStringList before = storeDump(database.path());
    {
        // The block limits how long the other copy has the book open. Once it ends, the same
        // restore that was refused has to work.
        TDM other(database.path());
        other.open();
        EXPECT_THROW(
            {
                try {
                    // The inner handler checks the wording and throws the error on, so that
                    // EXPECT_THROW can check its type.
                    dm.Restore(backup);
                } catch (const StoreError& error) {
                    EXPECT_TRUE(error.message().contains(QStringLiteral("请先关闭它再恢复")))
                        << error.message().toStdString();
                    throw;
                }
            },
            StoreError);
        EXPECT_EQ(storeDump(database.path()), before);
        // The refusal left this copy's shared lock in place: the other copy cannot restore.
        EXPECT_THROW(other.Restore(backup), StoreError);
    }
    dm.Restore(backup);
    EXPECT_TRUE(fields().contains(QStringLiteral("备注")));
}

} // namespace
