#pragma once

#include "SideTables.h"
#include "SqliteExtras.h"

#include <QSqlDatabase>
#include <QString>

#include <memory>

// What a search looks in instead of 通讯录表: every value that is not NULL, as LIKE reads it
// and with full-width forms folded, in 检索表 under a key that tags it with its field
// (字段号, numbered in 检索字段表) and its contact; and 检索码, an FTS5 index with one
// document per contact: the single characters and the character pairs of its values, each
// token tagged with its field. A term of one or two characters is answered by
// the index alone; a longer one by the pairs it holds, each candidate checked with LIKE; one
// with "%" or "_" by a LIKE over the field's values. All functions raise StoreError.
namespace store {

class SearchIndex final : public SideTable
{
public:
    QString name() const override;
    void create(const QSqlDatabase& db) const override;
    void fill(const QSqlDatabase& db, qint64 low, qint64 high) const override;
    // A rename only renames the field's number; a retype reads the field's values afresh and
    // writes the contacts whose text changed.
    void follow(const QSqlDatabase& db, const ContactChange& change) const override;
    // The contacts' values are read back by one statement.
    void followAdded(const QSqlDatabase& db, const QList<ContactAdded>& added) const override;
};

// The contacts whose value of the field, full-width forms folded, is LIKE "%" + the text
// folded + "%".
std::shared_ptr<const FoundIds> contactsContaining(const QSqlDatabase& db, const QString& fieldName,
                                                   const QString& text);

} // namespace store
