#include "DataModule.h"

#include "ContactFilter.h"
#include "ContactTable.h"
#include "DbAccess.h"
#include "SideTables.h"
#include "SortKey.h"
#include "SqliteExtras.h"
#include "StoreError.h"
#include "UidTable.h"

#include <QSqlQuery>
#include <QVariantList>

#include <algorithm>

using store::quoteIdentifier;
using store::Statement;

namespace {

using store::bindAll;
using store::ContactFilter;
using store::contactFilter;
using store::whereClause;

// The rows of a page: ascending positions first+1 to last among count contacts.
struct PageSpan
{
    qint64 first;
    qint64 last;
    qint64 count;
};

// Whatever information category is shown, the first field of the display order leads.
QStringList readPageFields(const QSqlDatabase& db, int msgTypeId)
{
    QStringList fields = store::catalogueFields(db, msgTypeId);
    if (msgTypeId == 0)
        return fields; // every field, the first one leading already
    const QString first = store::firstCatalogueField(db);
    if (!first.isEmpty() && !fields.contains(first))
        fields.prepend(first);
    return fields;
}

// The fields of the last load again while the catalogue cannot have changed: reading it
// costs more than the page. Runs inside the page's snapshot.
const QStringList& pageFields(const QSqlDatabase& db, int msgTypeId, store::ShownFields& shown)
{
    const store::ChangeMark change = store::changeMark(db);
    if (shown.msgTypeId != msgTypeId || shown.change != change)
        shown = {msgTypeId, change, readPageFields(db, msgTypeId), shown.pageMark};
    return shown.names;
}

// The contacts a search found, when no category narrows them further.
const store::FoundIds* searchAlone(const ContactFilter& filter)
{
    return filter.byCategory ? nullptr : filter.matches.get();
}

qint64 countContacts(const QSqlDatabase& db, const ContactFilter& filter)
{
    if (const store::FoundIds* found = searchAlone(filter))
        return found->size();
    Statement count(db, QStringLiteral("select count(*) from 通讯录表") + whereClause(filter));
    bindAll(count, filter.values);
    count.exec();
    return count.next() ? count.value(0).toLongLong() : 0;
}

// The contacts with the ids, each into the person at its id's place.
int readPage(const QSqlDatabase& db, std::vector<TPerson>& persons, const QStringList& fields,
             const std::vector<qint64>& ids)
{
    QStringList selected = {store::kContactId, store::kContactCategory};
    for (const QString& field : fields)
        selected << quoteIdentifier(field);
    QStringList marks;
    QVariantList values;
    for (const qint64 id : ids) {
        marks << QStringLiteral("?");
        values << id;
    }
    Statement page(db, QStringLiteral("SELECT %1 FROM 通讯录表 WHERE 联系人ID IN (%2)")
                           .arg(selected.join(QStringLiteral(", ")), marks.join(QLatin1Char(','))));
    bindAll(page, values);
    page.exec();
    // The kinds come with the result, so the page costs no look-up of the table.
    QList<int> types;
    for (int i = 0; i < fields.size(); ++i) {
        const QString type = store::declaredResultType(page.query(), i + 2);
        if (type.isNull())
            throw store::missingField(fields.at(i));
        types << store::columnKind(type).typeCode;
    }
    int stored = 0;
    for (; page.next(); ++stored) {
        const qint64 friendId = page.value(0).toLongLong();
        TPerson& person = persons[std::find(ids.begin(), ids.end(), friendId) - ids.begin()];
        for (int i = 0; i < types.size(); ++i)
            person.Values << store::valueText(page.value(i + 2), types.at(i));
        person.FriendId = int(friendId);
        person.FriendTypeId = page.value(1).toInt();
    }
    return stored;
}

// The page's contacts: by name in the order's own order, else newest first on the page. In
// entry order a search's page is taken straight from the contacts it found.
int readOrderedPage(const QSqlDatabase& db, store::ShownFields& shown,
                    std::vector<TPerson>& persons, const QStringList& fields,
                    const ContactFilter& filter, const PageSpan& span, BrowseOrder order)
{
    const store::FoundIds* found = order == BrowseOrder::Name ? nullptr : searchAlone(filter);
    std::vector<qint64> ids =
        found ? std::vector<qint64>(found->ids().begin() + span.first,
                                    found->ids().begin() + span.last)
              : store::orderedPageIds(db, {filter, order, span.first, span.last, span.count},
                                      shown.pageMark);
    if (order != BrowseOrder::Name)
        std::reverse(ids.begin(), ids.end());
    ids.resize(std::min(ids.size(), persons.size())); // the first rows fill every person
    return ids.empty() ? 0 : readPage(db, persons, fields, ids);
}

// The places of the page among count contacts: as entered, page 1 holds the oldest; newest
// first and by name, page 1 holds the first of that order.
PageSpan pageSpan(BrowseOrder order, qint64 count, int page, int pageSize)
{
    const qint64 end = qMin(qint64(pageSize) * page, count);
    const qint64 begin = qint64(pageSize) * (page - 1);
    if (order == BrowseOrder::NewestFirst)
        return {count - end, count - begin, count};
    return {begin, end, count};
}

bool loadPage(const QSqlDatabase& db, store::ShownFields& shown, std::vector<TPerson>* persons,
              const QList<TSearchTerm>& condition, PinyinSearch pinyin, int msgTypeId,
              int friendTypeId, int& currentPage, int pageSize, int& pageCount, BrowseOrder order)
{
    if (!persons || persons->empty() || pageSize < 1)
        return false;
    for (TPerson& person : *persons)
        person.Clear();
    try {
        const store::ReadSnapshot snapshot(db);
        const QStringList fields = pageFields(db, msgTypeId, shown);
        for (TPerson& person : *persons)
            person.FieldNames = fields;
        const ContactFilter filter = contactFilter(db, condition, friendTypeId, pinyin);
        const qint64 count = countContacts(db, filter);
        if (count == 0)
            return false;
        pageCount = int(count / pageSize + (count % pageSize != 0 ? 1 : 0));
        currentPage = qMin(currentPage, pageCount);
        if (currentPage < 1)
            return false;
        const PageSpan span = pageSpan(order, count, currentPage, pageSize);
        if (span.last <= span.first)
            return false;
        return readOrderedPage(db, shown, *persons, fields, filter, span, order) > 0;
    } catch (const StoreError&) {
        throw StoreError(QStringLiteral("获取记录操作失败！"));
    }
}

struct Assignment
{
    QString column;
    QVariant value;
};

// The text of the contact's value as stored now; null text when no row has the id.
QString storedText(const QSqlDatabase& db, int friendId, const store::Column& column)
{
    Statement query(db, QStringLiteral("SELECT %1 FROM 通讯录表 WHERE 联系人ID = ?")
                            .arg(quoteIdentifier(column.name)));
    query.bind(friendId).exec();
    return query.next() ? store::valueText(query.value(0), column.kind.typeCode) : QString();
}

// A text longer than its field is refused rather than cut. A contact saved with a value that
// an older book or another program stored longer keeps it whole, as long as it is unchanged.
QVariant contactValue(const QSqlDatabase& db, const store::Column& column, const QString& text,
                      int storedId)
{
    if (!store::fitsColumn(text, column.kind) && storedId >= 0 &&
        text == storedText(db, storedId, column))
        return text;
    return store::wholeValue(text, column.kind, column.name);
}

// The person's values converted for their columns; a field named twice keeps its last value.
// storedId is the contact whose stored values are compared, -1 for a new contact.
QList<Assignment> assignments(const QSqlDatabase& db, const QList<store::Column>& columns,
                              const TPerson& person, int storedId)
{
    QList<Assignment> result;
    for (int i = 0; i < person.FieldNames.size(); ++i) {
        const store::Column& column = store::findColumn(columns, person.FieldNames.at(i));
        const QString text = i < person.Values.size() ? person.Values.at(i) : QString();
        const QVariant value = contactValue(db, column, text, storedId);
        const auto same = std::find_if(result.begin(), result.end(), [&](const Assignment& a) {
            return a.column == column.name;
        });
        if (same == result.end())
            result.append({column.name, value});
        else
            same->value = value;
    }
    return result;
}

// The new contact's 联系人ID.
qint64 insertContact(const QSqlDatabase& db, const QList<Assignment>& values, int friendTypeId)
{
    QStringList names = {store::kContactCategory};
    for (const Assignment& assignment : values)
        names << quoteIdentifier(assignment.column);
    QStringList marks;
    marks.fill(QStringLiteral("?"), names.size());
    Statement insert(db,
                     QStringLiteral("INSERT INTO 通讯录表 (%1) VALUES (%2)")
                         .arg(names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))));
    insert.bind(friendTypeId);
    for (const Assignment& assignment : values)
        insert.bind(assignment.value);
    insert.exec();
    return insert.query().lastInsertId().toLongLong();
}

// False when no row has the id any more.
bool updateContact(const QSqlDatabase& db, const QList<Assignment>& values, int friendId,
                   int friendTypeId)
{
    QStringList sets = {QStringLiteral("类别ID = ?")};
    for (const Assignment& assignment : values)
        sets << quoteIdentifier(assignment.column) + QStringLiteral(" = ?");
    Statement update(db, QStringLiteral("UPDATE 通讯录表 SET %1 WHERE 联系人ID = ?")
                             .arg(sets.join(QStringLiteral(", "))));
    update.bind(friendTypeId);
    for (const Assignment& assignment : values)
        update.bind(assignment.value);
    update.bind(friendId).exec();
    return update.query().numRowsAffected() > 0;
}

void deleteContact(const QSqlDatabase& db, int friendId)
{
    const store::ContactDeleted deleted{friendId};
    store::readySideTablesFor(db, deleted);
    Statement(db, QStringLiteral("DELETE FROM 通讯录表 WHERE 联系人ID = ?")).bind(friendId).exec();
    store::keepSideTablesInStep(db, deleted);
}

// What the row shows after a save: the book's values, typed or written meanwhile by another
// copy or a sync.
void takeStoredTexts(TPerson& person, const TPerson& stored)
{
    for (int j = 0; j < person.FieldNames.size() && j < person.Values.size(); ++j) {
        const qsizetype at = stored.FieldNames.indexOf(person.FieldNames.at(j));
        if (at >= 0)
            person.Values[j] = stored.Values.value(at);
    }
}

// The fields whose text differs from what the page showed when the edit began; every field
// when no shown texts were kept.
TPerson typedOverOnly(const TPerson& person)
{
    if (person.ShownValues.size() != person.FieldNames.size())
        return person;
    TPerson typedOver = person;
    typedOver.FieldNames.clear();
    typedOver.Values.clear();
    for (int i = 0; i < person.FieldNames.size(); ++i) {
        if (person.Values.value(i) == person.ShownValues.at(i))
            continue;
        typedOver.FieldNames << person.FieldNames.at(i);
        typedOver.Values << person.Values.value(i);
    }
    return typedOver;
}

QList<store::WrittenValue> written(const QList<Assignment>& values)
{
    QList<store::WrittenValue> texts;
    for (const Assignment& assignment : values)
        texts.append({assignment.column, assignment.value.toString()});
    return texts;
}

void addContact(const QSqlDatabase& db, const QList<Assignment>& values, int friendTypeId)
{
    const qint64 friendId = insertContact(db, values, friendTypeId);
    store::keepSideTablesInStep(db,
                                store::ContactAdded{friendId, friendTypeId, written(values), {}});
}

} // namespace

bool TDM::GetFriendPage(std::vector<TPerson>* persons, int msgTypeId, int friendTypeId,
                        int& currentPage, int pageSize, int& pageCount, BrowseOrder order)
{
    return loadPage(db(), *m_shownFields, persons, {}, PinyinSearch::Off, msgTypeId, friendTypeId,
                    currentPage, pageSize, pageCount, order);
}

bool TDM::SearchFriendPage(std::vector<TPerson>* persons, const QList<TSearchTerm>& condition,
                           int msgTypeId, int friendTypeId, int& currentPage, int pageSize,
                           int& pageCount, PinyinSearch pinyin, BrowseOrder order)
{
    return loadPage(db(), *m_shownFields, persons, condition, pinyin, msgTypeId, friendTypeId,
                    currentPage, pageSize, pageCount, order);
}

int TDM::PageOfLetter(QChar letter, const QList<TSearchTerm>& condition, int friendTypeId,
                      int pageSize, PinyinSearch pinyin)
{
    const QString key = store::firstKeyOfLetter(letter);
    if (key.isEmpty() || pageSize < 1)
        return 0;
    const store::ReadSnapshot snapshot(db());
    const ContactFilter filter = contactFilter(db(), condition, friendTypeId, pinyin);
    const qint64 count = countContacts(db(), filter);
    if (count == 0)
        return 0;
    const qint64 before = qMin(store::countSortedBefore(db(), filter, key), count - 1);
    return int(before / pageSize + 1);
}

bool TDM::AddFriend(const TPerson& person, int friendTypeId)
{
    const QList<store::Column> columns = store::contactColumns(db());
    try {
        store::Transaction transaction(db());
        const QList<Assignment> values = assignments(db(), columns, person, -1);
        addContact(db(), values, friendTypeId);
        transaction.commit();
        return true;
    } catch (const StoreError& error) {
        report(QStringLiteral("增加新联系人失败，原因："), error.message());
        return false;
    }
}

bool TDM::ModifyFriend(std::vector<TPerson>* persons, int index, int friendTypeId)
{
    if (!persons || index < 0 || index >= int(persons->size()))
        return false;
    TPerson& person = (*persons)[index];
    const QList<store::Column> columns = store::contactColumns(db());
    try {
        store::Transaction transaction(db());
        const QList<Assignment> typedOver =
            assignments(db(), columns, typedOverOnly(person), person.FriendId);
        const store::ContactEdited edited{person.FriendId, friendTypeId, written(typedOver)};
        store::readySideTablesFor(db(), edited);
        // A contact deleted meanwhile by another copy of the program comes back as a new row,
        // with every value shown.
        if (updateContact(db(), typedOver, person.FriendId, friendTypeId)) {
            store::keepSideTablesInStep(db(), edited);
            if (!person.ShownValues.isEmpty())
                for (const TPerson& stored : readFriends({person.FriendId}))
                    takeStoredTexts(person, stored);
        } else {
            addContact(db(), assignments(db(), columns, person, person.FriendId), friendTypeId);
        }
        transaction.commit();
        return true;
    } catch (const StoreError& error) {
        report(QStringLiteral("修改失败，原因："), error.message());
        return false;
    }
}

QString TDM::ContactUid(int friendId)
{
    return store::contactUid(db(), friendId);
}

int TDM::ContactWithUid(const QString& uid)
{
    return int(store::contactWithUid(db(), uid).value_or(-1));
}

store::ChangeMark TDM::changeMark()
{
    return store::changeMark(db());
}

QString TDM::searchTextProblem(const QString& text) const
{
    // The pattern is the text between two "%".
    const qsizetype limit = store::likePatternLimit(db()) - 2;
    const qsizetype bytes = text.toUtf8().size();
    if (bytes <= limit)
        return {};
    return QStringLiteral("搜索内容太长（%1 字节），最多 %2 字节，一个汉字占 3 字节")
        .arg(bytes)
        .arg(limit);
}

bool TDM::DeleteFriend(int friendId)
{
    try {
        store::Transaction transaction(db());
        deleteContact(db(), friendId);
        transaction.commit();
        return true;
    } catch (const StoreError& error) {
        report(QStringLiteral("删除联系人失败，原因："), error.message());
        return false;
    }
}

bool TDM::MergeFriends(const TPerson& merged, int friendTypeId, const QList<int>& others)
{
    try {
        backUpBeforeChange();
        const QList<store::Column> columns = store::contactColumns(db());
        store::Transaction transaction(db());
        const QList<Assignment> values = assignments(db(), columns, merged, merged.FriendId);
        const store::ContactEdited edited{merged.FriendId, friendTypeId, written(values)};
        store::readySideTablesFor(db(), edited);
        if (!updateContact(db(), values, merged.FriendId, friendTypeId))
            throw StoreError(QStringLiteral("要保留的联系人已被删除"));
        store::keepSideTablesInStep(db(), edited);
        for (const int id : others)
            if (id != merged.FriendId)
                deleteContact(db(), id);
        transaction.commit();
        return true;
    } catch (const StoreError& error) {
        report(QStringLiteral("合并联系人失败，原因："), error.message());
        return false;
    }
}

QList<store::SyncedContact> TDM::SyncedContacts()
{
    return store::syncedContacts(db());
}

std::optional<store::SyncedContact> TDM::SyncedContactOf(const QString& href, const QString& uid)
{
    return store::syncedContactOf(db(), href, uid);
}

std::optional<store::SyncedContact> TDM::SyncedContactWithId(qint64 friendId)
{
    return store::syncedContact(db(), friendId);
}

QList<store::Tombstone> TDM::SyncTombstones()
{
    return store::tombstones(db());
}

QString TDM::SyncedBook()
{
    return store::syncedBook(db());
}

QString TDM::SyncToken()
{
    return store::syncToken(db());
}
