#pragma once

#include "Backup.h"
#include "Duplicates.h"
#include "Person.h"
#include "SideTables.h"
#include "SqliteExtras.h"
#include "SyncStateTable.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace store {
class BookLock;
class ContactBatch;
class ContactCursor;
class StatementCache;
struct ShownFields;
} // namespace store

// Shows a reported store failure to the user (a message box in the program, a recorder in tests).
using StoreReporter = std::function<void(const QString& caption, const QString& text)>;

// The contact store: the program's one database connection and every statement it runs.
// Each operation fails in its own fixed way: reported (through the reporter, result false),
// silent (result false) or raised (StoreError).
class TDM
{
public:
    // Binds the store to a database file; nothing is opened until open().
    explicit TDM(QString databasePath);
    ~TDM();
    Q_DISABLE_COPY_MOVE(TDM)

    // Opens the existing file read-write, holding the book's lock shared, and checks it holds
    // the five tables; raises StoreError naming the path and the reason. Never creates the
    // file. A book of an older version gets the tables kept beside the contacts made and
    // filled here, which can take a while.
    void open();
    bool isOpen() const;
    const QString& databasePath() const { return m_path; }

    void setReporter(StoreReporter reporter) { m_reporter = std::move(reporter); }
    const StoreReporter& reporter() const { return m_reporter; }
    // Told how far open() has come with bringing an older book up to date.
    void setOpenProgress(store::Progress progress) { m_openProgress = std::move(progress); }

    QString DecryptPassword;

    // User account. The password is stored as hashPassword() makes it; CheckUser rewrites a
    // matching unsalted digest of an older book in that form, and never writes on a mismatch.
    bool CheckUser(const QString& name, const QString& password);
    bool ModifyUser(const QString& currentName, const QString& newName, const QString& newPassword);

    // Contact categories
    void GetFriendTypeList(QStringList* list);
    bool AddFriendType(const QString& name);
    bool DeleteFriendType(const QString& name);
    bool RenameFriendType(const QString& oldName, const QString& newName);
    int GetFriendTypeId(const QString& name);

    // Information categories
    void GetMsgTypeList(QStringList* list);
    bool AddMsgType(const QString& name);
    bool DeleteMsgType(const QString& name);
    bool RenameMsgType(const QString& oldName, const QString& newName);
    int GetMsgTypeId(const QString& name);

    // Field catalogue and schema changes
    void GetFieldList(QStringList* list);
    void GetMsgTypeFieldList(QStringList* list, const QString& msgTypeName);
    int GetFieldDef(const QString& fieldName, int& size);
    bool AddField(const QString& fieldName, const QString& msgTypeName, int typeCode, int size);
    bool DeleteField(const QString& fieldName);
    bool ModifyField(const QString& oldName, const QString& newName, const QString& msgTypeName,
                     int typeCode, int size);
    // How many contacts' values of the field a retype to a text field of that size would cut;
    // 0 for a size no text field takes. Errors reach the caller.
    int CountValuesCut(const QString& fieldName, int size);
    bool MoveFieldToMsgType(const QString& fieldName, const QString& msgTypeName);
    void SaveFieldOrder(const QStringList& list);

    // Backups, in the folder 备份 beside the database. Changes of the field catalogue that
    // drop or rewrite data (deleting a field or a category, retyping or renaming a field)
    // first make an automatic backup, unless the newest one holds the book as it is, and
    // change nothing when it cannot be made; of the automatic backups the newest count are kept.
    void setBackupsKept(int count) { m_backupsKept = count; }
    QString backupFolder() const { return store::backupFolder(m_path); }
    // Raises StoreError. Returns the new backup's path.
    QString MakeBackup(store::BackupKind kind);
    // Raises StoreError; target must not exist.
    void MakeBackupAs(const QString& target);
    // Reported. Makes an automatic backup unless one was made today already.
    void BackUpOncePerDay();
    // Replaces the open book with the one in file, after checking it on a copy and backing up
    // the book as it is. Refused while another copy of the program has the book open. Raises
    // StoreError with the reason; a refused restore changes nothing, and one that fails after
    // the copy puts the book as it was back.
    void Restore(const QString& file, const store::Progress& progress = {});

    // Contact records
    bool GetFriendPage(std::vector<TPerson>* persons, int msgTypeId, int friendTypeId,
                       int& currentPage, int pageSize, int& pageCount,
                       BrowseOrder order = BrowseOrder::Entry);
    bool SearchFriendPage(std::vector<TPerson>* persons, const QList<TSearchTerm>& condition,
                          int msgTypeId, int friendTypeId, int& currentPage, int pageSize,
                          int& pageCount, PinyinSearch pinyin = PinyinSearch::Off,
                          BrowseOrder order = BrowseOrder::Entry);
    // The page that holds, in name order, the first contact the index files under the letter
    // ('A'–'Z' or '#'), or the first after it when there is none; 0 when no contact is shown.
    // An empty condition lists every contact of the category. Raises StoreError.
    int PageOfLetter(QChar letter, const QList<TSearchTerm>& condition, int friendTypeId,
                     int pageSize, PinyinSearch pinyin = PinyinSearch::Off);
    bool AddFriend(const TPerson& person, int friendTypeId);
    bool ModifyFriend(std::vector<TPerson>* persons, int index, int friendTypeId);
    bool DeleteFriend(int friendId);

    // Possible duplicates among the contacts, comparing the given fields (those the book has
    // not got are passed over); groups the user called no duplicates are left out. Raises
    // StoreError.
    QList<store::DuplicateGroup> FindDuplicates(const QList<store::DuplicateField>& fields);
    // Every contact's values of the given fields, as the duplicate rule compares them; none
    // when the book has none of the fields. Raises StoreError.
    std::vector<store::ContactKeys> ComparedValues(const QList<store::DuplicateField>& fields);
    // Reported. Remembers that no two of the contacts are duplicates.
    bool NotDuplicates(const QList<int>& ids);
    // The contacts of those ids that exist, in that order, with every field in display order.
    // Raises StoreError.
    std::vector<TPerson> GetFriends(const QList<int>& ids);
    // Reported. Makes an automatic backup, then in one transaction writes the merged values
    // and category into the contact merged.FriendId and deletes the others; changes nothing
    // when the backup cannot be made or the kept contact is gone.
    bool MergeFriends(const TPerson& merged, int friendTypeId, const QList<int>& others);
    // A contact's UID (empty for no such contact), and the contact that has a UID (-1 for
    // none). Raise StoreError.
    QString ContactUid(int friendId);
    int ContactWithUid(const QString& uid);
    // Equal marks taken at two moments say nothing in the book changed in between, neither
    // here nor through another copy of the program. Raises StoreError.
    store::ChangeMark changeMark();
    // What the book knows of the address book it syncs with (store::SyncStateTable); written
    // through a store::ContactBatch. Raise StoreError.
    QList<store::SyncedContact> SyncedContacts();
    // The contact whose card the server keeps at href (none for empty href), else the one
    // with the UID.
    std::optional<store::SyncedContact> SyncedContactOf(const QString& href, const QString& uid);
    std::optional<store::SyncedContact> SyncedContactWithId(qint64 friendId);
    QList<store::Tombstone> SyncTombstones();
    QString SyncedBook();
    QString SyncToken();
    // Why the text cannot be a search term's text (longer than the engine's LIKE pattern
    // takes); empty text when it can. Callers ask before a search.
    QString searchTextProblem(const QString& text) const;

private:
    // Imports and exports run their statements on this connection.
    friend class store::ContactBatch;
    friend class store::ContactCursor;

    // The open connection; raises StoreError naming the file while it is not open, so no
    // operation fails with the driver's empty or misleading reason.
    const QSqlDatabase& db() const;
    // Checks the open database is an address book and brings one of an older version up to
    // date, telling progress how far it has come; opening and restoring both end here.
    void prepareBook(const store::Progress& progress);
    // Raises StoreError saying the change was not made when its backup cannot be made.
    void backUpBeforeChange();
    // GetFriends inside the transaction or snapshot the caller holds. Raises StoreError.
    std::vector<TPerson> readFriends(const QList<int>& ids);
    // Gives a field a new kind, and a new name when they differ, with its values and readings,
    // inside the transaction the caller holds. Raises StoreError.
    void retypeField(const QString& oldName, const QString& newName, int msgTypeId, int typeCode,
                     int size);
    // The information category the field is listed in. Raises StoreError.
    int fieldMsgTypeId(const QString& fieldName);
    // Shows prefix + reason with the caption "操作失败".
    void report(const QString& prefix, const QString& reason) const;

    bool addCategory(const QString& table, const QString& name);
    bool deleteCategory(const QString& table, const QString& name);
    bool renameCategory(const QString& table, const QString& oldName, const QString& newName);
    void listCategories(const QString& table, QStringList* list);
    int categoryId(const QString& table, const QString& idColumn, const QString& name);

    QString m_path;
    QString m_connectionName;
    std::unique_ptr<store::BookLock> m_lock;
    QSqlDatabase m_db;
    std::unique_ptr<store::StatementCache> m_statements;
    std::unique_ptr<store::ShownFields> m_shownFields;
    int m_backupsKept = store::kDefaultBackupsKept;
    StoreReporter m_reporter;
    store::Progress m_openProgress;
};

// The one store of the running program; set by the entry once the store exists.
extern TDM* DM;
