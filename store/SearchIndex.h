#pragma once

#include "SideTables.h"
#include "SqliteExtras.h"

#include <QSqlDatabase>
#include <QString>

#include <memory>

// What a search looks in instead of scanning 通讯录表: 检索词, an FTS5 index with one
// document per contact: the single characters and the character pairs of its values as LIKE
// reads them, full-width forms folded, each token tagged with its field (字段号, numbered in
// 检索字段表). A term of one or two characters is answered by the index alone; a longer one,
// or one with "%" or "_", by the tokens of its runs between wildcards, each candidate's value
// in 通讯录表 checked with LIKE; one of wildcards alone by a LIKE over the field's values. All
// functions raise StoreError.
namespace store {

class SearchIndex final : public SideTable
{
public:
    QString name() const override;
    void create(const QSqlDatabase& db) const override;
    void fill(const QSqlDatabase& db, qint64 low, qint64 high) const override;
    // Takes out the documents an edit or a delete replaces, and keeps the texts a retype
    // replaces, while 通讯录表 still holds them.
    void prepare(const QSqlDatabase& db, const ContactChange& change) const override;
    // A rename only renames the field's number; a retype writes the documents of the contacts
    // whose text changed.
    void follow(const QSqlDatabase& db, const ContactChange& change) const override;
    // The contacts' values are read back by one statement.
    void followAdded(const QSqlDatabase& db, const QList<ContactAdded>& added) const override;
};

// The contacts whose value of the field, full-width forms folded, is LIKE "%" + the text
// folded + "%".
std::shared_ptr<const FoundIds> contactsContaining(const QSqlDatabase& db, const QString& fieldName,
                                                   const QString& text);

} // namespace store
