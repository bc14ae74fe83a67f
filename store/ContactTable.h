#pragma once

#include "OrderedPage.h"
#include "StoreError.h"
#include "ValueText.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// What the store knows about the columns of 通讯录表: the two fixed ones and the user
// columns the field catalogue describes.
namespace store {

inline const QString kContactTable = QStringLiteral("通讯录表");
inline const QString kContactId = QStringLiteral("联系人ID");
inline const QString kContactCategory = QStringLiteral("类别ID");
// Carries a field's values while it is retyped under its own name.
inline const QString kTemporaryColumn = QStringLiteral("tem9_23_57");

struct Column
{
    QString name;
    ColumnKind kind;
};

// Every column of 通讯录表 in table order. Raises StoreError.
QList<Column> contactColumns(const QSqlDatabase& db);

// True when the two names name the same column: SQLite's rule, Latin letters in any case.
bool sameIdentifier(const QString& a, const QString& b);

// The failure of a statement that names a field the table has not got.
StoreError missingField(const QString& name);

// The column of that name, matched as SQLite matches identifiers; raises StoreError when
// the table has none.
const Column& findColumn(const QList<Column>& columns, const QString& name);

// The catalogue's field names in display order: every field for information category id 0,
// else the fields of that category. Raises StoreError.
QStringList catalogueFields(const QSqlDatabase& db, int msgTypeId);

// The first field of the display order, or empty text for an empty catalogue.
QString firstCatalogueField(const QSqlDatabase& db);

// Whether SQLite takes the two texts for the same identifier: it folds only ASCII letters.
bool sameIdentifier(const QString& a, const QString& b);

// The fields a page load showed and when they were read: the catalogue is as it was while the
// book's change mark is.
struct ShownFields
{
    int msgTypeId = -1;
    ChangeMark change;
    QStringList names;
    PageMark pageMark; // where the last page was, to read the next one on from there
};

// 联系人ID and 类别ID are the table's own and never a field.
bool isFixedColumn(const QString& name);

// The names of the table's columns that are fields, in table order. Raises StoreError.
QStringList fieldColumnNames(const QSqlDatabase& db);

} // namespace store
