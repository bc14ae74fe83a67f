#include "Backup.h"
#include "DbAccess.h"
#include "FieldTypes.h"
#include "StoreDump.h"
#include "StoreError.h"
#include "StoreFixture.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <functional>

namespace {

const QString kBasic = QStringLiteral("基本");

class BackupTest : public StoreFixture
{
protected:
    BackupTest()
    {
        dm.AddMsgType(kBasic);
        dm.AddFriendType(QStringLiteral("朋友"));
        for (const QString& field :
             {QStringLiteral("姓名"), QStringLiteral("手机"), QStringLiteral("备注")})
            dm.AddField(field, kBasic, FieldType::WideString, 40);
        for (int n = 0; n < 3; ++n)
            sideQuery(QStringLiteral("INSERT INTO 通讯录表 (类别ID, 姓名, 手机, 备注) "
                                     "VALUES (1, ?, ?, ?)"),
                      {QStringLiteral("张%1").arg(n), QStringLiteral("1390000%1").arg(n),
                       QStringLiteral("<\"引号\", 逗号>")});
    }

    QString folder() const { return dm.backupFolder(); }
    QList<store::BackupInfo> backups() const { return store::listBackups(folder()); }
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
        std::vector<TPerson> persons(5);
        int current = 1;
        int count = 0;
        EXPECT_TRUE(dm.GetFriendPage(&persons, 0, 0, current, 5, count));
        return persons[0].FieldNames;
    }
    QStringList fields()
    {
        QStringList list;
        dm.GetFieldList(&list);
        return list;
    }
    QString writeFile(const QString& name, const QByteArray& bytes)
    {
        const QString path = database.dir() + QLatin1Char('/') + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
};

TEST_F(BackupTest, restoreAfterDeletingAFieldBringsItsValuesAndPlaceBack)
{
    const QStringList before = storeDump(database.path());
    const QStringList order = fields();
    ASSERT_EQ(shownFields(), order);
    ASSERT_TRUE(dm.DeleteField(QStringLiteral("手机")));
    ASSERT_EQ(shownFields(), (QStringList{QStringLiteral("姓名"), QStringLiteral("备注")}));

    const QList<store::BackupInfo> automatic = backupsOf(store::BackupKind::Automatic);
    ASSERT_EQ(automatic.size(), 1);
    EXPECT_EQ(store::countContacts(automatic[0].path), 3);
    dm.Restore(automatic[0].path);

    EXPECT_EQ(storeDump(database.path()), before);
    EXPECT_EQ(fields(), order);
    EXPECT_EQ(shownFields(), order); // nothing read before the restore is shown after it
    // The state the restore replaced is kept too, and nothing was reported.
    const QList<store::BackupInfo> replaced = backupsOf(store::BackupKind::BeforeRestore);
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
    sideQuery(QStringLiteral("DROP TRIGGER 拼音表_随联系人删除"));
    sideQuery(QStringLiteral("DROP TABLE 拼音表"));
    const QString older = dm.MakeBackup(store::BackupKind::OnDemand);

    qint64 lastDone = -1;
    dm.Restore(older, [&lastDone](qint64 done, qint64) { lastDone = done; });
    EXPECT_GT(lastDone, 0);

    std::vector<TPerson> persons(5);
    int page = 1;
    int pageCount = 0;
    ASSERT_TRUE(dm.SearchFriendPage(&persons,
                                    {{QString(), QStringLiteral("姓名"), QStringLiteral("zhang")}},
                                    0, 0, page, 5, pageCount, PinyinSearch::On));
    EXPECT_EQ(persons[2].Values.value(0), QStringLiteral("张0"));
    EXPECT_TRUE(reports.empty());
}

TEST_F(BackupTest, everyDestructiveChangeIsStoppedWhenItsBackupCannotBeWritten)
{
    sideQuery(QStringLiteral("INSERT INTO 资料分类表 (类别名) VALUES ('空的')"));
    sideQuery(QStringLiteral("INSERT INTO 联系人分类表 (类别名) VALUES ('空类')"));
    // A file where the folder should be: no folder can be made there, whoever runs the test.
    writeFile(QStringLiteral("数据/备份"), "not a folder");
    const QStringList before = storeDump(database.path());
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
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_TRUE(reports[0].text.contains(QStringLiteral("备份没有做成，通讯录没有改动")))
            << reports[0].text.toStdString();
        EXPECT_TRUE(reports[0].text.contains(QStringLiteral("无法建立文件夹")));
        reports.clear();
        EXPECT_EQ(storeDump(database.path()), before);
    }
    QStringList categories;
    dm.GetMsgTypeList(&categories);
    EXPECT_TRUE(categories.contains(QStringLiteral("空的")));
}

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
    ASSERT_EQ(backupsOf(store::BackupKind::Automatic).size(), 1);
    EXPECT_EQ(backupsOf(store::BackupKind::Automatic)[0].path, last);
}

TEST_F(BackupTest, theDailyBackupIsMadeOnceADay)
{
    dm.BackUpOncePerDay();
    dm.BackUpOncePerDay();
    ASSERT_EQ(backups().size(), 1);
    EXPECT_EQ(backups()[0].kind, store::BackupKind::Automatic);
    EXPECT_EQ(backups()[0].time.date(), QDate::currentDate());
    EXPECT_TRUE(reports.empty());
}

TEST_F(BackupTest, aFileThatIsNoWholeAddressBookIsRefusedAndNothingChanges)
{
    const QString good = dm.MakeBackup(store::BackupKind::OnDemand);
    QFile goodFile(good);
    ASSERT_TRUE(goodFile.open(QIODevice::ReadOnly));
    QByteArray damaged = goodFile.readAll();
    ASSERT_GT(damaged.size(), 3 * 4096);
    // The pages after the first: the header still says SQLite, the tables are garbage.
    damaged.replace(4096, 2 * 4096, QByteArray(2 * 4096, '\x5a'));
    const QString foreign = database.dir() + QStringLiteral("/别的.db");
    {
        QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), foreign);
        other.setDatabaseName(foreign);
        ASSERT_TRUE(other.open());
        store::execFixed(other, QStringLiteral("CREATE TABLE 用户表 (名 TEXT)"));
    }
    QSqlDatabase::removeDatabase(foreign);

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
        {database.dir() + QStringLiteral("/没有.mdb"), QStringLiteral("没有.mdb")},
        {database.path(), QStringLiteral("这就是现在的通讯录")},
    };
    const QStringList before = storeDump(database.path());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        try {
            dm.Restore(c.path);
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

TEST_F(BackupTest, restoreIsRefusedWhileAnotherCopyHasTheBookOpen)
{
    const QString backup = dm.MakeBackup(store::BackupKind::OnDemand);
    ASSERT_TRUE(dm.DeleteField(QStringLiteral("备注")));
    const QStringList before = storeDump(database.path());
    {
        TDM other(database.path());
        other.open();
        EXPECT_THROW(
            {
                try {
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
