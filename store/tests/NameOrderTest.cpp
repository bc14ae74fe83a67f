#include "FieldTypes.h"
#include "SortKey.h"
#include "StoreFixture.h"

#include <algorithm>

namespace {

const QString kBasic = QStringLiteral("基本");
const QString kName = QStringLiteral("姓名");
const QString kCompany = QStringLiteral("单位");

// The names as the index and the sort key file them, in the order a reader expects.
TEST(NameSortKey, filesChineseAndLatinNamesInOneRun)
{
    const QStringList expected = {
        QStringLiteral("阿明"),     QStringLiteral("alice"),    QStringLiteral("Bob"),
        QStringLiteral("  Carol "), QStringLiteral("Ｄａｖｅ"), QStringLiteral("Émile"),
        QStringLiteral("李"),       QStringLiteral("李四"),     QStringLiteral("林"),
        QStringLiteral("仇英"),     QStringLiteral("单雄信"),   QStringLiteral("王小明"),
        QStringLiteral("解缙"),     QStringLiteral("曾国藩"),   QStringLiteral("张三"),
        QStringLiteral("123"),      QStringLiteral("<b>"),      QStringLiteral("☺"),
    };
    QStringList sorted = expected;
    std::reverse(sorted.begin(), sorted.end());
    std::sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) {
        return store::nameSortKey(a) < store::nameSortKey(b);
    });
    EXPECT_EQ(sorted, expected);

    const QList<std::pair<QString, QChar>> letters = {
        {QStringLiteral("曾国藩"), u'Z'},   {QStringLiteral("单雄信"), u'S'},
        {QStringLiteral("解缙"), u'X'},     {QStringLiteral("仇英"), u'Q'},
        {QStringLiteral("阿明"), u'A'},     {QStringLiteral("bob"), u'B'},
        {QStringLiteral("Ｄａｖｅ"), u'D'}, {QStringLiteral(" 张三"), u'Z'},
        {QStringLiteral("123"), u'#'},      {QString(), u'#'},
        {QStringLiteral("𠀀"), u'H'},       {QStringLiteral("\"引号\""), u'#'},
        {QString(5000, u'长'), u'C'},
    };
    for (const auto& [name, letter] : letters)
        EXPECT_EQ(store::indexLetter(store::nameSortKey(name)), letter)
            << name.left(20).toStdString();
    // 单 leads as a surname only: inside a name it keeps its usual reading.
    EXPECT_LT(store::nameSortKey(QStringLiteral("王简单")),
              store::nameSortKey(QStringLiteral("王简s")));
}

class NameOrderTest : public StoreFixture
{
protected:
    NameOrderTest()
    {
        dm.AddMsgType(kBasic);
        dm.AddFriendType(QStringLiteral("家人"));
        dm.AddFriendType(QStringLiteral("同事"));
        EXPECT_TRUE(dm.AddField(kName, kBasic, FieldType::WideString, 20));
        EXPECT_TRUE(dm.AddField(kCompany, kBasic, FieldType::WideString, 20));
    }

    void add(const QString& name, const QString& company = QString(), int friendTypeId = 1)
    {
        TPerson person;
        person.FieldNames = {kName, kCompany};
        person.Values = {name, company};
        ASSERT_TRUE(dm.AddFriend(person, friendTypeId));
    }

    // The first field of every contact on one page, in the page's order.
    QStringList page(int& current, BrowseOrder order = BrowseOrder::Name, int friendTypeId = 0,
                     const QList<TSearchTerm>& condition = {})
    {
        std::vector<TPerson> persons(5);
        int count = 0;
        if (condition.isEmpty())
            dm.GetFriendPage(&persons, 0, friendTypeId, current, 5, count, order);
        else
            dm.SearchFriendPage(&persons, condition, 0, friendTypeId, current, 5, count,
                                PinyinSearch::On, order);
        QStringList names;
        for (const TPerson& person : persons)
            if (!person.Values.isEmpty())
                names << person.Values.first();
        pages = count;
        return names;
    }

    // Every page from the first, turned one at a time as 下一页 does.
    QStringList forwards(BrowseOrder order = BrowseOrder::Name, int friendTypeId = 0,
                         const QList<TSearchTerm>& condition = {})
    {
        QStringList all;
        for (int n = 1;; ++n) {
            int current = n;
            const QStringList names = page(current, order, friendTypeId, condition);
            if (current != n || names.isEmpty())
                break;
            all << names;
        }
        return all;
    }

    int pages = 0;
};

const QStringList kFive = {QStringLiteral("李四"), QStringLiteral("张三"), QStringLiteral("阿明"),
                           QStringLiteral("Bob"), QStringLiteral("王小明")};

TEST_F(NameOrderTest, pagesInEachOrder)
{
    for (const QString& name : kFive)
        add(name);
    add(QStringLiteral("曾国藩"));
    add(QStringLiteral("alice"));
    const QStringList byName = {QStringLiteral("阿明"),   QStringLiteral("alice"),
                                QStringLiteral("Bob"),    QStringLiteral("李四"),
                                QStringLiteral("王小明"), QStringLiteral("曾国藩"),
                                QStringLiteral("张三")};
    EXPECT_EQ(forwards(), byName);
    // As entered, page 1 holds the oldest five, newest first on the page.
    EXPECT_EQ(forwards(BrowseOrder::Entry),
              (QStringList{QStringLiteral("王小明"), QStringLiteral("Bob"), QStringLiteral("阿明"),
                           QStringLiteral("张三"), QStringLiteral("李四"), QStringLiteral("alice"),
                           QStringLiteral("曾国藩")}));
    EXPECT_EQ(forwards(BrowseOrder::NewestFirst),
              (QStringList{QStringLiteral("alice"), QStringLiteral("曾国藩"),
                           QStringLiteral("王小明"), QStringLiteral("Bob"), QStringLiteral("阿明"),
                           QStringLiteral("张三"), QStringLiteral("李四")}));
    // Search results follow the order too.
    EXPECT_EQ(forwards(BrowseOrder::Name, 0, {{QString(), kName, QStringLiteral("z")}}),
              (QStringList{QStringLiteral("曾国藩"), QStringLiteral("张三")}));
}

// Turning pages reads on from the page shown; jumping counts. Both must give the same pages,
// forwards, backwards, within a category, and after the book changed under the page.
TEST_F(NameOrderTest, turningAndJumpingAgree)
{
    QStringList names;
    for (int i = 0; i < 23; ++i) {
        // Names that read alike (李四, 李寺) and a name twice test the tie breaks.
        names << (i % 3 == 0   ? QStringLiteral("李四")
                  : i % 3 == 1 ? QStringLiteral("李寺")
                               : QStringLiteral("Li%1").arg(i));
        add(names.back(), {}, 1 + i % 2);
    }
    QStringList jumped;
    for (int n = 1; n <= 5; ++n) {
        int current = n;
        std::vector<TPerson> persons(5);
        int count = 0;
        // A fresh store has no page to read on from.
        TDM other(database.path());
        other.open();
        other.GetFriendPage(&persons, 0, 0, current, 5, count, BrowseOrder::Name);
        for (const TPerson& person : persons)
            if (!person.Values.isEmpty())
                jumped << person.Values.first();
    }
    const QStringList turned = forwards();
    EXPECT_EQ(turned, jumped);
    EXPECT_EQ(turned.size(), 23);
    QStringList backwards;
    for (int n = 5; n >= 1; --n) {
        int current = n;
        backwards = page(current) + backwards;
    }
    EXPECT_EQ(backwards, turned);
    QStringList inCategory = forwards(BrowseOrder::Name, 2);
    EXPECT_EQ(inCategory.size(), 11);

    int current = 2;
    const QStringList second = page(current);
    add(QStringLiteral("阿")); // now first: every page moves on by one
    current = 3;
    EXPECT_EQ(page(current).first(), second.last());
}

TEST_F(NameOrderTest, keysFollowTheFirstFieldAndEveryWrite)
{
    // By 姓名 李四 leads, by 单位 张三: the keys show which field they were made from.
    add(QStringLiteral("张三"), QStringLiteral("Apple"));
    add(QStringLiteral("李四"), QStringLiteral("Bank"));
    int current = 1;
    EXPECT_EQ(page(current), (QStringList{QStringLiteral("李四"), QStringLiteral("张三")}));

    dm.SaveFieldOrder({kCompany, kName});
    current = 1;
    EXPECT_EQ(page(current), (QStringList{QStringLiteral("Apple"), QStringLiteral("Bank")}));

    ASSERT_TRUE(
        dm.ModifyField(kCompany, QStringLiteral("公司"), kBasic, FieldType::WideString, 20));
    current = 1;
    EXPECT_EQ(page(current), (QStringList{QStringLiteral("Apple"), QStringLiteral("Bank")}));

    ASSERT_TRUE(dm.DeleteField(QStringLiteral("公司")));
    current = 1;
    EXPECT_EQ(page(current), (QStringList{QStringLiteral("李四"), QStringLiteral("张三")}));

    // An edit moves the contact; a deleted one leaves no key behind.
    std::vector<TPerson> persons(5);
    int count = 0;
    current = 1;
    dm.GetFriendPage(&persons, 0, 0, current, 5, count, BrowseOrder::Name);
    persons[0].Values = {QStringLiteral("赵六")};
    ASSERT_TRUE(dm.ModifyFriend(&persons, 0, 1));
    current = 1;
    EXPECT_EQ(page(current), (QStringList{QStringLiteral("张三"), QStringLiteral("赵六")}));
    ASSERT_TRUE(dm.DeleteFriend(persons[0].FriendId));
    EXPECT_EQ(sideQuery(QStringLiteral("SELECT count(*) FROM 排序表")), QStringList{"1"});
}

TEST_F(NameOrderTest, letterShowsThePageOfItsFirstName)
{
    for (const QString& name : kFive)
        add(name);
    for (int i = 0; i < 6; ++i)
        add(QStringLiteral("钱%1").arg(i));
    add(QStringLiteral("曾国藩"));
    add(QStringLiteral("007"));
    // 阿明 Bob 李四 钱0 钱1 | 钱2 … 钱5 王小明 | 曾国藩 张三 007
    const QList<std::pair<QChar, int>> cases = {{u'A', 1}, {u'L', 1}, {u'Q', 1}, {u'W', 2},
                                                {u'X', 3}, {u'Z', 3}, {u'#', 3}, {u'C', 1}};
    for (const auto& [letter, expected] : cases)
        EXPECT_EQ(dm.PageOfLetter(letter, {}, 0, 5), expected) << QString(letter).toStdString();
    EXPECT_EQ(dm.PageOfLetter(u'Z', {}, 2, 5), 0); // nobody in 同事
    EXPECT_EQ(
        dm.PageOfLetter(u'Z', {{QString(), kName, QStringLiteral("zeng")}}, 0, 5, PinyinSearch::On),
        1);
}

TEST_F(NameOrderTest, aBookWithoutKeysGetsThemAtOpen)
{
    add(QStringLiteral("张三"));
    add(QStringLiteral("阿明"));
    older_book::dropSideTables(database.path(), {QStringLiteral("排序表")});
    older_book::Reopened reopened(database.path());
    std::vector<TPerson> persons(5);
    int current = 1;
    int count = 0;
    ASSERT_TRUE(reopened.dm.GetFriendPage(&persons, 0, 0, current, 5, count, BrowseOrder::Name));
    EXPECT_EQ(persons[0].Values.value(0), QStringLiteral("阿明"));
    EXPECT_EQ(persons[1].Values.value(0), QStringLiteral("张三"));
}

} // namespace
