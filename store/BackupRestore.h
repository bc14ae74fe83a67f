#pragma once

#include "SideTables.h"

#include <QSqlDatabase>
#include <QString>
#include <QTemporaryDir>

#include <functional>

// Restoring an address book from a backup or any other copy of one. Nothing touches the book
// before the chosen file has been checked and brought up to date on a copy of its own.
namespace store {

// Raises StoreError with the reason unless the file at path is a whole, undamaged address book
// of this program: SQLite's integrity check passes, it holds the five tables and no object
// the program does not make, 通讯录表 has the columns of the field catalogue and no others,
// and every login of 用户表 can be checked. Reads the file only.
void checkRestorable(const QString& path);

// The file a restore copies in: a copy of the chosen file made through SQLite, checked and
// brought up to date as an open does, kept in a temporary folder for as long as the object
// lives. Raises StoreError "不能用 FILE 恢复：reason"; the chosen file
// must not be the book itself, under any name.
class RestoreSource
{
public:
    RestoreSource(const QString& file, const QString& bookPath, const Progress& progress);
    Q_DISABLE_COPY_MOVE(RestoreSource)

    const QString& path() const { return m_path; }

private:
    QTemporaryDir m_folder;
    QString m_path;
};

// With the book's lock held exclusively: backs up the book open on `book` (kind 恢复前), copies
// the source in, sets the book back to the rollback journal and runs afterCopy. When anything
// after the copy fails, the backup is copied back before raising. Raises StoreError saying
// whether the book changed. Returns the path of the backup.
QString replaceBook(const QSqlDatabase& book, const QString& bookPath, const RestoreSource& source,
                    const std::function<void()>& afterCopy);

// A restore by a program that has not got the book open: the book is opened only for the
// copy, never prepared, so also a book that no longer opens can be restored. Refused while
// another copy of the program has it open. Raises StoreError. Returns the path of the backup
// of the book as it was.
QString restoreBookFile(const QString& bookPath, const QString& file);

} // namespace store
