/*
 * Exercises adding, retyping, moving, ordering and deleting the user's own contact fields in an
 * SQLite database. A field lives in two places, a column of 通讯录表 and a row of 资料分类对照表 that holds
 * its category and display position, and the tests check that both stay in step. Changes go
 * through dm, while the fixture's helpers look at the tables directly with sideQuery. Failures
 * show up as a plain false, as false with an entry in reports, or as a thrown StoreError, and the
 * tests pin which one applies. Where a failed change must leave no trace, storeDump is compared
 * before and after.
 */
#include "DbAccess.h"
#include "FieldTypes.h"
#include "StoreDump.h"
#include "StoreError.h"
#include "StoreFixture.h"

#include <algorithm>
#include <functional>

namespace {

const QString kBasic = QStringLiteral("基本");
const QString kWork = QStringLiteral("工作");

class FieldsTest : public StoreFixture
{
protected:
    // Both categories must exist before a test body runs, because adding, modifying or moving a
    // field into an unknown category is refused.
    FieldsTest()
    {
        dm.AddMsgType(kBasic);
        dm.AddMsgType(kWork);
    }

    // Starts from a new list on each call, since GetFieldList appends to the one it is given.
    QStringList fields()
    {
        QStringList list;
        dm.GetFieldList(&list);
        return list;
    }

    // Asks SQLite for the real columns, leaving out the two that belong to the store itself and
    // have no catalogue row.
    QStringList userColumns()
    {
        return sideQuery(QStringLiteral("SELECT name FROM pragma_table_info('通讯录表') "
                                        "WHERE name NOT IN ('联系人ID', '类别ID')"));
    }

    // One catalogue row per user column, and no temporary column left behind.
    void expectConsistent()
    {
        // The catalogue comes in display order and the columns in table order, which differ once
        // fields are reordered. Sorting keeps duplicates, so a doubled catalogue row still shows.
        QStringList catalogue = fields();
        QStringList columns = userColumns();
        catalogue.sort();
        columns.sort();
        EXPECT_EQ(catalogue, columns);
        EXPECT_FALSE(columns.contains(QStringLiteral("tem9_23_57")));
    }

    // Writes straight into the table, past the store's own handling, so a test can plant text such
    // as "abc" or " 42". The value is bound, and an empty QVariant becomes NULL; a column name
    // cannot be bound and is quoted into the statement instead.
    void insertValue(const QString& column, const QVariant& value)
    {
        sideQuery(QStringLiteral("INSERT INTO 通讯录表 (类别ID, %1) VALUES (0, ?)")
                      .arg(store::quoteIdentifier(column)),
                  {value});
    }

    // Ordered by contact ID, so lists read before and after a retype can be compared row by row.
    QStringList columnValues(const QString& column)
    {
        return sideQuery(QStringLiteral("SELECT %1 FROM 通讯录表 ORDER BY 联系人ID")
                             .arg(store::quoteIdentifier(column)));
    }

    // Gives an empty string for a field without a catalogue row, which cannot be mistaken for
    // position "0".
    QString position(const QString& field)
    {
        return sideQuery(QStringLiteral("SELECT 显示次序 FROM 资料分类对照表 WHERE 字段名 = ?"),
                         {field})
            .value(0);
    }

    QStringList categoryFields(const QString& category)
    {
        QStringList list;
        dm.GetMsgTypeFieldList(&list, category);
        return list;
    }

    // Empty when nothing was reported, so it can be used in the message of a check that expects no
    // reports.
    QString lastReport() const { return reports.empty() ? QString() : reports.back().text; }
};

} // namespace

TEST_F(FieldsTest, addedFieldsAreListedInDisplayOrderAndByCategory)
{
    ASSERT_TRUE(dm.AddField(QStringLiteral("姓名"), kBasic, FieldType::WideString, 15));
    EXPECT_EQ(position(QStringLiteral("姓名")), QStringLiteral("0"));
    ASSERT_TRUE(dm.AddField(QStringLiteral("单位"), kWork, FieldType::WideString, 30));
    ASSERT_TRUE(dm.AddField(QStringLiteral("电话"), kBasic, FieldType::Integer, 0));
    // Positions count across categories: 姓名 took 0 and 单位, in the other category, took 1, so 电话
    // gets 2 although it is only the second field of its own category.
    EXPECT_EQ(position(QStringLiteral("电话")), QStringLiteral("2"));

    // The entry already in the list must survive, because GetFieldList adds to the list and does
    // not clear it.
    QStringList list = {QStringLiteral("已有")};
    dm.GetFieldList(&list);
    EXPECT_EQ(list, (QStringList{QStringLiteral("已有"), QStringLiteral("姓名"),
                                 QStringLiteral("单位"), QStringLiteral("电话")}));
    EXPECT_EQ(categoryFields(kBasic),
              (QStringList{QStringLiteral("姓名"), QStringLiteral("电话")}));
    // A category without fields, an unknown one and an empty name all read as an empty list,
    // without an error.
    dm.AddMsgType(QStringLiteral("空"));
    EXPECT_TRUE(categoryFields(QStringLiteral("空")).isEmpty());
    EXPECT_TRUE(categoryFields(QStringLiteral("没有")).isEmpty());
    EXPECT_TRUE(categoryFields(QString()).isEmpty());
    // A null list is accepted without a report.
    dm.GetMsgTypeFieldList(nullptr, kBasic);
    dm.GetFieldList(nullptr);
    EXPECT_TRUE(reports.empty());
    expectConsistent();
}

TEST_F(FieldsTest, fieldDefinitionsReadBackAsTypeCodeAndSize)
{
    // The size given and the size read back are kept apart because only the text type here keeps
    // one: the Integer field is created with 7 and reads back 0.
    struct Case
    {
        QString name;
        int code;
        int size;
        int sizeBack;
    };
    const QList<Case> cases = {{QStringLiteral("文本"), FieldType::WideString, 20, 20},
                               {QStringLiteral("数字"), FieldType::Integer, 7, 0},
                               {QStringLiteral("备注"), FieldType::Memo, 0, 0},
                               {QStringLiteral("是否"), FieldType::Boolean, 0, 0},
                               {QStringLiteral("日期"), FieldType::DateTime, 0, 0}};
    for (const Case& c : cases) {
        ASSERT_TRUE(dm.AddField(c.name, kBasic, c.code, c.size));
        // Starts at -1 so that a size left unset cannot pass for the expected 0.
        int size = -1;
        EXPECT_EQ(dm.GetFieldDef(c.name, size), c.code) << c.name.toStdString();
        EXPECT_EQ(size, c.sizeBack) << c.name.toStdString();
    }
    // A text column of another declared type reads as code 1.
    sideQuery(QStringLiteral("ALTER TABLE 通讯录表 ADD COLUMN 旧文本 TEXT"));
    int size = -1;
    EXPECT_EQ(dm.GetFieldDef(QStringLiteral("旧文本"), size), FieldType::String);
    // Asking for a missing column throws, whereas the methods that change fields return false.
    EXPECT_THROW(dm.GetFieldDef(QStringLiteral("没有"), size), StoreError);
}

TEST_F(FieldsTest, unknownCategoryChangesNothingSilently)
{
    ASSERT_TRUE(dm.AddField(QStringLiteral("姓名"), kBasic, FieldType::WideString, 15));
    const QStringList before = storeDump(database.path());
    EXPECT_FALSE(dm.AddField(QStringLiteral("新"), QStringLiteral("没有"), FieldType::Integer, 0));
    // The new name and the type are both acceptable, which leaves the category as the only ground
    // for refusal.
    EXPECT_FALSE(dm.ModifyField(QStringLiteral("姓名"), QStringLiteral("名"),
                                QStringLiteral("没有"), FieldType::Integer, 0));
    EXPECT_FALSE(dm.MoveFieldToMsgType(QStringLiteral("姓名"), QStringLiteral("没有")));
    // Here false is the only sign of failure; an unknown category puts nothing into reports.
    EXPECT_TRUE(reports.empty());
    EXPECT_EQ(storeDump(database.path()), before);
}

TEST_F(FieldsTest, badDefinitionsAreReportedAndChangeNothing)
{
    ASSERT_TRUE(dm.AddField(QStringLiteral("姓名"), kBasic, FieldType::WideString, 15));
    // A stored value makes the dump show damage to contact data as well as to the table layout.
    insertValue(QStringLiteral("姓名"), QStringLiteral("张三"));
    const QStringList before = storeDump(database.path());
    struct Case
    {
        QString name;
        int code;
        int size;
    };
    // The name is the existing field's, so only the type or size can be at fault.
    // FieldType::String can be read back from an older column but not asked for, and a text size
    // of 0 or 256 is already out of bounds.
    const QList<Case> badKinds = {{QStringLiteral("姓名"), 7, 15},
                                  {QStringLiteral("姓名"), FieldType::String, 15},
                                  {QStringLiteral("姓名"), FieldType::WideString, 0},
                                  {QStringLiteral("姓名"), FieldType::WideString, 256},
                                  {QStringLiteral("姓名"), FieldType::WideString, 100000}};
    // Names are refused when empty, when blanks stand at either end (U+3000 included), when they
    // hold control characters such as U+0085, or when a lone surrogate makes them impossible to
    // encode as UTF-8. The store's own columns and the temporary column are reserved whatever the
    // case of their letters, as SQLite ignores ASCII case in column names.
    const QList<Case> badNames = {{QString(), FieldType::WideString, 15},
                                  {QStringLiteral("a\nb"), FieldType::WideString, 15},
                                  {QStringLiteral("类别ID"), FieldType::WideString, 15},
                                  {QStringLiteral("联系人id"), FieldType::WideString, 15},
                                  {QStringLiteral(" 前"), FieldType::WideString, 15},
                                  {QStringLiteral("后\u3000"), FieldType::WideString, 15},
                                  {QStringLiteral("a\u0085b"), FieldType::WideString, 15},
                                  {QStringLiteral("a") + QChar(0xD800), FieldType::WideString, 15},
                                  {QStringLiteral("tem9_23_57"), FieldType::WideString, 15},
                                  {QStringLiteral("TEM9_23_57"), FieldType::WideString, 15}};
    // A failed ASSERT_EQ leaves only this lambda, which protects the access to reports[0] while
    // the calling loop goes on. Clearing at the end lets the next call expect exactly one report
    // again.
    const auto expectOneReport = [&](const QString& prefix) {
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].caption, QStringLiteral("操作失败"));
        EXPECT_TRUE(reports[0].text.startsWith(prefix)) << reports[0].text.toStdString();
        // The text must go on after the prefix, so a report without a reason fails.
        EXPECT_GT(reports[0].text.size(), prefix.size());
        reports.clear();
    };
    for (const Case& c : badKinds + badNames) {
        SCOPED_TRACE(c.name.toStdString() + " " + std::to_string(c.code) + " " +
                     std::to_string(c.size));
        // A new field under the bad definition, and the existing field changed to it.
        EXPECT_FALSE(dm.AddField(c.name == QStringLiteral("姓名") ? QStringLiteral("新") : c.name,
                                 kBasic, c.code, c.size));
        expectOneReport(QStringLiteral("增加新字段失败，原因："));
        EXPECT_FALSE(dm.ModifyField(QStringLiteral("姓名"), c.name, kBasic, c.code, c.size));
        expectOneReport(QStringLiteral("更新字段失败，原因："));
        EXPECT_EQ(storeDump(database.path()), before);
    }
    // The definition is valid this time; the name is taken.
    EXPECT_FALSE(dm.AddField(QStringLiteral("姓名"), kBasic, FieldType::Integer, 0));
    expectOneReport(QStringLiteral("增加新字段失败，原因："));
    // 类别ID is a real column but not a field of the user's, so it must be refused just like a name
    // that does not exist.
    EXPECT_FALSE(dm.DeleteField(QStringLiteral("类别ID")));
    expectOneReport(QStringLiteral("删除字段失败，原因："));
    EXPECT_FALSE(dm.DeleteField(QStringLiteral("没有")));
    expectOneReport(QStringLiteral("删除字段失败，原因："));
    EXPECT_EQ(storeDump(database.path()), before);
}

TEST_F(FieldsTest, awkwardNamesLiveThroughEveryChange)
{
    // Each name strains a different spot: quotes and brackets in identifiers, an SQL keyword, an
    // apostrophe, a character outside the basic plane, the %1 and %2 that QString::arg would
    // replace, and sheer length.
    const QStringList names = {QStringLiteral("say \"hi\""), QStringLiteral("a]b[c"),
                               QStringLiteral("first name"), QStringLiteral("select"),
                               QStringLiteral("O'Brien"),    QStringLiteral("表情😀"),
                               QStringLiteral("50%1 折%2"),  QString(300, QLatin1Char('n'))};
    for (const QString& name : names) {
        SCOPED_TRACE(name.left(20).toStdString());
        // Numbered by the name's place in the list, 值0, 值1 and so on, so a value left over from an
        // earlier round cannot match.
        const QString value = QStringLiteral("值%1").arg(names.indexOf(name));
        ASSERT_TRUE(dm.AddField(name, kBasic, FieldType::WideString, 10));
        EXPECT_TRUE(fields().contains(name));
        TPerson contact;
        contact.FieldNames = {name};
        contact.Values = {value};
        ASSERT_TRUE(dm.AddFriend(contact, 0));

        std::vector<TPerson> persons(5);
        int page = 1;
        int pages = 0;
        const QList<TSearchTerm> search = {{QString(), name, QStringLiteral("值")}};
        ASSERT_TRUE(dm.SearchFriendPage(&persons, search, 0, 0, page, 5, pages));
        // The table is emptied after each round, so the only contact must come first. If the field
        // is missing, indexOf gives -1 and value() returns an empty string, which fails the
        // comparison without reading out of range.
        EXPECT_EQ(persons[0].Values.value(persons[0].FieldNames.indexOf(name)), value);

        const QString renamed = name + QStringLiteral("2");
        // Retyping under the same name and retyping with a rename are tried in turn, because the
        // awkward name has to survive as both the old and the new name.
        ASSERT_TRUE(dm.ModifyField(name, name, kWork, FieldType::Memo, 0));
        int size = -1;
        EXPECT_EQ(dm.GetFieldDef(name, size), FieldType::Memo);
        ASSERT_TRUE(dm.ModifyField(name, renamed, kWork, FieldType::WideString, 20));
        EXPECT_EQ(categoryFields(kWork), QStringList{renamed});
        ASSERT_TRUE(dm.DeleteField(renamed));
        EXPECT_TRUE(fields().isEmpty());
        expectConsistent();
        // Deleting the field drops its column but leaves the contact rows, which would turn up in
        // the next round's search.
        sideQuery(QStringLiteral("DELETE FROM 通讯录表"));
    }
    EXPECT_TRUE(reports.empty()) << lastReport().toStdString();
}

TEST_F(FieldsTest, fieldsOfAnOlderDatabaseKeepWorkingUnderNamesNoLongerTaken)
{
    const QStringList oldNames = {QStringLiteral(" 旧 "), QStringLiteral("tem9_23_57")};
    for (const QString& name : oldNames) {
        SCOPED_TRACE(name.toStdString());
        // Column and catalogue row are planted by hand, since AddField refuses both of these
        // names. The two belong together: expectConsistent later counts one against the other.
        sideQuery(QStringLiteral("ALTER TABLE 通讯录表 ADD COLUMN %1 VARCHAR(15) NULL")
                      .arg(store::quoteIdentifier(name)));
        sideQuery(QStringLiteral(
                      "INSERT INTO 资料分类对照表 (字段名, 分类ID, 显示次序) VALUES (?, 1, 0)"),
                  {name});
        insertValue(name, QStringLiteral("值"));
        // Retyped under its own name (the temporary column's own name collides, as ever)...
        if (name != QStringLiteral("tem9_23_57"))
            ASSERT_TRUE(dm.ModifyField(name, name, kBasic, FieldType::Memo, 0));
        // ...renamed away, but not given the old name again.
        ASSERT_TRUE(dm.ModifyField(name, QStringLiteral("新"), kWork, FieldType::WideString, 20));
        EXPECT_EQ(columnValues(QStringLiteral("新")), QStringList{QStringLiteral("值")});
        // The old name was tolerated only while the field still had it; once given up, it falls
        // under the rules for new names.
        EXPECT_FALSE(dm.ModifyField(QStringLiteral("新"), name, kWork, FieldType::WideString, 20));
        ASSERT_TRUE(dm.DeleteField(QStringLiteral("新")));
        expectConsistent();
        sideQuery(QStringLiteral("DELETE FROM 通讯录表"));
        // The refused rename has left a report, which must not carry over into the next round.
        reports.clear();
    }
}

TEST_F(FieldsTest, retypeUnderTheSameNameKeepsValuesPositionAndNoTemporaryColumn)
{
    // Fields on either side make a lost position visible: 姓名 has to come back between 甲 and 乙.
    dm.AddField(QStringLiteral("甲"), kBasic, FieldType::Integer, 0);
    dm.AddField(QStringLiteral("姓名"), kBasic, FieldType::WideString, 15);
    dm.AddField(QStringLiteral("乙"), kBasic, FieldType::Integer, 0);
    // Fifteen characters, exactly the declared size, so nothing may be lost on the way to 30.
    insertValue(QStringLiteral("姓名"), QStringLiteral("一二三四五六七八九十甲乙丙丁戊"));
    insertValue(QStringLiteral("姓名"), QVariant());
    // The zeros would vanish if the value passed through a number on its way to the new column.
    insertValue(QStringLiteral("姓名"), QStringLiteral("007"));

    ASSERT_TRUE(dm.ModifyField(QStringLiteral("姓名"), QStringLiteral("姓名"), kWork,
                               FieldType::WideString, 30));
    EXPECT_EQ(columnValues(QStringLiteral("姓名")),
              (QStringList{QStringLiteral("一二三四五六七八九十甲乙丙丁戊"), QString(),
                           QStringLiteral("007")}));
    int size = 0;
    EXPECT_EQ(dm.GetFieldDef(QStringLiteral("姓名"), size), FieldType::WideString);
    EXPECT_EQ(size, 30);
    EXPECT_EQ(fields(),
              (QStringList{QStringLiteral("甲"), QStringLiteral("姓名"), QStringLiteral("乙")}));
    EXPECT_EQ(categoryFields(kWork), QStringList{QStringLiteral("姓名")});
    // The new category must replace the old one in the same row; a second row would list the field
    // twice.
    EXPECT_EQ(
        sideQuery(QStringLiteral("SELECT count(*) FROM 资料分类对照表 WHERE 字段名 = '姓名'")),
        QStringList{QStringLiteral("1")});
    expectConsistent();

    // A shorter text keeps the first characters of each value.
    ASSERT_TRUE(dm.ModifyField(QStringLiteral("姓名"), QStringLiteral("姓名"), kWork,
                               FieldType::WideString, 10));
    EXPECT_EQ(columnValues(QStringLiteral("姓名")).value(0),
              QStringLiteral("一二三四五六七八九十"));
    EXPECT_TRUE(reports.empty());
}

// The options dialog names these before a retype cuts them: they must be exactly the values
// the retype then changes, counted in characters as the cut counts them.
TEST_F(FieldsTest, valuesCutByARetypeAreCountedAsTheRetypeCutsThem)
{
    dm.AddField(QStringLiteral("姓名"), kBasic, FieldType::WideString, 20);
    dm.AddField(QStringLiteral("生日"), kBasic, FieldType::DateTime, 0);
    // Lies outside the basic plane and takes two QChars, so counting UTF-16 units would give twice
    // the number of characters.
    const QString rare = QStringLiteral("𠀀");
    // The lengths in characters are 2, 10, 6, 5 and 6. Size 5 therefore cuts three values, size 6
    // only the ten-character one, and size 1 all five.
    const QStringList names = {QStringLiteral("张三"), QStringLiteral("欧阳娜娜欧阳娜娜欧阳"),
                               rare.repeated(6), rare.repeated(5), QStringLiteral(" <\"'> ")};
    for (const QString& name : names)
        insertValue(QStringLiteral("姓名"), name);
    // NULL has nothing to cut and must not add to the counts.
    insertValue(QStringLiteral("姓名"), QVariant());
    // Shown and cut in its shown form, "2003/7/25": nine characters.
    insertValue(QStringLiteral("生日"), QStringLiteral("2003-07-25"));

    struct Case
    {
        QString field;
        int size;
        int cut;
    };
    // Sizes 0 and 256, which a retype refuses, count as cutting nothing. For 生日 size 9 gives 0,
    // although the stored form has ten characters, because the shown form is what counts.
    const QList<Case> cases = {{QStringLiteral("姓名"), 5, 3},  {QStringLiteral("姓名"), 6, 1},
                               {QStringLiteral("姓名"), 10, 0}, {QStringLiteral("姓名"), 1, 5},
                               {QStringLiteral("姓名"), 0, 0},  {QStringLiteral("姓名"), 256, 0},
                               {QStringLiteral("生日"), 9, 0},  {QStringLiteral("生日"), 8, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(dm.CountValuesCut(c.field, c.size), c.cut)
            << c.field.toStdString() << " " << c.size;
    EXPECT_THROW(dm.CountValuesCut(QStringLiteral("没有"), 5), StoreError);

    const QStringList before = columnValues(QStringLiteral("姓名"));
    ASSERT_TRUE(dm.ModifyField(QStringLiteral("姓名"), QStringLiteral("姓名"), kBasic,
                               FieldType::WideString, 5));
    const QStringList after = columnValues(QStringLiteral("姓名"));
    int changed = 0;
    // Rows pair up by contact ID, so this counts the values the retype really altered, to be held
    // against the 3 predicted for size 5.
    for (int i = 0; i < before.size(); ++i)
        changed += before[i] != after[i] ? 1 : 0;
    EXPECT_EQ(changed, 3);
    // Five characters fit exactly, although they fill ten UTF-16 units; a cut made by units would
    // have shortened this value.
    EXPECT_EQ(after.value(3), rare.repeated(5));
}

TEST_F(FieldsTest, renameAndRetypeInOnePassKeepsPosition)
{
    dm.AddField(QStringLiteral("甲"), kBasic, FieldType::Integer, 0);
    dm.AddField(QStringLiteral("年龄"), kBasic, FieldType::WideString, 15);
    // The leading blank shows that the conversion reads the text as a number and does not merely
    // copy it.
    insertValue(QStringLiteral("年龄"), QStringLiteral(" 42"));
    ASSERT_TRUE(dm.ModifyField(QStringLiteral("年龄"), QStringLiteral("岁数"), kWork,
                               FieldType::Integer, 0));
    EXPECT_EQ(fields(), (QStringList{QStringLiteral("甲"), QStringLiteral("岁数")}));
    // 甲 holds 0, so the field keeps its 1 under the new name and is not added anew at the end.
    EXPECT_EQ(position(QStringLiteral("岁数")), QStringLiteral("1"));
    // typeof shows how SQLite really stores the value; comparing the text "42" alone would not
    // tell a number from a string.
    EXPECT_EQ(sideQuery(QStringLiteral("SELECT typeof(岁数) || ':' || 岁数 FROM 通讯录表")),
              QStringList{QStringLiteral("integer:42")});
    expectConsistent();
}

TEST_F(FieldsTest, retypeThatCannotConvertLeavesEverythingAsBefore)
{
    dm.AddField(QStringLiteral("电话"), kBasic, FieldType::WideString, 15);
    insertValue(QStringLiteral("电话"), QStringLiteral("123"));
    // The first value converts and the second does not, so the retype has to undo whatever it did
    // before it met the bad one.
    insertValue(QStringLiteral("电话"), QStringLiteral("abc"));
    const QStringList before = storeDump(database.path());

    EXPECT_FALSE(dm.ModifyField(QStringLiteral("电话"), QStringLiteral("电话"), kWork,
                                FieldType::Integer, 0));
    EXPECT_EQ(lastReport(), QStringLiteral("更新字段失败，原因：'abc' is not a valid integer value "
                                           "for field '电话'"));
    EXPECT_EQ(storeDump(database.path()), before);

    EXPECT_FALSE(dm.ModifyField(QStringLiteral("电话"), QStringLiteral("号码"), kWork,
                                FieldType::Boolean, 0));
    // The message names the field by its new name, 号码, although the rename is undone as well.
    EXPECT_EQ(lastReport(), QStringLiteral("更新字段失败，原因：'123' is not a valid boolean value "
                                           "for field '号码'"));
    EXPECT_EQ(storeDump(database.path()), before);
}

TEST_F(FieldsTest, retypeFailuresTheEngineRaisesAreReported)
{
    dm.AddField(QStringLiteral("Name"), kBasic, FieldType::WideString, 15);
    // The store refuses the temporary column's name for a new field; an older database may
    // still hold one.
    sideQuery(QStringLiteral("ALTER TABLE 通讯录表 ADD COLUMN tem9_23_57 VARCHAR(15) NULL"));
    // The catalogue row makes the planted column an ordinary field, so that it can be passed to
    // ModifyField as the old name.
    sideQuery(QStringLiteral(
        "INSERT INTO 资料分类对照表 (字段名, 分类ID, 显示次序) VALUES ('tem9_23_57', 1, 1)"));
    dm.AddField(QStringLiteral("其他"), kBasic, FieldType::WideString, 15);
    insertValue(QStringLiteral("Name"), QStringLiteral("x"));
    const QStringList before = storeDump(database.path());
    struct Case
    {
        QString oldName;
        QString newName;
    };
    // In turn: a new name that differs only in case, which SQLite takes for the same column; a
    // field named like the temporary column; a name another field holds; a field that does not
    // exist; and a column of the store's own.
    const QList<Case> cases = {{QStringLiteral("Name"), QStringLiteral("NAME")},
                               {QStringLiteral("tem9_23_57"), QStringLiteral("tem9_23_57")},
                               {QStringLiteral("Name"), QStringLiteral("其他")},
                               {QStringLiteral("没有"), QStringLiteral("新")},
                               {QStringLiteral("类别ID"), QStringLiteral("新")}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.oldName.toStdString() + " -> " + c.newName.toStdString());
        // Without this, a report left by an earlier case would satisfy the prefix check below.
        reports.clear();
        EXPECT_FALSE(dm.ModifyField(c.oldName, c.newName, kBasic, FieldType::WideString, 20));
        EXPECT_TRUE(lastReport().startsWith(QStringLiteral("更新字段失败，原因：")));
        EXPECT_EQ(storeDump(database.path()), before);
    }
}

TEST_F(FieldsTest, retypeConvertsThroughTheTextForms)
{
    struct Case
    {
        int fromCode;
        QVariant stored;
        int toCode;
        QString readBack;
    };
    // Values change type by way of their displayed text. The date and time "2003-07-25 08:05:09"
    // becomes "2003/7/25 8:05:09": month and hour lose the leading zero, minutes and seconds keep
    // it. A Boolean 1 turns into "True", and the shortened "fa" is accepted as False.
    const QList<Case> cases = {
        {FieldType::Integer, 7, FieldType::WideString, QStringLiteral("7")},
        {FieldType::Boolean, 1, FieldType::Memo, QStringLiteral("True")},
        {FieldType::DateTime, QStringLiteral("2003-07-25 08:05:09"), FieldType::WideString,
         QStringLiteral("2003/7/25 8:05:09")},
        {FieldType::WideString, QStringLiteral("2003-07-25"), FieldType::DateTime,
         QStringLiteral("2003/7/25")},
        {FieldType::Memo, QStringLiteral("fa"), FieldType::Boolean, QStringLiteral("False")},
        {FieldType::Boolean, QStringLiteral("True"), FieldType::WideString, QStringLiteral("True")},
        {FieldType::Memo, QStringLiteral("-5"), FieldType::Integer, QStringLiteral("-5")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.readBack.toStdString());
        // The size is passed for each type alike, but matters only where the type is text.
        ASSERT_TRUE(dm.AddField(QStringLiteral("值"), kBasic, c.fromCode, 15));
        insertValue(QStringLiteral("值"), c.stored);
        ASSERT_TRUE(
            dm.ModifyField(QStringLiteral("值"), QStringLiteral("值"), kBasic, c.toCode, 30));
        EXPECT_EQ(columnValues(QStringLiteral("值")), QStringList{c.readBack});
        // The cases share one field name, so field and contacts both have to go before the next
        // type can be tried.
        dm.DeleteField(QStringLiteral("值"));
        sideQuery(QStringLiteral("DELETE FROM 通讯录表"));
    }
    EXPECT_TRUE(reports.empty()) << lastReport().toStdString();
}

TEST_F(FieldsTest, deleteFieldDropsColumnAndCatalogueRow)
{
    dm.AddField(QStringLiteral("甲"), kBasic, FieldType::Integer, 0);
    dm.AddField(QStringLiteral("乙"), kBasic, FieldType::Memo, 0);
    // Shows that dropping a neighbouring column leaves the other fields' values alone.
    insertValue(QStringLiteral("乙"), QStringLiteral("留着"));
    ASSERT_TRUE(dm.DeleteField(QStringLiteral("甲")));
    EXPECT_EQ(fields(), QStringList{QStringLiteral("乙")});
    EXPECT_EQ(columnValues(QStringLiteral("乙")), QStringList{QStringLiteral("留着")});
    // Positions keep their gap; a new field goes after the largest.
    dm.AddField(QStringLiteral("丙"), kBasic, FieldType::Integer, 0);
    // 乙 still holds 1, so the next position is 2. Counting the remaining fields would give 1 and
    // clash with 乙.
    EXPECT_EQ(position(QStringLiteral("丙")), QStringLiteral("2"));
    expectConsistent();
}

TEST_F(FieldsTest, movingAndReorderingTouchOnlyTheCatalogue)
{
    for (const char* name : {"甲", "乙", "丙", "丁"})
        dm.AddField(QString::fromUtf8(name), kBasic, FieldType::Integer, 0);
    const QStringList columnsBefore = userColumns();

    ASSERT_TRUE(dm.MoveFieldToMsgType(QStringLiteral("乙"), kWork));
    EXPECT_EQ(categoryFields(kWork), QStringList{QStringLiteral("乙")});
    // Moving a field that does not exist counts as success and changes nothing, whereas an unknown
    // category gives false.
    EXPECT_TRUE(dm.MoveFieldToMsgType(QStringLiteral("没有"), kWork));

    // A name's place in the list becomes its position, and an unknown name still uses up its
    // place, here 1. Fields left out keep what they had, so a partial list can leave two fields
    // with the same position.
    dm.SaveFieldOrder({QStringLiteral("丁"), QStringLiteral("没有"), QStringLiteral("乙")});
    // 丁 takes 0, 乙 takes 2; 丙 keeps its 2 and 甲 its 0.
    EXPECT_EQ(position(QStringLiteral("丁")), QStringLiteral("0"));
    EXPECT_EQ(position(QStringLiteral("乙")), QStringLiteral("2"));
    EXPECT_EQ(position(QStringLiteral("甲")), QStringLiteral("0"));
    EXPECT_EQ(position(QStringLiteral("丙")), QStringLiteral("2"));

    // Listing every field gives them 0 to 3 without repeats, which makes the display order
    // definite again.
    dm.SaveFieldOrder(
        {QStringLiteral("丙"), QStringLiteral("甲"), QStringLiteral("丁"), QStringLiteral("乙")});
    EXPECT_EQ(fields(), (QStringList{QStringLiteral("丙"), QStringLiteral("甲"),
                                     QStringLiteral("丁"), QStringLiteral("乙")}));
    dm.AddField(QStringLiteral("戊"), kBasic, FieldType::Integer, 0);
    EXPECT_EQ(position(QStringLiteral("戊")), QStringLiteral("4"));
    // The one extra column is 戊; moving and reordering have added or dropped none.
    EXPECT_EQ(userColumns().size(), columnsBefore.size() + 1);
    EXPECT_TRUE(reports.empty());
}

TEST_F(FieldsTest, eachOperationFailsInItsOwnWay)
{
    dm.AddField(QStringLiteral("姓名"), kBasic, FieldType::WideString, 15);
    // With the catalogue gone, each operation below fails inside the database, whatever its
    // arguments.
    sideQuery(QStringLiteral("DROP TABLE 资料分类对照表"));
    QStringList list;
    // The two readers and SaveFieldOrder let the error through as an exception and report nothing,
    // so their callers have to catch it.
    EXPECT_THROW(dm.GetFieldList(&list), StoreError);
    EXPECT_THROW(dm.GetMsgTypeFieldList(&list, kBasic), StoreError);
    EXPECT_THROW(dm.SaveFieldOrder({QStringLiteral("姓名")}), StoreError);
    EXPECT_TRUE(reports.empty());

    // Holding the calls as functions delays them until the loop has cleared reports, so the single
    // entry found afterwards belongs to that call.
    struct Case
    {
        std::function<bool()> run;
        QString prefix;
    };
    const QList<Case> reported = {
        {[&] { return dm.AddField(QStringLiteral("新"), kBasic, FieldType::Integer, 0); },
         QStringLiteral("增加新字段失败，原因：")},
        {[&] { return dm.DeleteField(QStringLiteral("姓名")); },
         QStringLiteral("删除字段失败，原因：")},
        {[&] {
             return dm.ModifyField(QStringLiteral("姓名"), QStringLiteral("名"), kBasic,
                                   FieldType::Memo, 0);
         },
         QStringLiteral("更新字段失败，原因：")},
        {[&] { return dm.MoveFieldToMsgType(QStringLiteral("姓名"), kWork); },
         QStringLiteral("转移归类失败，原因：")}};
    for (const Case& c : reported) {
        reports.clear();
        EXPECT_FALSE(c.run());
        ASSERT_EQ(reports.size(), 1u) << c.prefix.toStdString();
        EXPECT_TRUE(reports[0].text.startsWith(c.prefix)) << reports[0].text.toStdString();
    }
    // The column is untouched by every failed change.
    EXPECT_EQ(userColumns(), QStringList{QStringLiteral("姓名")});
}
