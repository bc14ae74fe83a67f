// The search index against the plain LIKE scan over the same values with full-width forms
// folded: random conditions over a random book of every field kind, after every kind of write.
#include "ContactBatch.h"
#include "FieldTypes.h"
#include "StoreFixture.h"
#include "TextFold.h"

#include <QHash>
#include <QSqlQuery>

#include <cstdio>
#include <random>

namespace {

const QString kBasic = QStringLiteral("基本");

// Fixed, so that a failure can be replayed; printed with every failure.
constexpr unsigned kSeed = 20261215;

// The arguments of one AddField call. A size of 0 marks a field without a length limit, and
// randomValue reads it that way too.
struct Field
{
    QString name;
    int type;
    int size;
};

// Chinese, Latin in both cases, digits, the wildcards, full-width forms and the ideographic
// space, blanks, characters that need quoting elsewhere and one outside the BMP.
const QStringList kPieces = {
    QStringLiteral("张"), QStringLiteral("子"), QStringLiteral("轩"),   QStringLiteral("北京"),
    QStringLiteral("a"),  QStringLiteral("B"),  QStringLiteral("wang"), QStringLiteral("Q"),
    QStringLiteral("1"),  QStringLiteral("3"),  QStringLiteral("8"),    QStringLiteral("%"),
    QStringLiteral("_"),  QStringLiteral("１"), QStringLiteral("３"),   QStringLiteral("ＷＡ"),
    QStringLiteral("ｎ"), QStringLiteral("％"), QStringLiteral("＿"),   QStringLiteral("\u3000"),
    QStringLiteral(" "),  QStringLiteral("<"),  QStringLiteral(","),    QStringLiteral("\""),
    QStringLiteral("'"),  QStringLiteral("𠀀"), QStringLiteral("-"),    QStringLiteral("Ä")};

// Each comparison copies the book into an in-memory table and runs every random condition twice,
// as LIKE on the copy and through SearchFriendPage; the ids must agree in content and order.
// Values, copy and terms are all built from the member fields, so that list has to match the
// schema of dm at every moment.
class SearchIndexTest : public StoreFixture
{
protected:
    SearchIndexTest()
    {
        std::printf("search index property test, seed %u\n", kSeed);
        dm.AddMsgType(kBasic);
        dm.AddFriendType(QStringLiteral("家人"));
        dm.AddFriendType(QStringLiteral("同事"));
        for (const Field& field : fields)
            EXPECT_TRUE(dm.AddField(field.name, kBasic, field.type, field.size));
    }

    // A number from 0 to count - 1, so pick(8) == 0 comes up about once in eight. The count must
    // be at least 1, because the distribution is undefined for an empty range.
    int pick(int count) { return std::uniform_int_distribution<int>(0, count - 1)(rng); }

    QString randomText(int pieces)
    {
        QString text;
        // A piece can be longer than one character, as "wang" is, so the count of pieces does not
        // bound the length; callers cut the text themselves.
        for (int i = 0; i < pieces; ++i)
            text += kPieces.at(pick(int(kPieces.size())));
        return text;
    }

    QString randomValue(const Field& field)
    {
        // About one value in eight is empty in a field of whatever type, so conditions also meet
        // contacts that hold nothing there.
        if (pick(8) == 0)
            return QString();
        switch (field.type) {
        case FieldType::Integer:
            // From -500 to 1499, so the minus sign and numbers of differing length are searched as
            // text too.
            return QString::number(pick(2000) - 500);
        case FieldType::Boolean:
            return pick(2) ? QStringLiteral("True") : QStringLiteral("False");
        case FieldType::DateTime:
            // Days stop at 28 so that each date exists in every month. Month and day have no
            // leading zeros, and about half the values carry a time.
            return QStringLiteral("%1/%2/%3")
                       .arg(1990 + pick(30))
                       .arg(1 + pick(12))
                       .arg(1 + pick(28)) +
                   (pick(2) ? QStringLiteral(" %1:05:09").arg(pick(24)) : QString());
        default:
            // Limited fields get one to four pieces cut to their size, so the value fits; a memo
            // gets up to nine, for longer texts.
            return randomText(1 + pick(field.size ? 4 : 9)).left(field.size ? field.size : 1000);
        }
    }

    TPerson randomPerson()
    {
        TPerson person;
        // Names and values follow the order of fields, which lets the import step in the test
        // below reach values by index.
        for (const Field& field : fields) {
            person.FieldNames << field.name;
            person.Values << randomValue(field);
        }
        return person;
    }

    void addContacts(int count)
    {
        // A failed ASSERT_TRUE leaves this helper but not the test that called it, so the test
        // goes on with fewer contacts.
        for (int i = 0; i < count; ++i)
            ASSERT_TRUE(dm.AddFriend(randomPerson(), 1 + pick(2))) << lastReport();
    }

    std::string lastReport() const
    {
        return reports.empty() ? std::string() : reports.back().text.toStdString();
    }

    QList<int> contactIds() const
    {
        QList<int> ids;
        for (const QString& id :
             const_cast<SearchIndexTest*>(this)->sideQuery(QStringLiteral("SELECT 联系人ID FROM "
                                                                          "通讯录表")))
            ids << id.toInt();
        return ids;
    }

    // What the contacts hold, as LIKE reads it and folded, in a table of its own.
    void copyFoldedBook(QSqlDatabase& reference)
    {
        // The two id columns come first; the copy loop below relies on that to leave them
        // unfolded.
        QStringList columns = {QStringLiteral("联系人ID"), QStringLiteral("类别ID")};
        QStringList declared = {QStringLiteral("联系人ID INTEGER PRIMARY KEY"),
                                QStringLiteral("类别ID")};
        for (const Field& field : fields) {
            // Numbers are cast to text, so 42 is matched as '42'. Nulls and blobs become NULL, for
            // which LIKE is not true, so such a contact can still be found through another term
            // joined by OR.
            columns << QStringLiteral("CASE WHEN typeof(\"%1\") IN ('null', 'blob') THEN NULL "
                                      "ELSE CAST(\"%1\" AS TEXT) END")
                           .arg(field.name);
            declared << QStringLiteral("\"%1\" TEXT").arg(field.name);
        }
        QSqlQuery(reference).exec(
            QStringLiteral("CREATE TABLE 参照 (%1)").arg(declared.join(QLatin1Char(','))));
        const QString name = QStringLiteral("reference-read");
        {
            // A connection of its own sees what has been committed to the file, not what dm may
            // still hold open. The block ends the life of the handle and its queries before
            // removeDatabase, which needs them gone.
            QSqlDatabase book = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            book.setDatabaseName(database.path());
            ASSERT_TRUE(book.open());
            QSqlQuery rows(book);
            ASSERT_TRUE(rows.exec(
                QStringLiteral("SELECT %1 FROM 通讯录表").arg(columns.join(QLatin1Char(',')))));
            QStringList marks;
            marks.fill(QStringLiteral("?"), columns.size());
            QSqlQuery insert(reference);
            insert.prepare(
                QStringLiteral("INSERT INTO 参照 VALUES (%1)").arg(marks.join(QLatin1Char(','))));
            while (rows.next()) {
                for (int i = 0; i < columns.size(); ++i) {
                    const QVariant value = rows.value(i);
                    // Folding happens here once, and scanned folds the term the same way, so plain
                    // LIKE can serve as the yardstick. Ids and NULLs pass through unchanged.
                    insert.addBindValue(i < 2 || value.isNull()
                                            ? value
                                            : QVariant(store::foldFullWidth(value.toString())));
                }
                ASSERT_TRUE(insert.exec());
            }
        }
        QSqlDatabase::removeDatabase(name);
    }

    QList<int> scanned(QSqlDatabase& reference, const QList<TSearchTerm>& condition,
                       int friendTypeId)
    {
        // The first term's link is dropped and the rest are joined without brackets, so SQL
        // precedence applies: A OR B AND C means A OR (B AND C). The search has to group terms the
        // same way.
        QStringList tests;
        for (const TSearchTerm& term : condition)
            tests << (tests.isEmpty() ? QString() : term.Link + QLatin1Char(' ')) +
                         QStringLiteral("\"%1\" LIKE ?").arg(term.FieldName);
        QSqlQuery query(reference);
        query.prepare(QStringLiteral("SELECT 联系人ID FROM 参照 WHERE (%1) AND (? = 0 OR 类别ID = "
                                     "?) ORDER BY 联系人ID DESC")
                          .arg(tests.join(QLatin1Char(' '))));
        // Values are bound in the order of the question marks: first the texts, then the category
        // twice, where 0 switches the filter off. A % or _ in the text is not escaped and works as
        // a wildcard.
        for (const TSearchTerm& term : condition)
            query.addBindValue(QStringLiteral("%") + store::foldFullWidth(term.Text) +
                               QStringLiteral("%"));
        query.addBindValue(friendTypeId);
        query.addBindValue(friendTypeId);
        EXPECT_TRUE(query.exec());
        QList<int> ids;
        while (query.next())
            ids << query.value(0).toInt();
        return ids;
    }

    // Every contact found, newest first, in one page; and the first and last pages of five.
    QList<int> searched(TDM& book, const QList<TSearchTerm>& condition, int friendTypeId,
                        int pageSize, int page)
    {
        std::vector<TPerson> persons(static_cast<size_t>(pageSize));
        int current = page;
        int pages = 0;
        book.SearchFriendPage(&persons, condition, 0, friendTypeId, current, pageSize, pages);
        QList<int> ids;
        // The vector has pageSize slots however few contacts match; a slot with a negative
        // FriendId holds no contact.
        for (const TPerson& person : persons)
            if (person.FriendId >= 0)
                ids << person.FriendId;
        return ids;
    }

    // A term cut from a stored value, in either width and any Latin case, with wildcards for
    // some of it, or made up.
    void rememberValues(QSqlDatabase& reference)
    {
        // Runs at the end of a comparison, so the next one, after more writes, can look for text
        // that contacts have lost. Values are kept by field name: after a rename there are none
        // under the new name, while a field deleted and added again still has those of its
        // predecessor.
        earlierValues.clear();
        for (const Field& field : fields) {
            QSqlQuery values(reference);
            values.exec(
                QStringLiteral("SELECT \"%1\" FROM 参照 WHERE \"%1\" <> ''").arg(field.name));
            while (values.next())
                earlierValues[field.name] << values.value(0).toString();
        }
    }

    TSearchTerm randomTerm(QSqlDatabase& reference)
    {
        const Field& field = fields.at(pick(int(fields.size())));
        const QString link = pick(2) ? QStringLiteral("AND") : QStringLiteral("OR");
        QSqlQuery values(reference);
        // The reference is already folded, so a term cut from it starts in half width; the
        // full-width forms are put back further down.
        values.exec(QStringLiteral("SELECT \"%1\" FROM 参照 WHERE \"%1\" <> ''").arg(field.name));
        QStringList stored;
        while (values.next())
            stored << values.value(0).toString();
        // Half the time from what the field held before the last writes: a token that stayed
        // behind finds a contact that no longer holds the text.
        if (pick(2) == 0 && !earlierValues.value(field.name).isEmpty())
            stored = earlierValues.value(field.name);
        // Without stored text, and otherwise one time in four, the term is made up from the pieces
        // and cut to at most six UTF-16 units. It may match nothing, which has to agree as well.
        if (stored.isEmpty() || pick(4) == 0)
            return {link, field.name, randomText(1 + pick(3)).left(1 + pick(6))};
        // Cut by code point, so that a character outside the BMP is not split into half a
        // surrogate pair.
        const QList<uint> chars = stored.at(pick(int(stored.size()))).toUcs4();
        const int length = std::min(1 + pick(6), int(chars.size()));
        // The added 1 allows the last possible start: with 10 characters and a length of 4,
        // pick(7) gives 0 to 6, and a start at 6 takes the last four. It also keeps the count at 1
        // when the whole value is taken.
        QList<uint> cut = chars.mid(pick(int(chars.size()) - length + 1), length);
        // A wildcard typed for a character, or for a run of them.
        for (uint& c : cut)
            if (pick(8) == 0)
                c = '_';
        // The size plus one gives every gap, including before the first and after the last
        // character.
        if (pick(8) == 0)
            cut.insert(pick(int(cut.size()) + 1), '%');
        QString text =
            QString::fromUcs4(reinterpret_cast<const char32_t*>(cut.constData()), cut.size());
        for (QChar& c : text) {
            // Printable ASCII lies 0xFEE0 below its full-width form: A, 0x41, becomes U+FF21. The
            // blank is left out because its wide form, U+3000, does not follow that offset. The
            // wildcards put in above can be widened too and must still work as wildcards.
            if (c.unicode() > 0x20 && c.unicode() < 0x7F && pick(3) == 0)
                c = QChar(c.unicode() + 0xFEE0); // typed in full width
            else if (c.isLetter() && c.unicode() < 0x80 && pick(2) == 0)
                c = c.isUpper() ? c.toLower() : c.toUpper();
        }
        return {link, field.name, text};
    }

    void expectSameAsScan(TDM& book, const char* after, int conditions = 60)
    {
        SCOPED_TRACE(std::string("after ") + after + ", seed " + std::to_string(kSeed));
        // A fresh in-memory database for each comparison, so the CREATE TABLE in copyFoldedBook
        // meets no older table. The connection name is used again by the next call, which is why
        // it is removed at the end.
        QSqlDatabase reference =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("reference"));
        reference.setDatabaseName(QStringLiteral(":memory:"));
        ASSERT_TRUE(reference.open());
        copyFoldedBook(reference);
        for (int i = 0; i < conditions; ++i) {
            QList<TSearchTerm> condition;
            const int terms = 1 + pick(3);
            for (int t = 0; t < terms; ++t)
                condition << randomTerm(reference);
            // Three conditions in four search all categories; the others are limited to category 1
            // or 2.
            const int friendTypeId = pick(4) == 0 ? 1 + pick(2) : 0;
            std::string shown;
            for (const TSearchTerm& term : condition)
                shown += (term.Link + QLatin1Char(' ') + term.FieldName + QStringLiteral(" «") +
                          term.Text + QStringLiteral("» "))
                             .toStdString();
            SCOPED_TRACE(shown + "category " + std::to_string(friendTypeId));
            const QList<int> expected = scanned(reference, condition, friendTypeId);
            // A page of 1000 is larger than any book built here, so page 1 must hold the whole
            // result.
            EXPECT_EQ(searched(book, condition, friendTypeId, 1000, 1), expected);
            if (expected.size() > 5) {
                // Pages fill from the oldest contact, though each is listed newest first. With 12
                // matches rest is 11 % 5 + 1 = 2, so the last page is the first two of expected
                // and page 1 its last five; with 10 matches rest is 5, not 0. The huge page number
                // must end up on the last page.
                const qsizetype rest = (expected.size() - 1) % 5 + 1;
                EXPECT_EQ(searched(book, condition, friendTypeId, 5, 1 << 30),
                          expected.mid(0, rest));
                QList<int> first = expected.mid(expected.size() - 5);
                EXPECT_EQ(searched(book, condition, friendTypeId, 5, 1), first);
            }
        }
        rememberValues(reference);
        reference.close();
        // Qt wants no handle left on a connection when it is removed, so this one is replaced by
        // an empty handle first.
        reference = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("reference"));
    }

    // One generator serves values, edits and conditions alike, so an extra pick anywhere changes
    // all that follows it, even with the same seed.
    std::mt19937 rng{kSeed};
    QHash<QString, QStringList> earlierValues; // by field, as the last comparison found them
    // The test reaches entries by index and edits them after each change of schema, so a new field
    // or another order here means adjusting those indexes.
    QList<Field> fields = {{QStringLiteral("姓名"), FieldType::WideString, 12},
                           {QStringLiteral("电话"), FieldType::WideString, 30},
                           {QStringLiteral("备注"), FieldType::Memo, 0},
                           {QStringLiteral("年龄"), FieldType::Integer, 0},
                           {QStringLiteral("已婚"), FieldType::Boolean, 0},
                           {QStringLiteral("生日"), FieldType::DateTime, 0}};
};

TEST_F(SearchIndexTest, findsWhatTheScanOfFoldedTextFindsAfterEveryWrite)
{
    addContacts(80);
    expectSameAsScan(dm, "adding");

    const QList<int> ids = contactIds();
    for (int i = 0; i < 20; ++i) {
        std::vector<TPerson> persons = {randomPerson()};
        persons[0].FriendId = ids.at(pick(int(ids.size())));
        // The category is drawn again as well, so an edit may also move the contact between the
        // two categories.
        ASSERT_TRUE(dm.ModifyFriend(&persons, 0, 1 + pick(2))) << lastReport();
    }
    expectSameAsScan(dm, "editing");

    // The ids were read before the deletions and can be drawn twice; DeleteFriend has to return
    // true for a contact already gone.
    for (int i = 0; i < 12; ++i)
        ASSERT_TRUE(dm.DeleteFriend(ids.at(pick(int(ids.size())))));
    expectSameAsScan(dm, "deleting");

    // A number field becomes text, a text field is cut short, a name changes.
    ASSERT_TRUE(dm.ModifyField(QStringLiteral("年龄"), QStringLiteral("年龄"), kBasic,
                               FieldType::WideString, 10))
        << lastReport();
    // The list follows the schema by hand: the next comparison and new random values take name,
    // type and size from here.
    fields[3].type = FieldType::WideString;
    fields[3].size = 10;
    ASSERT_TRUE(dm.ModifyField(QStringLiteral("电话"), QStringLiteral("电话"), kBasic,
                               FieldType::WideString, 3))
        << lastReport();
    fields[1].size = 3;
    ASSERT_TRUE(dm.ModifyField(QStringLiteral("姓名"), QStringLiteral("Name"), kBasic,
                               FieldType::WideString, 12))
        << lastReport();
    fields[0].name = QStringLiteral("Name");
    expectSameAsScan(dm, "retyping and renaming");

    // Index entries of the deleted field must not turn up under the new one. The terms can expose
    // them, since earlierValues still holds the old 备注 texts.
    ASSERT_TRUE(dm.DeleteField(QStringLiteral("备注"))) << lastReport();
    fields.removeAt(2);
    ASSERT_TRUE(dm.AddField(QStringLiteral("备注"), kBasic, FieldType::Memo, 0));
    // Appended at the end, so the fields after the old place move up by one: 年龄 goes from index 3
    // to 2.
    fields.append({QStringLiteral("备注"), FieldType::Memo, 0});
    addContacts(10);
    expectSameAsScan(dm, "deleting a field and adding one of the same name");

    {
        store::ContactBatch batch(dm);
        for (int i = 0; i < 15; ++i) {
            TPerson person = randomPerson();
            person.Values[0] = person.Values[0].left(12);
            person.Values[1] = person.Values[1].left(3);
            person.Values[3] = person.Values[3].left(10);
            batch.addContact(person, QStringLiteral("同事"));
        }
        // The comparison reads the file through another connection, so the imported contacts have
        // to be committed before it starts.
        batch.commit();
    }
    expectSameAsScan(dm, "importing");

    // The contacts added and deleted after the backup have to vanish from the index along with the
    // data; an index left at the later state would give other ids than the scan.
    const QString backup = dm.MakeBackup(store::BackupKind::OnDemand);
    addContacts(10);
    for (const int id : contactIds().mid(0, 5))
        ASSERT_TRUE(dm.DeleteFriend(id));
    dm.Restore(backup);
    expectSameAsScan(dm, "restoring");
}

// A book from before the index gets it at its first open and searches as a new one does.
TEST_F(SearchIndexTest, anOlderBookGetsItsIndexAtFirstOpen)
{
    addContacts(60);
    for (const char* table : {"检索词", "检索字段表"})
        sideQuery(QStringLiteral("DROP TABLE %1").arg(QString::fromUtf8(table)));
    // Together with the dropped tables this makes a current book look like one written before the
    // index, so that opening it has to build the index from the contacts.
    sideQuery(QStringLiteral("PRAGMA user_version = 0"));
    TDM older(database.path());
    // Starts at -1, so that a progress callback that is not called at all differs from a reported
    // total. It is set before open because the work is done during that call.
    qint64 steps = -1;
    older.setOpenProgress([&steps](qint64, qint64 total) { steps = total; });
    older.open();
    EXPECT_EQ(steps, 1);
    expectSameAsScan(older, "the first open");
}

// Full-width forms typed or stored find their ASCII forms and back; nothing else is folded.
TEST_F(SearchIndexTest, fullWidthFormsAndTheIdeographicSpaceFoldBothWays)
{
    // The last flag tells whether the typed text must find the stored one. ① and ㎡ are
    // compatibility characters but not full-width forms, and LIKE in SQLite ignores case for ASCII
    // letters alone, hence no match for Ä and ä. In the last two cases the folded sign is a
    // wildcard: ０％ becomes 0%, which 100% satisfies.
    const struct
    {
        const char* stored;
        const char* typed;
        bool found;
    } cases[] = {
        {"13812345678", "１３８", true},
        {"１３８１２３４", "138", true},
        {"wang", "ＷＡＮＧ", true},
        {"ＷＡＮＧ　Li", "wang l", true},
        {"a b", "a　b", true},
        {"①号", "1", false},
        {"㎡", "m2", false},
        {"Äpfel", "äpfel", false},
        {"100%", "０％", true},
        {"a_b", "ａ＿ｂ", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.stored) + " / " + c.typed);
        TPerson person;
        person.FieldNames = {QStringLiteral("电话")};
        person.Values = {QString::fromUtf8(c.stored)};
        ASSERT_TRUE(dm.AddFriend(person, 1));
        // Each round deletes its contact again at the end, so the cases do not find one another's
        // values and the last id belongs to the contact just added.
        const int id = contactIds().constLast();
        const QList<int> found = searched(
            dm, {{QString(), QStringLiteral("电话"), QString::fromUtf8(c.typed)}}, 0, 1000, 1);
        EXPECT_EQ(found.contains(id), c.found);
        ASSERT_TRUE(dm.DeleteFriend(id));
    }
}

} // namespace
