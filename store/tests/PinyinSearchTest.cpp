#include "FieldTypes.h"
#include "StoreError.h"
#include "StoreFixture.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

namespace {

const QString kBasic = QStringLiteral("基本");
const QString kName = QStringLiteral("姓名");
const QString kCity = QStringLiteral("城市");
const QString kNote = QStringLiteral("备注");

struct Found
{
    QStringList names; // the first field of every contact found, over all pages, sorted
    int pageCount = 0;
};

class PinyinSearchTest : public StoreFixture
{
protected:
    PinyinSearchTest()
    {
        dm.AddMsgType(kBasic);
        dm.AddMsgType(QStringLiteral("其它"));
        dm.AddFriendType(QStringLiteral("家人"));
        dm.AddFriendType(QStringLiteral("同事"));
        EXPECT_TRUE(dm.AddField(kName, kBasic, FieldType::WideString, 20));
        EXPECT_TRUE(dm.AddField(kCity, kBasic, FieldType::WideString, 20));
        EXPECT_TRUE(dm.AddField(kNote, kBasic, FieldType::Memo, 0));
    }

    void add(const QString& name, const QString& city = QString(), int friendTypeId = 1)
    {
        TPerson person;
        person.FieldNames = {kName, kCity};
        person.Values = {name, city};
        ASSERT_TRUE(dm.AddFriend(person, friendTypeId));
    }

    // Pages through the whole result as the main page does, five contacts a page.
    Found search(const QList<TSearchTerm>& terms, int friendTypeId = 0,
                 PinyinSearch pinyin = PinyinSearch::On)
    {
        Found found;
        std::vector<TPerson> persons(5);
        for (int page = 1;; ++page) {
            int current = page;
            if (!dm.SearchFriendPage(&persons, terms, 0, friendTypeId, current, 5, found.pageCount,
                                     pinyin) ||
                current < page)
                break;
            for (const TPerson& person : persons)
                if (person.FriendId != -1)
                    found.names << person.Values.value(0);
        }
        std::sort(found.names.begin(), found.names.end());
        return found;
    }

    QStringList names(const QString& text, const QString& field = kName, int friendTypeId = 0)
    {
        return search({{QString(), field, text}}, friendTypeId).names;
    }

    int idOf(const QString& name)
    {
        return sideQuery(QStringLiteral("SELECT 联系人ID FROM 通讯录表 WHERE 姓名 = ?"), {name})
            .value(0)
            .toInt();
    }

    void modify(int friendId, const QString& name, int friendTypeId = 1)
    {
        std::vector<TPerson> persons(1);
        persons[0].FieldNames = {kName};
        persons[0].Values = {name};
        persons[0].FriendId = friendId;
        ASSERT_TRUE(dm.ModifyFriend(&persons, 0, friendTypeId));
    }
};

QStringList sorted(std::initializer_list<const char*> names)
{
    QStringList list;
    for (const char* name : names)
        list << QString::fromUtf8(name);
    std::sort(list.begin(), list.end());
    return list;
}

TEST_F(PinyinSearchTest, lettersFindChineseValuesByTheirPinyin)
{
    for (const char* name :
         {"张三", "张小明", "曾国藩", "单雄信", "区志伟", "重庆", "长安", "Zhang Wei", "Tom李雷",
          "吕布", "王五 13800", "西安", "银行", "\uFA59漪", "𠀀哥"})
        add(QString::fromUtf8(name));
    const struct
    {
        const char* text;
        std::initializer_list<const char*> expected;
    } cases[] = {
        // Initials of consecutive syllables.
        {"zs", {"张三"}},
        {"zxm", {"张小明"}},
        {"xm", {"张小明"}},
        // Full syllables joined or spaced, in any letter case.
        {"zhangsan", {"张三"}},
        {"Zhang San", {"张三"}},
        {"xiaoming", {"张小明"}},
        {"xi'an", {"西安"}},
        {"zhan gsan", {}},
        // Partial syllables; a match starts at the start of a syllable.
        {"zhangx", {"张小明"}},
        {"zhan", {"Zhang Wei", "张三", "张小明", "长安"}},
        {"an", {"Zhang Wei", "长安", "西安"}},
        {"sanzhang", {}},
        {"zhangsanx", {}},
        // Surnames read as names, and every reading of a polyphonic character.
        {"zgf", {"曾国藩"}},
        {"cengguofan", {"曾国藩"}},
        {"shanxiongxin", {"单雄信"}},
        {"dxx", {"单雄信"}},
        {"ou", {"区志伟"}},
        {"qzw", {"区志伟"}},
        {"chongqing", {"重庆"}},
        {"zq", {"重庆"}},
        {"yh", {"银行"}},
        {"yinxing", {"银行"}},
        {"lvbu", {"吕布"}},
        {"lubu", {"吕布"}},
        // A compatibility ideograph reads as the character it stands for: 繁 (U+FA59) is
        // also the surname Po.
        {"poyi", {"\uFA59漪"}},
        {"fy", {"\uFA59漪"}},
        // A character outside the basic plane reads whole.
        {"hege", {"𠀀哥"}},
        // Latin and Chinese in one value.
        {"lilei", {"Tom李雷"}},
        {"tomll", {"Tom李雷"}},
        {"ww", {"王五 13800"}},
        // A value of Latin letters only is found by its own letters, as before, never by initials.
        {"zw", {"区志伟"}},
        {"wei", {"Zhang Wei", "区志伟"}},
        // Digits, wildcards and Chinese text search as before.
        {"138", {"王五 13800"}},
        {"z%", {"Zhang Wei"}},
        {"zh_ng", {"Zhang Wei"}},
        {"张", {"张三", "张小明"}},
        {"'", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(names(QString::fromUtf8(c.text)), sorted(c.expected)) << c.text;

    EXPECT_EQ(names(QStringLiteral("zhangsan").repeated(200)), QStringList());
    const QList<TSearchTerm> zs = {{QString(), kName, QStringLiteral("zs")}};
    EXPECT_EQ(search(zs, 0, PinyinSearch::Off).names, QStringList());
    const QList<TSearchTerm> zhang = {{QString(), kName, QStringLiteral("zhang")}};
    EXPECT_EQ(search(zhang, 0, PinyinSearch::Off).names, QStringList{QStringLiteral("Zhang Wei")});
}

TEST_F(PinyinSearchTest, pinyinTermsPageCountAndJoinLikeOthers)
{
    // Odd numbers live in 北京, even ones in 上海; every third contact is a 同事.
    for (int i = 1; i <= 12; ++i)
        add(QStringLiteral("张三%1").arg(i),
            i % 2 ? QStringLiteral("北京") : QStringLiteral("上海"), i % 3 ? 1 : 2);
    const QList<TSearchTerm> zsInBeijing = {{QString(), kName, QStringLiteral("zs")},
                                            {QStringLiteral("AND"), kCity, QStringLiteral("bj")}};
    const Found all = search(zsInBeijing);
    EXPECT_EQ(all.names.size(), 6);
    EXPECT_EQ(all.pageCount, 2);
    EXPECT_EQ(search(zsInBeijing, 2).names,
              (QStringList{QStringLiteral("张三3"), QStringLiteral("张三9")}));

    const QList<TSearchTerm> shanghaiOrOne = {
        {QString(), kCity, QStringLiteral("sh")},
        {QStringLiteral("OR"), kName, QStringLiteral("张三1")}};
    const Found either = search(shanghaiOrOne);
    EXPECT_EQ(either.names,
              sorted({"张三1", "张三10", "张三11", "张三12", "张三2", "张三4", "张三6", "张三8"}));
    EXPECT_EQ(either.pageCount, 2);
}

TEST_F(PinyinSearchTest, editsAndMovesKeepTheReadingsOfTheValueWritten)
{
    add(QStringLiteral("张三"));
    const int id = idOf(QStringLiteral("张三"));
    modify(id, QStringLiteral("李四"), 2);
    EXPECT_EQ(names(QStringLiteral("zs")), QStringList());
    EXPECT_EQ(names(QStringLiteral("ls"), kName, 2), QStringList{QStringLiteral("李四")});
    EXPECT_EQ(names(QStringLiteral("ls"), kName, 1), QStringList());

    // Back to the first category with the same name: the readings stay.
    modify(id, QStringLiteral("李四"), 1);
    EXPECT_EQ(names(QStringLiteral("ls"), kName, 1), QStringList{QStringLiteral("李四")});

    ASSERT_TRUE(dm.MoveFieldToMsgType(kName, QStringLiteral("其它")));
    EXPECT_EQ(names(QStringLiteral("lisi")), QStringList{QStringLiteral("李四")});

    // Saved after another program deleted it, the contact comes back with its readings.
    sideQuery(QStringLiteral("DELETE FROM 通讯录表 WHERE 联系人ID = ?"), {id});
    modify(id, QStringLiteral("赵六"));
    EXPECT_EQ(names(QStringLiteral("zl")), QStringList{QStringLiteral("赵六")});
    const int readded = idOf(QStringLiteral("赵六"));
    ASSERT_NE(readded, id);

    modify(readded, QStringLiteral("Zhao Liu"));
    EXPECT_EQ(names(QStringLiteral("zl")), QStringList());
    EXPECT_EQ(sideQuery(QStringLiteral("SELECT count(*) FROM 拼音表")), QStringList{"0"});

    modify(readded, QStringLiteral("王五"));
    ASSERT_TRUE(dm.DeleteFriend(readded));
    EXPECT_EQ(sideQuery(QStringLiteral("SELECT count(*) FROM 拼音表")), QStringList{"0"});
}

TEST_F(PinyinSearchTest, fieldRetypeRenameAndDeletionCarryTheReadings)
{
    TPerson person;
    person.FieldNames = {kName, kNote};
    person.Values = {QStringLiteral("张三"), QStringLiteral("住在北京市海淀区中关村南大街")};
    ASSERT_TRUE(dm.AddFriend(person, 1));

    // Cut to one character under the same name: only 张 is left to find.
    ASSERT_TRUE(dm.ModifyField(kName, kName, kBasic, FieldType::WideString, 1));
    EXPECT_EQ(names(QStringLiteral("zs")), QStringList());
    EXPECT_EQ(names(QStringLiteral("zhang")), QStringList{QStringLiteral("张")});

    const QString renamed = QStringLiteral("名字");
    ASSERT_TRUE(dm.ModifyField(kName, renamed, kBasic, FieldType::Memo, 0));
    EXPECT_EQ(names(QStringLiteral("zhang"), renamed), QStringList{QStringLiteral("张")});
    EXPECT_THROW(names(QStringLiteral("zhang")), StoreError);

    // A retype that fails leaves the readings as they were.
    EXPECT_FALSE(dm.ModifyField(kNote, kNote, kBasic, FieldType::Integer, 0));
    EXPECT_EQ(names(QStringLiteral("bj"), kNote), QStringList{QStringLiteral("张")});
    EXPECT_EQ(names(QStringLiteral("zhongguancun"), kNote), QStringList{QStringLiteral("张")});

    // A field deleted and added again under its name starts without readings.
    ASSERT_TRUE(dm.DeleteField(renamed));
    ASSERT_TRUE(dm.AddField(renamed, kBasic, FieldType::WideString, 20));
    EXPECT_EQ(names(QStringLiteral("zhang"), renamed), QStringList());
}

TEST_F(PinyinSearchTest, anOlderDatabaseGetsItsReadingsAtFirstOpen)
{
    add(QStringLiteral("张三"), QStringLiteral("北京"));
    // A thousand more contacts make the fill take two steps; an id far beyond the others
    // must not make it take more.
    older_book::addContacts(database.path(), 1000, QStringLiteral("李四"), 1);
    sideQuery(QStringLiteral(
        "INSERT INTO 通讯录表 (联系人ID, 类别ID, 姓名) VALUES (1000000000, 1, '王五')"));
    older_book::dropSideTables(database.path(), {QStringLiteral("拼音表")});

    older_book::Reopened book(database.path());
    TDM& reopened = book.dm;
    const std::vector<std::pair<qint64, qint64>> expected = {{0, 2}, {1, 2}, {2, 2}};
    EXPECT_EQ(book.steps, expected);

    const auto found = [&](const QString& field, const QString& text) {
        std::vector<TPerson> persons(5);
        int page = 1;
        int pageCount = 0;
        reopened.SearchFriendPage(&persons, {{QString(), field, text}}, 0, 0, page, 5, pageCount,
                                  PinyinSearch::On);
        return std::make_pair(persons[0].Values.value(0), pageCount);
    };
    EXPECT_EQ(found(kName, QStringLiteral("ww")), std::make_pair(QStringLiteral("王五"), 1));
    EXPECT_EQ(found(kName, QStringLiteral("lisi")), std::make_pair(QStringLiteral("李四"), 200));
    EXPECT_EQ(found(kCity, QStringLiteral("bj")), std::make_pair(QStringLiteral("张三"), 1));

    // The next open finds the readings there.
    const older_book::Reopened again(database.path());
    EXPECT_TRUE(again.steps.empty());
}

// The child of the test below: opens the book given to it, which works out the readings, and
// stops for good once the first step of that is done, for its parent to kill it there.
TEST(PinyinFirstFillChild, opensTheBookAndStopsAfterTheFirstStep)
{
    const QString book = qEnvironmentVariable("QINGHE_FIRST_FILL_BOOK");
    if (book.isEmpty())
        GTEST_SKIP() << "run by firstFillKilledMidwayIsCompletedByTheNextOpen";
    TDM dm(book);
    dm.setOpenProgress([](qint64 done, qint64) {
        if (done == 1) {
            std::puts("first step done");
            std::fflush(stdout);
            std::this_thread::sleep_for(std::chrono::hours(1));
        }
    });
    dm.open();
}

TEST_F(PinyinSearchTest, firstFillKilledMidwayIsCompletedByTheNextOpen)
{
    // Three thousand contacts before pinyin search: a fill of three steps, the last contact
    // in the last one.
    older_book::addContacts(database.path(), 2999, QStringLiteral("李四"), 1);
    sideQuery(QStringLiteral("INSERT INTO 通讯录表 (类别ID, 姓名) VALUES (1, '王五')"));
    older_book::dropSideTables(database.path(), {QStringLiteral("拼音表")});

    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QINGHE_FIRST_FILL_BOOK"), database.path());
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=PinyinFirstFillChild.*")});
    QByteArray output;
    while (!output.contains("first step done") && child.waitForReadyRead(60000))
        output += child.readAllStandardOutput();
    ASSERT_TRUE(output.contains("first step done")) << output.toStdString();
    child.kill();
    ASSERT_TRUE(child.waitForFinished(60000));

    older_book::Reopened book(database.path());
    const std::vector<std::pair<qint64, qint64>> expected = {{0, 3}, {1, 3}, {2, 3}, {3, 3}};
    EXPECT_EQ(book.steps, expected);
    EXPECT_EQ(sideQuery(QStringLiteral("SELECT count(*) FROM 拼音表")), QStringList{"3000"});
    std::vector<TPerson> persons(5);
    int page = 1;
    int pageCount = 0;
    ASSERT_TRUE(book.dm.SearchFriendPage(&persons, {{QString(), kName, QStringLiteral("ww")}}, 0, 0,
                                         page, 5, pageCount, PinyinSearch::On));
    EXPECT_EQ(persons[0].Values.value(0), QStringLiteral("王五"));
}

} // namespace
