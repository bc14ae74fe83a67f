/*
 * Checks how contacts are grouped as duplicates by phone number, email address or name, how pairs
 * marked as different are left out, and how a group is merged into one contact. add() stores a
 * contact through dm and returns its id; groups() runs the search and gives a line per group, so a
 * test can compare the full result and also notice groups that should not be there. sideQuery()
 * reads and changes the tables without going through dm, which lets the tests act as another
 * program would.
 */
#include "DuplicateFields.h"
#include "FieldTypes.h"
#include "StoreFixture.h"

#include <QDir>

using namespace store;

namespace {

// A book with the fields an export maps to FN, TEL and EMAIL, a numbered one an import made,
// 传真 and a field of no kind; contacts are added as "field=value" lists.
class DuplicatesTest : public StoreFixture
{
protected:
    // EXPECT_TRUE is used because the ASSERT macros return from the function, which a constructor
    // does not allow.
    DuplicatesTest()
    {
        // Comes before the fields, since AddField() is given the information category they belong
        // to.
        dm.AddMsgType(QStringLiteral("常用"));
        for (const char* field : {"姓名", "手机", "电话2", "电子邮件", "传真", "公司电话", "备注"})
            EXPECT_TRUE(dm.AddField(QString::fromUtf8(field), QStringLiteral("常用"),
                                    FieldType::WideString, 60));
        dm.AddFriendType(QStringLiteral("同事"));
        dm.AddFriendType(QStringLiteral("朋友"));
    }

    int add(const QStringList& values, const QString& category = {})
    {
        TPerson person;
        // The text is split at the first "=" alone: "备注=a=b" gives the field 备注 and the value a=b.
        for (const QString& value : values) {
            person.FieldNames << value.section(u'=', 0, 0);
            person.Values << value.section(u'=', 1);
        }
        EXPECT_TRUE(dm.AddFriend(person, category.isEmpty() ? 0 : dm.GetFriendTypeId(category)));
        // The new contact's id is read as the highest in the table, which relies on ids rising
        // with each contact added.
        return sideQuery(QStringLiteral("SELECT max(联系人ID) FROM 通讯录表")).value(0).toInt();
    }

    // "reason: id id …" per group.
    QStringList groups()
    {
        QStringList lines;
        for (const DuplicateGroup& group : transfer::findDuplicates(dm)) {
            QStringList ids;
            for (const int id : group.ids)
                ids << QString::number(id);
            lines << reasonText(group) + u':' + ids.join(u' ');
        }
        return lines;
    }
};

} // namespace

TEST_F(DuplicatesTest, exportedPhoneEmailAndNameFieldsTakePartButFaxAndOthersNot)
{
    // A number after the name is accepted, as in 电话2 and 电子邮件3, but not one with a leading zero as
    // in 电话02. 姓名拼音 merely begins with a known name and is left out too.
    const QList<DuplicateField> fields = transfer::duplicateFields(
        {QStringLiteral("姓名"), QStringLiteral("手机"), QStringLiteral("电话2"),
         QStringLiteral("电子邮件3"), QStringLiteral("传真"), QStringLiteral("公司电话"),
         QStringLiteral("电话02"), QStringLiteral("姓名拼音")});
    QStringList described;
    for (const DuplicateField& field : fields)
        described << field.name + QString::number(int(field.role));
    // The last digit is the role: 0 for name, 1 for phone, 2 for email. "电话21" is therefore the
    // field 电话2 with role 1.
    EXPECT_EQ(described, QStringList({QStringLiteral("姓名0"), QStringLiteral("手机1"),
                                      QStringLiteral("电话21"), QStringLiteral("电子邮件32")}));
}

TEST_F(DuplicatesTest, groupsByPhoneAcrossFieldsEmailAndNameWithinACategory)
{
    const int a = add({QStringLiteral("姓名=王小明"), QStringLiteral("手机=+86 138-0013-8000")});
    // The number is in full-width digits, in another field and without +86, yet equals the one
    // above.
    const int b =
        add({QStringLiteral("姓名=小王"), QStringLiteral("电话2=１３８００１３８０００")});
    // This contact and the next share their fax and 公司电话 numbers but must not form a group, as
    // neither field takes part.
    add({QStringLiteral("姓名=李四"), QStringLiteral("手机=13900138000"),
         QStringLiteral("传真=010-12345678"), QStringLiteral("公司电话=0755-1234")});
    add({QStringLiteral("姓名=赵六"), QStringLiteral("传真=01012345678"),
         QStringLiteral("公司电话=0755-1234")});
    const int e = add({QStringLiteral("姓名=Wang"), QStringLiteral("电子邮件=Wang@QQ.com")});
    // A leading space and different case do not keep the addresses apart, and a contact without a
    // name can still be matched.
    const int f = add({QStringLiteral("电子邮件= wang@qq.com")});
    // Same name: within one category, or with nothing else to compare by.
    const int g = add({QStringLiteral("姓名=张 三"), QStringLiteral("手机=13700000001")},
                      QStringLiteral("同事"));
    // Grouped with 张 三 by name in spite of different numbers, as both are in 同事. The third 张三 is
    // in 朋友 and has a number of its own, so he stays out.
    const int h = add({QStringLiteral("姓名=张三"), QStringLiteral("手机=13700000002")},
                      QStringLiteral("同事"));
    add({QStringLiteral("姓名=张三"), QStringLiteral("手机=13700000003")}, QStringLiteral("朋友"));
    // The two 刘备 have numbers and no category; having no category in common does not count as
    // sharing one, so they are not grouped.
    add({QStringLiteral("姓名=刘\u3000备"), QStringLiteral("手机=13700000004")});
    add({QStringLiteral("姓名=刘备"), QStringLiteral("手机=13700000005")});
    // Full-width and plain letters count as the same name. Neither contact has a phone or email,
    // so the name is enough although just one of them has a category.
    const int k = add({QStringLiteral("姓名=ＡＢＣ"), QStringLiteral("备注=甲")});
    const int l = add({QStringLiteral("姓名=ABC")}, QStringLiteral("朋友"));

    EXPECT_EQ(groups(), QStringList({
                            QStringLiteral("相同电话 13800138000:%1 %2").arg(a).arg(b),
                            QStringLiteral("相同电子邮件 wang@qq.com:%1 %2").arg(e).arg(f),
                            QStringLiteral("相同姓名 张三:%1 %2").arg(g).arg(h),
                            QStringLiteral("相同姓名 ABC:%1 %2").arg(k).arg(l),
                        }));
}

TEST_F(DuplicatesTest, aContactSharingSeveralValuesMakesOneGroup)
{
    const QStringList same = {QStringLiteral("姓名=王小明"), QStringLiteral("手机=13800138000"),
                              QStringLiteral("电话2=13800138000"),
                              QStringLiteral("电子邮件=w@qq.com")};
    const int a = add(same, QStringLiteral("同事"));
    const int b = add(same, QStringLiteral("同事"));
    add({QStringLiteral("手机=13911112222"), QStringLiteral("电话2=139 1111 2222")});
    // The two contacts agree in phone, email and name but are reported once, by phone. The third
    // holds one number in two fields and forms no group with itself.
    EXPECT_EQ(groups(), QStringList({QStringLiteral("相同电话 13800138000:%1 %2").arg(a).arg(b)}));
}

TEST_F(DuplicatesTest, notDuplicatePairsHideTheGroupUntilAThirdContactJoins)
{
    const int a = add({QStringLiteral("手机=13800138000")});
    const int b = add({QStringLiteral("手机=138 0013 8000")});
    // The ids are given newest first, to show that their order does not matter.
    ASSERT_TRUE(dm.NotDuplicates({b, a}));
    EXPECT_EQ(groups(), QStringList());

    const int c = add({QStringLiteral("手机=0086 13800138000")});
    // The marked pair is listed again in full, because neither a nor b has been marked as
    // different from c.
    EXPECT_EQ(groups(),
              QStringList({QStringLiteral("相同电话 13800138000:%1 %2 %3").arg(a).arg(b).arg(c)}));
    // A deleted contact takes its pairs along, also when another program deletes it.
    sideQuery(QStringLiteral("DELETE FROM 通讯录表 WHERE 联系人ID = ?"), {b});
    // a and b were the one pair marked, so deleting b has to leave the table empty.
    EXPECT_EQ(sideQuery(QStringLiteral("SELECT count(*) FROM 非重复联系人表")),
              QStringList({QStringLiteral("0")}));
}

TEST_F(DuplicatesTest, mergeKeepsTheOldestIdBacksUpFirstAndDeletesTheOthers)
{
    const int a = add({QStringLiteral("姓名=王小明"), QStringLiteral("手机=13800138000")},
                      QStringLiteral("同事"));
    const int b = add({QStringLiteral("姓名=王 小明"), QStringLiteral("手机=13800138000"),
                       QStringLiteral("备注=新")});
    std::vector<TPerson> persons = dm.GetFriends({a, b});
    ASSERT_EQ(persons.size(), 2u);
    TPerson merged = persons.front();
    // The merged contact starts from a, the first of the two, and takes over the memo that only b
    // has.
    merged.Values[merged.FieldNames.indexOf(QStringLiteral("备注"))] = QStringLiteral("新");
    ASSERT_TRUE(dm.MergeFriends(merged, dm.GetFriendTypeId(QStringLiteral("朋友")), {a, b}));

    EXPECT_TRUE(reports.empty());
    // The query joins id, category and memo into one text per row. A single row with the id of a
    // shows that b is gone and that the new category and memo were stored.
    EXPECT_EQ(sideQuery(QStringLiteral("SELECT 联系人ID || 类别ID || 备注 FROM 通讯录表")),
              QStringList({QStringLiteral("%1%2新").arg(a).arg(
                  dm.GetFriendTypeId(QStringLiteral("朋友")))}));
    EXPECT_EQ(QDir(dm.backupFolder()).entryList(QDir::Files).filter(QStringLiteral("自动")).size(),
              1);
    EXPECT_EQ(groups(), QStringList());
}

TEST_F(DuplicatesTest, mergeIntoAContactDeletedMeanwhileChangesNothing)
{
    const int a = add({QStringLiteral("姓名=甲")});
    const int b = add({QStringLiteral("姓名=甲")});
    // The contacts are read before one is deleted, so the merge works from values that are already
    // out of date.
    std::vector<TPerson> persons = dm.GetFriends({a, b});
    sideQuery(QStringLiteral("DELETE FROM 通讯录表 WHERE 联系人ID = ?"), {a});
    EXPECT_FALSE(dm.MergeFriends(persons.front(), 0, {a, b}));
    ASSERT_EQ(reports.size(), 1u);
    // b was to be deleted by the merge, but with a gone that would have lost both contacts, so it
    // must still be there.
    EXPECT_EQ(sideQuery(QStringLiteral("SELECT 联系人ID FROM 通讯录表")),
              QStringList({QString::number(b)}));
}
