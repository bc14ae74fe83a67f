/*
 * Tests how the store adds, pages, searches, changes and deletes contacts. Each test fills a book
 * through dm, loads pages of five with browse or search, and compares the contact ids in their
 * slots with a hand-written list or with plain SQL. sideQuery changes or reads the tables without
 * going through dm's contact methods, which stands for another program at work on the same book.
 * Refusals are checked in two forms: a false result with a text in reports, or a thrown
 * StoreError. Many expectations name ids outright, so the order in which contacts are added
 * matters.
 */
#include "FieldTypes.h"
#include "StoreError.h"
#include "StoreFixture.h"

#include <algorithm>

namespace {

const QString kBasic = QStringLiteral("基本");
const QString kWork = QStringLiteral("工作");

// The outcome of one page load. The load writes into persons, and ids is copied from it afterwards
// so that a whole page can be compared in one line.
struct Page
{
    bool found = false;
    // Goes in as the page asked for and comes back as the page shown: asking for page 7 of 3
    // leaves 3 here.
    int current = 0;
    int count = 0;
    QList<int> ids; // FriendId of every person, -1 for none
    std::vector<TPerson> persons;
};

// GoogleTest builds a new fixture object for each test, so the categories below are added again
// every time and the tests can count on the first contact getting id 1.
class ContactsTest : public StoreFixture
{
protected:
    ContactsTest()
    {
        dm.AddMsgType(kBasic);
        dm.AddMsgType(kWork);
        // The order gives the ids: the tests use 1 for 家人 and 2 for 同事 as plain numbers, so a
        // category added before these would shift them.
        dm.AddFriendType(QStringLiteral("家人"));
        dm.AddFriendType(QStringLiteral("同事"));
    }

    // Kept out of the constructor because one test needs a book without fields. Returns void
    // because ASSERT_TRUE can only be used in a void function.
    void addFields()
    {
        // Added first, so it leads each page and tests may read it as value 0. The 15 is the
        // longest text it takes, which the length tests rely on.
        ASSERT_TRUE(dm.AddField(QStringLiteral("姓名"), kBasic, FieldType::WideString, 15));
        ASSERT_TRUE(dm.AddField(QStringLiteral("单位"), kWork, FieldType::WideString, 30));
        ASSERT_TRUE(dm.AddField(QStringLiteral("年龄"), kBasic, FieldType::Integer, 0));
        ASSERT_TRUE(dm.AddField(QStringLiteral("已婚"), kBasic, FieldType::Boolean, 0));
        ASSERT_TRUE(dm.AddField(QStringLiteral("生日"), kBasic, FieldType::DateTime, 0));
        ASSERT_TRUE(dm.AddField(QStringLiteral("备注"), kWork, FieldType::Memo, 0));
    }

    // The two lists run in parallel: values[i] belongs to names[i]. FriendId keeps its default, so
    // a caller that wants to change an existing contact must set it.
    static TPerson person(const QStringList& names, const QStringList& values)
    {
        TPerson p;
        p.FieldNames = names;
        p.Values = values;
        return p;
    }

    // The category id need not exist: the tests also pass 0 and 7 to get contacts that belong to
    // no category.
    void addNamed(const QString& name, int friendTypeId = 1)
    {
        ASSERT_TRUE(dm.AddFriend(person({QStringLiteral("姓名")}, {name}), friendTypeId));
    }

    // The zero defaults mean no filter: fields of all information categories and contacts of all
    // contact categories.
    Page browse(int page, int msgTypeId = 0, int friendTypeId = 0,
                BrowseOrder order = BrowseOrder::Entry)
    {
        Page result;
        // The slots are made before the load and match the page size of 5 passed below. A short
        // page leaves the rest at FriendId -1, so ids has five entries whatever was found.
        result.persons.resize(5);
        result.current = page;
        result.found = dm.GetFriendPage(&result.persons, msgTypeId, friendTypeId, result.current, 5,
                                        result.count, order);
        for (const TPerson& p : result.persons)
            result.ids << p.FriendId;
        return result;
    }

    // Loads page 1 only, with the fields of all information categories. A test that needs a later
    // page of results calls SearchFriendPage itself.
    Page search(const QList<TSearchTerm>& terms, int friendTypeId = 0)
    {
        Page result;
        result.persons.resize(5);
        result.current = 1;
        result.found = dm.SearchFriendPage(&result.persons, terms, 0, friendTypeId, result.current,
                                           5, result.count);
        for (const TPerson& p : result.persons)
            result.ids << p.FriendId;
        return result;
    }

    // The value the page shows for one contact's field.
    QString shown(int friendId, const QString& field)
    {
        // Walks the pages from the first until the contact turns up, and stops at the last page or
        // when the load finds nothing. A field missing from the page gives index -1, for which
        // value() returns an empty string, so a misspelt field looks like an empty one.
        for (int page = 1;; ++page) {
            const Page p = browse(page);
            for (const TPerson& person : p.persons)
                if (person.FriendId == friendId)
                    return person.Values.value(person.FieldNames.indexOf(field));
            if (!p.found || p.current == p.count)
                return QStringLiteral("<no contact>");
        }
    }

    // The check is needed because back() on an empty container is undefined. Without a report the
    // text is empty, and a startsWith test on it simply fails.
    QString lastReport() const { return reports.empty() ? QString() : reports.back().text; }
};

} // namespace

TEST_F(ContactsTest, pagesRunNewestFirstAndClampToTheLast)
{
    addFields();
    // Names equal ids here, 1 to 12, which lets the test check that values and ids land in the
    // same slot.
    for (int i = 1; i <= 12; ++i)
        addNamed(QString::number(i));
    const QList<int> none = {-1, -1, -1};
    struct Case
    {
        int asked;
        int current;
        QList<int> ids;
    };
    // Pages are cut from the oldest contact on, and each is shown newest first. Twelve contacts
    // make three pages: ids 1 to 5, 6 to 10, then 11 and 12 with three empty slots. Page 7 does
    // not exist and falls back to page 3.
    const QList<Case> cases = {{1, 1, {5, 4, 3, 2, 1}},
                               {2, 2, {10, 9, 8, 7, 6}},
                               {3, 3, QList<int>{12, 11} + none},
                               {7, 3, QList<int>{12, 11} + none}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        const Page page = browse(c.asked);
        EXPECT_TRUE(page.found);
        EXPECT_EQ(page.current, c.current);
        EXPECT_EQ(page.count, 3);
        EXPECT_EQ(page.ids, c.ids);
        EXPECT_EQ(page.persons[0].Values.value(0), QString::number(c.ids[0]));
        // Empty slots carry the six field names too, so a blank card can still show its labels.
        for (const TPerson& p : page.persons)
            EXPECT_EQ(p.FieldNames.size(), 6);
        // Binds on the last page only, where slot 4 is empty and must hold no values. On the full
        // pages the second half makes it true.
        EXPECT_TRUE(page.persons[4].Values.isEmpty() || c.current != 3);
    }
    // Ten contacts: the full-page and the last-page rules agree on page 2.
    dm.DeleteFriend(11);
    dm.DeleteFriend(12);
    const Page second = browse(2);
    EXPECT_EQ(second.ids, (QList<int>{10, 9, 8, 7, 6}));
    EXPECT_EQ(second.count, 2);
}

// Pages are read from whichever end of the id order is nearer; every page of every filter
// must still be the "last rows of the first pageSize × page", newest first.
TEST_F(ContactsTest, everyPageMatchesTheLastRowsOfTheFirstPages)
{
    addFields();
    QList<int> everyone;
    QList<int> family;
    QList<int> colleaguesNamedA;
    for (int id = 1; id <= 23; ++id) {
        everyone << id;
        // Every third id is a colleague and every fourth is named 乙, so the filters pick
        // different, uneven runs of ids.
        const int category = id % 3 ? 1 : 2;
        const QString name = id % 4 ? QStringLiteral("甲") : QStringLiteral("乙");
        addNamed(name, category);
        if (category == 1)
            family << id;
        if (category == 2 && name == QStringLiteral("甲"))
            colleaguesNamedA << id;
    }
    // Leaves gaps, so a page cannot be worked out from the ids themselves: page 1 now holds 7, 6,
    // 3, 2, 1. All three ids are in category 1, so the list of colleagues stays as it was.
    sideQuery(QStringLiteral("DELETE FROM 通讯录表 WHERE 联系人ID IN (4, 5, 17)"));
    for (int gone : {4, 5, 17}) {
        everyone.removeAll(gone);
        family.removeAll(gone);
    }

    // Works out a page from the ascending id list alone. The 13 family contacts make (13 + 4) / 5
    // = 3 pages; page 3 has 13 - 10 = 3 rows ending at position 13, so mid(10, 3) is taken,
    // reversed and filled up with -1. A page past the end gives the last page again.
    const auto expectedPage = [](const QList<int>& ids, int page) {
        const int pages = int((ids.size() + 4) / 5);
        const int rows = page < pages ? 5 : int(ids.size()) - 5 * (pages - 1);
        const int last = int(std::min<qsizetype>(5 * std::min(page, pages), ids.size()));
        QList<int> expected = ids.mid(last - rows, rows);
        std::reverse(expected.begin(), expected.end());
        while (expected.size() < 5)
            expected << -1;
        return expected;
    };
    const QList<TSearchTerm> nameA = {{QString(), QStringLiteral("姓名"), QStringLiteral("甲")}};
    // Runs past the end of each list: 20 contacts in all make 4 pages, the 13 in category 1 make
    // 3, and the 6 colleagues named 甲 make 2.
    for (int page = 1; page <= 6; ++page) {
        SCOPED_TRACE(page);
        EXPECT_EQ(browse(page).ids, expectedPage(everyone, page));
        Page browsed = browse(page, 0, 1);
        EXPECT_EQ(browsed.ids, expectedPage(family, page));
        EXPECT_EQ(browsed.current, std::min(page, 3));

        // The search helper is fixed to page 1, so the later result pages are loaded here
        // directly.
        Page searched;
        searched.persons.resize(5);
        searched.current = page;
        ASSERT_TRUE(dm.SearchFriendPage(&searched.persons, nameA, 0, 2, searched.current, 5,
                                        searched.count));
        QList<int> ids;
        for (const TPerson& p : searched.persons)
            ids << p.FriendId;
        EXPECT_EQ(ids, expectedPage(colleaguesNamedA, page));
        EXPECT_EQ(searched.count, 2);
    }
}

// 上一页 and 下一页 read on from the page shown, other pages are counted: every way to a page
// must give what the plain id order gives, over gaps in 联系人ID, within a category, and
// after the book changed under the page shown.
TEST_F(ContactsTest, turnedAndJumpedPagesFollowThePlainIdOrder)
{
    addFields();
    // i % 3 gives the categories 0, 1 and 2 in turn. No category has id 0, so each third contact
    // counts as uncategorised.
    for (int i = 1; i <= 40; ++i)
        addNamed(QString::number(i), i % 3);
    sideQuery(QStringLiteral("DELETE FROM 通讯录表 WHERE 联系人ID IN (3, 4, 5, 6, 14, 22)"));
    ASSERT_TRUE(dm.DeleteFriend(10));

    struct Case
    {
        BrowseOrder order;
        int friendTypeId;
        QString where; // the same contacts, as plain SQL
    };
    // The cases share one book, and each deletes two contacts at its end, so later cases start
    // with fewer. Category 1 has 11 contacts at first, 9 when its first case begins and 7 for its
    // second, which still makes two pages.
    const QList<Case> cases = {
        {BrowseOrder::Entry, 0, QString()},
        {BrowseOrder::NewestFirst, 0, QString()},
        {BrowseOrder::Entry, 1, QStringLiteral("WHERE 类别ID = 1")},
        {BrowseOrder::NewestFirst, 1, QStringLiteral("WHERE 类别ID = 1")},
        {BrowseOrder::NewestFirst, kUncategorised, QStringLiteral("WHERE 类别ID NOT IN (1, 2)")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.order) << " in " << c.friendTypeId);
        // Shown newest first on each page; newest first also counts its pages from the newest.
        const auto expectedPage = [&](int asked) {
            QList<int> ids;
            for (const QString& id :
                 sideQuery(QStringLiteral("SELECT 联系人ID FROM 通讯录表 %1 ORDER BY 联系人ID")
                               .arg(c.where)))
                ids << id.toInt();
            // Turning the ids before cutting makes page 1 start at the newest contact. In entry
            // order the cut is made from the oldest, and only the finished page is turned.
            if (c.order == BrowseOrder::NewestFirst)
                std::reverse(ids.begin(), ids.end());
            const int page = std::min(asked, int(ids.size() + 4) / 5);
            // With 33 contacts page 7 is the last: end is min(35, 33) = 33, so three rows are
            // taken from position 30.
            const qsizetype end = std::min<qsizetype>(5 * page, ids.size());
            QList<int> shown = ids.mid(5 * (page - 1), end - 5 * (page - 1));
            if (c.order == BrowseOrder::Entry)
                std::reverse(shown.begin(), shown.end());
            while (shown.size() < 5)
                shown << -1;
            return shown;
        };
        const int pages = browse(1, 0, c.friendTypeId, c.order).count;
        // The visits below use pages - 1 as a page number, which needs at least two pages to be a
        // real one.
        ASSERT_GE(pages, 2);
        // One load after another on the same store, in the order given: the order is the point,
        // since a page may be read on from the one shown just before.
        const auto expectPages = [&](const QList<int>& visits) {
            for (const int n : visits)
                EXPECT_EQ(browse(n, 0, c.friendTypeId, c.order).ids, expectedPage(n))
                    << "page " << n;
        };
        QList<int> forwards;
        QList<int> backwards;
        for (int n = 1; n <= pages; ++n) {
            forwards << n;
            backwards.prepend(n);
        }
        expectPages(forwards);
        expectPages(backwards);
        // Jumps to the last page and back to the first, then to the last but one, and finally
        // loads page 1 twice in a row, where the page asked for is the page already shown.
        expectPages({pages, 1, pages - 1, 1, 1});

        // A contact deleted through the store, then one deleted by another copy of the
        // program, moves every later page.
        const auto oldest = [&] {
            return sideQuery(QStringLiteral("SELECT min(联系人ID) FROM 通讯录表 %1").arg(c.where))
                .value(0)
                .toInt();
        };
        // Puts page 2 on show, so that the deletion changes the rows before it and the next load
        // starts from a position that has moved.
        expectPages({1, 2});
        ASSERT_TRUE(dm.DeleteFriend(oldest()));
        expectPages({3, 2, 1});
        sideQuery(QStringLiteral("DELETE FROM 通讯录表 WHERE 联系人ID = ?"), {oldest()});
        // Pages 2 and 3 may no longer exist by now. The second category 1 case is down to 5
        // contacts, so all three visits must give page 1.
        expectPages({2, 3, 2});
    }
}

TEST_F(ContactsTest, noContactsGiveFieldNamesAndLeavePagingAlone)
{
    addFields();
    Page page;
    page.persons.resize(5);
    // Leftovers of an earlier load: a load that finds nobody must clear them from the slot, or the
    // old contact would still be shown.
    page.persons[0].FriendId = 99;
    page.persons[0].Values = {QStringLiteral("旧")};
    page.persons[0].Editing = true;
    page.current = 4;
    page.count = 7;
    // False means that no contact was found. The page number and count keep the caller's 4 and 7,
    // while the slots are reset and given the field names.
    EXPECT_FALSE(dm.GetFriendPage(&page.persons, 0, 0, page.current, 5, page.count));
    EXPECT_EQ(page.current, 4);
    EXPECT_EQ(page.count, 7);
    for (const TPerson& p : page.persons) {
        EXPECT_EQ(p.FriendId, -1);
        EXPECT_FALSE(p.Editing);
        EXPECT_TRUE(p.Values.isEmpty());
        EXPECT_EQ(p.FieldNames.value(0), QStringLiteral("姓名"));
    }
    EXPECT_FALSE(search({{QString(), QStringLiteral("姓名"), QStringLiteral("x")}}).found);

    std::vector<TPerson> empty;
    int current = 1;
    int count = 0;
    EXPECT_FALSE(dm.GetFriendPage(&empty, 0, 0, current, 5, count));
    // A null list is answered with false, the same as an empty one.
    EXPECT_FALSE(dm.GetFriendPage(nullptr, 0, 0, current, 5, count));
}

TEST_F(ContactsTest, emptyCatalogueStillPagesIds)
{
    // A contact without fields is a valid row: it has only an id and a category.
    ASSERT_TRUE(dm.AddFriend(TPerson(), 1));
    ASSERT_TRUE(dm.AddFriend(TPerson(), 2));
    const Page page = browse(1);
    EXPECT_TRUE(page.found);
    EXPECT_EQ(page.ids, (QList<int>{2, 1, -1, -1, -1}));
    EXPECT_TRUE(page.persons[0].FieldNames.isEmpty());
    EXPECT_TRUE(page.persons[0].Values.isEmpty());
    // A search without terms sets no condition and gives the same page as browsing.
    EXPECT_EQ(search({}).ids, page.ids);
    EXPECT_EQ(browse(1, 0, 2).ids, (QList<int>{2, -1, -1, -1, -1}));
}

TEST_F(ContactsTest, firstFieldLeadsEveryInformationCategory)
{
    addFields();
    ASSERT_TRUE(dm.AddFriend(
        person({QStringLiteral("姓名"), QStringLiteral("单位"), QStringLiteral("备注")},
               {QStringLiteral("张三"), QStringLiteral("青禾"), QStringLiteral("记")}),
        1));
    // 姓名 belongs to 基本 but heads the 工作 page as well, because it is the first field of all; 单位 and
    // 备注 are the category's own.
    const Page work = browse(1, dm.GetMsgTypeId(kWork));
    EXPECT_EQ(
        work.persons[0].FieldNames,
        (QStringList{QStringLiteral("姓名"), QStringLiteral("单位"), QStringLiteral("备注")}));
    EXPECT_EQ(work.persons[0].Values,
              (QStringList{QStringLiteral("张三"), QStringLiteral("青禾"), QStringLiteral("记")}));
    EXPECT_EQ(work.persons[3].FieldNames, work.persons[0].FieldNames);
    const Page basic = browse(1, dm.GetMsgTypeId(kBasic));
    EXPECT_EQ(basic.persons[0].FieldNames.size(), 4);
}

// A page load keeps the fields it read until the catalogue changes: every change, by this
// store or by another connection, shows on the next page.
TEST_F(ContactsTest, everyPageShowsTheCatalogueAsItIsThen)
{
    addFields();
    addNamed(QStringLiteral("张三"));
    const int basic = dm.GetMsgTypeId(kBasic);
    // Loads a page anew on each call, so what it returns is the field list at that moment.
    const auto fieldsShown = [this](int msgTypeId) {
        return browse(1, msgTypeId).persons[0].FieldNames;
    };
    EXPECT_EQ(fieldsShown(0).first(), QStringLiteral("姓名"));
    dm.SaveFieldOrder({QStringLiteral("备注"), QStringLiteral("姓名"), QStringLiteral("单位"),
                       QStringLiteral("年龄"), QStringLiteral("已婚"), QStringLiteral("生日")});
    EXPECT_EQ(fieldsShown(0).first(), QStringLiteral("备注"));

    // 单位 is not the first field of the saved order, so it shows under 基本 only when it belongs
    // there.
    EXPECT_FALSE(fieldsShown(basic).contains(QStringLiteral("单位")));
    ASSERT_TRUE(dm.MoveFieldToMsgType(QStringLiteral("单位"), kBasic));
    EXPECT_TRUE(fieldsShown(basic).contains(QStringLiteral("单位")));

    // Written past the store's own methods, so the store has to notice the change by itself. An
    // order of -1 puts 年龄 ahead of the fields just saved.
    sideQuery(QStringLiteral("UPDATE 资料分类对照表 SET 显示次序 = -1 WHERE 字段名 = '年龄'"));
    EXPECT_EQ(fieldsShown(basic).first(), QStringLiteral("年龄"));
    sideQuery(QStringLiteral("UPDATE 资料分类对照表 SET 分类ID = ? WHERE 字段名 = '单位'"),
              {dm.GetMsgTypeId(kWork)});
    EXPECT_FALSE(fieldsShown(basic).contains(QStringLiteral("单位")));
    EXPECT_EQ(fieldsShown(0).size(), 6);
}

TEST_F(ContactsTest, contactCategoryFiltersPagesAndCounts)
{
    addFields();
    for (int i = 1; i <= 7; ++i)
        addNamed(QString::number(i), i % 2 ? 1 : 2);
    const Page family = browse(1, 0, 1);
    // The odd ids are in category 1. Four contacts fit on one page, so the count is 1, where all
    // seven would need 2.
    EXPECT_EQ(family.ids, (QList<int>{7, 5, 3, 1, -1}));
    EXPECT_EQ(family.count, 1);
    const Page colleagues = browse(1, 0, 2);
    EXPECT_EQ(colleagues.ids, (QList<int>{6, 4, 2, -1, -1}));
}

// Without a category: 0 as an import without categories stores it, empty as an older book may
// hold it, and a category deleted behind the program's back.
TEST_F(ContactsTest, uncategorisedListsContactsOfNoExistingCategory)
{
    addFields();
    // Ids follow the order of adding: 1 and 5 have an existing category, 2 has category 0, 3 has
    // category 7, and 4 loses its category through the update below.
    addNamed(QStringLiteral("家人甲"), 1);
    addNamed(QStringLiteral("导入"), 0);
    addNamed(QStringLiteral("孤儿"), 7);
    addNamed(QStringLiteral("旧书"), 2);
    sideQuery(QStringLiteral("UPDATE 通讯录表 SET 类别ID = NULL WHERE 联系人ID = 4"));
    addNamed(QStringLiteral("同事乙"), 2);
    EXPECT_EQ(browse(1, 0, kUncategorised).ids, (QList<int>{4, 3, 2, -1, -1}));
    EXPECT_EQ(browse(1, 0, 0).ids, (QList<int>{5, 4, 3, 2, 1}));
    // Search terms joined by OR stay inside the category.
    const QList<TSearchTerm> terms = {
        {QString(), QStringLiteral("姓名"), QStringLiteral("甲")},
        {QStringLiteral("OR"), QStringLiteral("姓名"), QStringLiteral("导")}};
    // Contact 1 matches 甲 and contact 2 matches 导, but only contact 2 is without a category.
    EXPECT_EQ(search(terms, kUncategorised).ids, (QList<int>{2, -1, -1, -1, -1}));
}

TEST_F(ContactsTest, searchBindsAndBeforeOrAndTakesTextsAsPatterns)
{
    addFields();
    // The numbers in the notes below are places in this list: 1 is 姓名, 2 is 单位, 3 is 备注 and 4 is
    // 年龄.
    const QStringList names = {QStringLiteral("姓名"), QStringLiteral("单位"),
                               QStringLiteral("备注"), QStringLiteral("年龄"),
                               QStringLiteral("已婚"), QStringLiteral("生日")};
    const auto add = [&](const QStringList& values) {
        ASSERT_TRUE(dm.AddFriend(person(names, values), 1));
    };
    const QString none;
    // 1, 2, 4
    add({QStringLiteral("张三"), QStringLiteral("青禾"), none, QStringLiteral("30"),
         QStringLiteral("t"), none});
    // 3 only
    add({QStringLiteral("李四"), none, QStringLiteral("老友"), none, none,
         QStringLiteral("2003-07-25")});
    // 1, 2
    add({QStringLiteral("张五"), QStringLiteral("青禾"), none, QStringLiteral("41"),
         QStringLiteral("f"), none});
    add({QStringLiteral("O'Neil"), QStringLiteral("100% 纯"), none, none, none, none});
    add({QStringLiteral("ONeil"), QStringLiteral("1000 纯"), none, none, none, none});

    // (1 and 2 and 4) or 3
    const QList<TSearchTerm> terms = {
        {QString(), QStringLiteral("姓名"), QStringLiteral("张")},
        {QStringLiteral("AND"), QStringLiteral("单位"), QStringLiteral("青禾")},
        {QStringLiteral("AND"), QStringLiteral("年龄"), QStringLiteral("3")},
        {QStringLiteral("OR"), QStringLiteral("备注"), QStringLiteral("友")}};
    // Contact 2 comes in through 备注 alone. If OR bound tighter than AND, it would drop out, since
    // 李四 contains no 张. Contact 3 fails on its age, because 41 contains no 3.
    EXPECT_EQ(search(terms).ids, (QList<int>{2, 1, -1, -1, -1}));

    struct Case
    {
        QString field;
        QString text;
        QList<int> ids;
    };
    // The texts act as patterns: % stands for any run of characters and _ for one, so both 单位
    // texts match "100% 纯" and "1000 纯". A quote is an ordinary character: "O'N" finds contact 4
    // only, and "oneil" finds contact 5 only, with letter case ignored.
    const QList<Case> cases = {
        {QStringLiteral("姓名"), QStringLiteral("O'N"), {4, -1, -1, -1, -1}},
        {QStringLiteral("单位"), QStringLiteral("0%纯"), {5, 4, -1, -1, -1}},
        {QStringLiteral("单位"), QStringLiteral("100_ 纯"), {5, 4, -1, -1, -1}},
        {QStringLiteral("姓名"), QStringLiteral("oneil"), {5, -1, -1, -1, -1}},
        {QStringLiteral("年龄"), QStringLiteral("4"), {3, -1, -1, -1, -1}},
        // Dates and yes/no are found by the text the page shows.
        {QStringLiteral("生日"), QStringLiteral("2003/7/"), {2, -1, -1, -1, -1}},
        {QStringLiteral("已婚"), QStringLiteral("true"), {1, -1, -1, -1, -1}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(search({{QString(), c.field, c.text}}).ids, c.ids) << c.text.toStdString();
}

TEST_F(ContactsTest, searchWithOrInsideCategoryCountsOnlyThatCategory)
{
    addFields();
    for (int i = 1; i <= 12; ++i)
        addNamed(i % 3 ? QStringLiteral("甲%1").arg(i) : QStringLiteral("乙%1").arg(i),
                 i <= 6 ? 1 : 2);
    const QList<TSearchTerm> terms = {
        {QString(), QStringLiteral("姓名"), QStringLiteral("甲")},
        {QStringLiteral("OR"), QStringLiteral("姓名"), QStringLiteral("乙")}};
    const Page page = search(terms, 1);
    // Every name matches one of the two terms, so only the category limits the result: its 6
    // contacts make 2 pages, where all 12 would make 3.
    EXPECT_EQ(page.count, 2);
    EXPECT_EQ(page.ids, (QList<int>{5, 4, 3, 2, 1}));
}

TEST_F(ContactsTest, failedPageLoadsRaiseTheirOwnMessage)
{
    addFields();
    addNamed(QStringLiteral("张三"));
    // A catalogue row whose column is gone.
    sideQuery(QStringLiteral(
        "INSERT INTO 资料分类对照表 (字段名, 分类ID, 显示次序) VALUES ('幽灵', 1, 99)"));
    EXPECT_THROW(browse(1), StoreError);
    // The row must go first, or the searches below would fail because of it and not because of
    // their own terms.
    sideQuery(QStringLiteral("DELETE FROM 资料分类对照表 WHERE 字段名 = '幽灵'"));
    // The first search names a field that does not exist, the second joins its terms with
    // something other than AND or OR. Both must end in the same message.
    const QList<QList<TSearchTerm>> bad = {
        {{QString(), QStringLiteral("已删除"), QStringLiteral("x")}},
        {{QString(), QStringLiteral("姓名"), QStringLiteral("x")},
         {QStringLiteral("OR 1=1 OR"), QStringLiteral("姓名"), QStringLiteral("x")}}};
    for (const QList<TSearchTerm>& terms : bad) {
        try {
            search(terms);
            ADD_FAILURE() << "the load must fail";
        } catch (const StoreError& error) {
            EXPECT_EQ(error.message(), QStringLiteral("获取记录操作失败！"));
        }
    }
}

TEST_F(ContactsTest, valuesReadBackInTheirKindsForms)
{
    addFields();
    const QStringList names = {QStringLiteral("姓名"), QStringLiteral("年龄"),
                               QStringLiteral("已婚"), QStringLiteral("生日"),
                               QStringLiteral("备注"), QStringLiteral("单位")};
    const QString big(100 * 1024, QChar(u'长'));
    // A text as long as its field is taken whole; a rare character counts once.
    const QString rare = QStringLiteral("𠀀");
    const QList<QStringList> written = {
        {QStringLiteral("007"), QStringLiteral("007"), QStringLiteral("t"),
         QStringLiteral("2003-07-25"), QStringLiteral("1.50"), QStringLiteral("a'b\"c\\d")},
        {QStringLiteral("十五个字符十五个字符十五个字符"), QString(), QStringLiteral("FALSE"),
         QStringLiteral("2003/7/25 8:05:09"), big, QStringLiteral("行一\n行二😀")},
        {rare.repeated(15), QStringLiteral("-2147483648"), QString(), QString(), QString(),
         QString()}};
    // Text and memo fields give back exactly what was written, so "007" and "1.50" stay. The other
    // kinds come back in one form: the integer "007" as 7, "t" as True, and the date without
    // leading zeros, with a time only if one was written.
    const QList<QStringList> shownBack = {
        {QStringLiteral("007"), QStringLiteral("7"), QStringLiteral("True"),
         QStringLiteral("2003/7/25"), QStringLiteral("1.50"), QStringLiteral("a'b\"c\\d")},
        {QStringLiteral("十五个字符十五个字符十五个字符"), QString(), QStringLiteral("False"),
         QStringLiteral("2003/7/25 8:05:09"), big, QStringLiteral("行一\n行二😀")},
        {rare.repeated(15), QStringLiteral("-2147483648"), QString(), QString(), QString(),
         QString()}};
    for (const QStringList& values : written)
        ASSERT_TRUE(dm.AddFriend(person(names, values), 1));
    // The contacts were added to an empty book, so contact id is entry id - 1 of the list.
    for (int id = 1; id <= int(written.size()); ++id)
        for (int i = 0; i < names.size(); ++i)
            EXPECT_EQ(shown(id, names[i]), shownBack[id - 1][i])
                << id << " " << names[i].toStdString();
    EXPECT_TRUE(reports.empty()) << lastReport().toStdString();
}

TEST_F(ContactsTest, valuesThatDoNotConvertFailTheWholeSave)
{
    addFields();
    addNamed(QStringLiteral("原名"));
    struct Case
    {
        QString field;
        QString value;
        QString reason;
    };
    const QList<Case> cases = {
        {QStringLiteral("已婚"), QStringLiteral("x"),
         QStringLiteral("'x' is not a valid boolean value for field '已婚'")},
        {QStringLiteral("年龄"), QStringLiteral("12a"),
         QStringLiteral("'12a' is not a valid integer value for field '年龄'")},
        {QStringLiteral("生日"), QStringLiteral("2003/13/1"),
         QStringLiteral("'2003/13/1' is not a valid date and time")},
        // Longer than its field: refused, never cut.
        {QStringLiteral("姓名"), QStringLiteral("二十个字符二十个字符二十个字符二十个字符"),
         QStringLiteral("“姓名”最多 15 个字符，这个值有 20 个")},
        {QStringLiteral("姓名"), QStringLiteral("𠀀").repeated(16),
         QStringLiteral("“姓名”最多 15 个字符，这个值有 16 个")},
        {QStringLiteral("已删除"), QStringLiteral("1"), QString()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.toStdString());
        // A good new name goes along with the bad value, so a save that wrote part of the card
        // would show up in the last check.
        const TPerson p =
            person({QStringLiteral("姓名"), c.field}, {QStringLiteral("新名"), c.value});
        reports.clear();
        EXPECT_FALSE(dm.AddFriend(p, 1));
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].caption, QStringLiteral("操作失败"));
        // The last case has no reason text, so for it only the opening words of the message are
        // checked.
        EXPECT_TRUE(
            reports[0].text.startsWith(QStringLiteral("增加新联系人失败，原因：") + c.reason));

        std::vector<TPerson> persons = {p};
        // The same card, now aimed at the existing contact and moved to category 2, so that a
        // half-done save would also show in the category.
        persons[0].FriendId = 1;
        EXPECT_FALSE(dm.ModifyFriend(&persons, 0, 2));
        EXPECT_TRUE(lastReport().startsWith(QStringLiteral("修改失败，原因：") + c.reason));
    }
    // The row reads as id 1, category 1, 原名. One row with its old name and category shows that no
    // failed add left a contact behind and no failed change was kept.
    EXPECT_EQ(sideQuery(QStringLiteral("SELECT 联系人ID || 类别ID || 姓名 FROM 通讯录表")),
              QStringList{QStringLiteral("11原名")});
}

// An older book or another program may have stored a text longer than its field: saving the
// card unchanged keeps it whole, and only a changed text must fit.
TEST_F(ContactsTest, aValueStoredLongerThanItsFieldIsRefusedOnlyOnceChanged)
{
    addFields();
    const QString longName = QStringLiteral("二十个字符二十个字符二十个字符二十个字符");
    // Inserted by SQL because AddFriend would refuse a text of 20 characters for a field of 15.
    sideQuery(QStringLiteral("INSERT INTO 通讯录表 (类别ID, 姓名) VALUES (1, ?)"), {longName});
    Page page = browse(1);
    // A reference into the page, so the edits made through card are what ModifyFriend is given.
    TPerson& card = page.persons[0];
    const qsizetype name = card.FieldNames.indexOf(QStringLiteral("姓名"));
    ASSERT_EQ(card.Values.value(name), longName);
    card.Values[card.FieldNames.indexOf(QStringLiteral("年龄"))] = QStringLiteral("33");
    ASSERT_TRUE(dm.ModifyFriend(&page.persons, 0, 1)) << lastReport().toStdString();
    EXPECT_EQ(sideQuery(QStringLiteral("SELECT 姓名 || '|' || 年龄 FROM 通讯录表")),
              QStringList{longName + QStringLiteral("|33")});

    // The same text as a new contact, and a changed one on this contact, must fit.
    EXPECT_FALSE(dm.AddFriend(card, 1));
    EXPECT_TRUE(lastReport().startsWith(
        QStringLiteral("增加新联系人失败，原因：“姓名”最多 15 个字符，这个值有 20 个")));
    card.Values[name] = longName + QStringLiteral("!");
    EXPECT_FALSE(dm.ModifyFriend(&page.persons, 0, 1));
    EXPECT_TRUE(lastReport().startsWith(
        QStringLiteral("修改失败，原因：“姓名”最多 15 个字符，这个值有 21 个")));
    // Still one row with the 20 characters: the refused change left the stored text alone.
    EXPECT_EQ(sideQuery(QStringLiteral("SELECT 联系人ID || 姓名 FROM 通讯录表")),
              QStringList{QStringLiteral("1") + longName});
}

TEST_F(ContactsTest, modifyWritesTheRowAndItsCategory)
{
    addFields();
    addNamed(QStringLiteral("张三"));
    addNamed(QStringLiteral("李四"));
    Page page = browse(1);
    // Newest first, so slot 0 is the second contact added. The other arguments of ModifyFriend are
    // the slot, not the contact id, and the category to store.
    TPerson& li = page.persons[0];
    ASSERT_EQ(li.FriendId, 2);
    li.Values[li.FieldNames.indexOf(QStringLiteral("年龄"))] = QStringLiteral("33");
    ASSERT_TRUE(dm.ModifyFriend(&page.persons, 0, 2));
    EXPECT_EQ(shown(2, QStringLiteral("年龄")), QStringLiteral("33"));
    EXPECT_EQ(shown(2, QStringLiteral("姓名")), QStringLiteral("李四"));
    EXPECT_EQ(browse(1, 0, 2).ids, (QList<int>{2, -1, -1, -1, -1}));
    // The other contact must not be touched: its age is still empty.
    EXPECT_EQ(shown(1, QStringLiteral("年龄")), QString());
    // The page has slots 0 to 4. A slot past the end and a null list are both refused with false.
    EXPECT_FALSE(dm.ModifyFriend(&page.persons, 5, 2));
    EXPECT_FALSE(dm.ModifyFriend(nullptr, 0, 2));
}

TEST_F(ContactsTest, contactDeletedMeanwhileComesBackUnderNewId)
{
    addFields();
    addNamed(QStringLiteral("张三"));
    addNamed(QStringLiteral("李四"));
    Page page = browse(1);
    // Deleted while the card is still loaded, so the save finds no row with id 2.
    sideQuery(QStringLiteral("DELETE FROM 通讯录表 WHERE 联系人ID = 2"));
    page.persons[0].Values[0] = QStringLiteral("李四改");
    ASSERT_TRUE(dm.ModifyFriend(&page.persons, 0, 1));
    // The card is saved as a new contact. The highest id left was 1, so getting 3 shows that the
    // id of the deleted contact is not given out again.
    EXPECT_EQ(sideQuery(QStringLiteral("SELECT 联系人ID || 姓名 FROM 通讯录表 ORDER BY 联系人ID")),
              (QStringList{QStringLiteral("1张三"), QStringLiteral("3李四改")}));
    EXPECT_TRUE(reports.empty());
}

TEST_F(ContactsTest, deleteRemovesOnlyThatContact)
{
    addFields();
    addNamed(QStringLiteral("张三"));
    addNamed(QStringLiteral("李四"));
    EXPECT_TRUE(dm.DeleteFriend(1));
    // Deleting a contact that does not exist counts as done: the result is true and nothing is
    // reported.
    EXPECT_TRUE(dm.DeleteFriend(99));
    EXPECT_EQ(browse(1).ids, (QList<int>{2, -1, -1, -1, -1}));
    EXPECT_TRUE(reports.empty());
}

TEST_F(ContactsTest, contactOperationsFailInTheirOwnWays)
{
    addFields();
    addNamed(QStringLiteral("张三"));
    // Loaded before the table is dropped, so that there is a card to save afterwards.
    Page page = browse(1);
    sideQuery(QStringLiteral("DROP TABLE 通讯录表"));
    // With the table gone, adding and changing throw and report nothing, unlike a value that does
    // not convert, which returns false with a report. Deleting returns false and reports, and a
    // page load throws with its fixed message.
    EXPECT_THROW(dm.AddFriend(page.persons[0], 1), StoreError);
    EXPECT_THROW(dm.ModifyFriend(&page.persons, 0, 1), StoreError);
    EXPECT_TRUE(reports.empty());
    EXPECT_FALSE(dm.DeleteFriend(1));
    EXPECT_TRUE(lastReport().startsWith(QStringLiteral("删除联系人失败，原因：")));
    try {
        browse(1);
        ADD_FAILURE() << "the load must fail";
    } catch (const StoreError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("获取记录操作失败！"));
    }
}

TEST_F(ContactsTest, aCardLoadedAndSavedUnchangedKeepsItsValuesAndCategory)
{
    addFields();
    // Written by SQL in forms the program does not show itself: spaces around the name, an age
    // with zeros in front, and a year below 1000.
    sideQuery(QStringLiteral("INSERT INTO 通讯录表 (类别ID, 姓名, 年龄, 已婚, 生日, 备注) "
                             "VALUES (2, ' 前后 ', '007', 1, '0999-01-01', '行一\n行二')"));
    sideQuery(
        QStringLiteral("INSERT INTO 通讯录表 (类别ID, 生日) VALUES (1, '0999/12/31 0:00:01')"));
    Page before = browse(1);
    ASSERT_EQ(before.ids, (QList<int>{2, 1, -1, -1, -1}));
    // The year keeps its four digits while month and day lose their zeros, so the text on the card
    // still names the year 0999 when it is saved.
    EXPECT_EQ(
        before.persons[1].Values[before.persons[1].FieldNames.indexOf(QStringLiteral("生日"))],
        QStringLiteral("0999/1/1"));
    EXPECT_EQ(before.persons[1].FriendTypeId, 2);
    for (int slot = 0; slot < 2; ++slot)
        ASSERT_TRUE(dm.ModifyFriend(&before.persons, slot, before.persons[slot].FriendTypeId))
            << lastReport().toStdString();
    const Page after = browse(1);
    // Compares the values as the page shows them; the form in which they are stored is not
    // checked.
    for (int slot = 0; slot < 2; ++slot)
        EXPECT_EQ(after.persons[slot].Values, before.persons[slot].Values);
    EXPECT_EQ(sideQuery(QStringLiteral("SELECT 类别ID FROM 通讯录表 ORDER BY 联系人ID")),
              (QStringList{QStringLiteral("2"), QStringLiteral("1")}));
}

TEST_F(ContactsTest, searchTextsLongerThanTheEnginesPatternAreNamedBeforeSearching)
{
    addFields();
    addNamed(QStringLiteral("张三"));
    // The longest text allowed, 49998 characters of one byte each. The search must run and merely
    // find nobody.
    const QString longest(50000 - 2, QLatin1Char('x'));
    EXPECT_TRUE(dm.searchTextProblem(longest).isEmpty());
    EXPECT_FALSE(search({{QString(), QStringLiteral("姓名"), longest}}).found);
    // The limit counts bytes, not characters: 16667 × 3 = 50001 is too long, while one character
    // fewer would make exactly 49998 and fit.
    const QString tooLong(16667, QChar(u'张')); // three bytes each
    // The message must name both the length of this text and the longest one allowed. Searching
    // without asking first throws.
    const QString problem = dm.searchTextProblem(tooLong);
    EXPECT_TRUE(problem.contains(QStringLiteral("50001")) &&
                problem.contains(QStringLiteral("49998")))
        << problem.toStdString();
    EXPECT_THROW(search({{QString(), QStringLiteral("姓名"), tooLong}}), StoreError);
}
