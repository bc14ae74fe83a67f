#pragma once

#include "Person.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace store {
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

    // Opens the existing file read-write and checks it holds the five tables; raises
    // StoreError naming the path and the reason. Never creates the file.
    void open();
    bool isOpen() const;
    const QString& databasePath() const { return m_path; }

    void setReporter(StoreReporter reporter) { m_reporter = std::move(reporter); }
    const StoreReporter& reporter() const { return m_reporter; }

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
    bool MoveFieldToMsgType(const QString& fieldName, const QString& msgTypeName);
    void SaveFieldOrder(const QStringList& list);

    // Contact records
    bool GetFriendPage(std::vector<TPerson>* persons, int msgTypeId, int friendTypeId,
                       int& currentPage, int pageSize, int& pageCount);
    bool SearchFriendPage(std::vector<TPerson>* persons, const QList<TSearchTerm>& condition,
                          int msgTypeId, int friendTypeId, int& currentPage, int pageSize,
                          int& pageCount);
    bool AddFriend(const TPerson& person, int friendTypeId);
    bool ModifyFriend(std::vector<TPerson>* persons, int index, int friendTypeId);
    bool DeleteFriend(int friendId);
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
    // Shows prefix + reason with the caption "操作失败".
    void report(const QString& prefix, const QString& reason) const;

    bool addCategory(const QString& table, const QString& name);
    bool deleteCategory(const QString& table, const QString& name);
    bool renameCategory(const QString& table, const QString& oldName, const QString& newName);
    void listCategories(const QString& table, QStringList* list);
    int categoryId(const QString& table, const QString& idColumn, const QString& name);

    QString m_path;
    QString m_connectionName;
    QSqlDatabase m_db;
    std::unique_ptr<store::StatementCache> m_statements;
    std::unique_ptr<store::ShownFields> m_shownFields;
    StoreReporter m_reporter;
};

// The one store of the running program; set by the entry once the store exists.
extern TDM* DM;
