#pragma once

#include "SqliteExtras.h"
#include "ValueText.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>

#include <functional>
#include <memory>

// The pinyin readings of the contacts' Chinese values, kept in 拼音表 beside 通讯录表: one
// row per contact and field whose value has any, worked out whenever a value is written so
// that a search only compares. Deleting a contact deletes its readings by trigger, also
// when another program deletes it. All functions raise StoreError.
namespace store {

// How far a long piece of work has come: done of total steps.
using Progress = std::function<void(qint64 done, qint64 total)>;

// Makes 拼音表 in a database from before pinyin search and fills it from every contact,
// telling progress as it goes; does nothing when the table is there.
void ensureReadingsTable(const QSqlDatabase& db, const Progress& progress);

struct WrittenValue
{
    QString column;
    QString text;
};

// The readings of a new contact's values.
void addReadings(const QSqlDatabase& db, qint64 friendId, const QList<WrittenValue>& values);

// After a contact write: the readings of the written columns replace their old ones.
void writeReadings(const QSqlDatabase& db, qint64 friendId, const QList<WrittenValue>& values);

// After a field's rename or retype: its readings follow its values to the new name. Only a
// retype that can change the values' text has them worked out afresh.
void retypeFieldReadings(const QSqlDatabase& db, const QString& oldName, const ColumnKind& oldKind,
                         const QString& newName, const ColumnKind& newKind);

void deleteFieldReadings(const QSqlDatabase& db, const QString& fieldName);

// The contacts whose value of the field has readings that the text spells.
std::shared_ptr<const FoundIds> contactsSpelling(const QSqlDatabase& db, const QString& fieldName,
                                                 const QString& text);

} // namespace store
