/*
 * Checks store::createAddressBook by its result on disk: each test has it write a new database at
 * a path under a temporary directory, then opens that file with a TDM and reads back what it
 * holds. With the common fields the book must come with categories, typed fields and room for a
 * first contact; without starter content the category and field lists must be empty. Both tests
 * also check the user and password given at creation.
 */
#include "DataModule.h"
#include "FieldTypes.h"
#include "NewAddressBook.h"
#include "Person.h"
#include "StoreError.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct Book
{
    QStringList infoCategories, contactCategories, fields;
};

Book contentOf(TDM& dm)
{
    Book book;
    dm.GetMsgTypeList(&book.infoCategories);
    dm.GetFriendTypeList(&book.contactCategories);
    dm.GetFieldList(&book.fields);
    return book;
}

class NewAddressBook : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    // Initialised from dir, so dir has to stay declared above it. The temporary directory starts
    // empty, so the 数据 folder does not exist yet when createAddressBook is called, and the path is
    // not plain ASCII.
    const QString path = dir.filePath(QStringLiteral("数据/ZeDeriza.mdb"));
};

TEST_F(NewAddressBook, commonFields_giveABookANewcomerCanFillAtOnce)
{
    store::createAddressBook(path, QStringLiteral("张三"), QStringLiteral("密码 1"),
                             store::StarterContent::CommonFields);
    TDM dm(path);
    dm.open();
    EXPECT_TRUE(dm.CheckUser(QStringLiteral("张三"), QStringLiteral("密码 1")));
    const Book book = contentOf(dm);
    // QStringList compares element by element, so this and the lists below fix the order of the
    // names as well as the names.
    EXPECT_EQ(book.infoCategories, (QStringList{QStringLiteral("基本资料"), QStringLiteral("详细资料")}));
    EXPECT_EQ(book.contactCategories, (QStringList{QStringLiteral("家人"), QStringLiteral("朋友"),
                                                   QStringLiteral("同事"), QStringLiteral("同学")}));
    QStringList basic, detail;
    dm.GetMsgTypeFieldList(&basic, QStringLiteral("基本资料"));
    dm.GetMsgTypeFieldList(&detail, QStringLiteral("详细资料"));
    EXPECT_EQ(basic, QStringLiteral("姓名 手机 电话 电子邮件 单位 职务").split(u' '));
    EXPECT_EQ(detail, QStringLiteral("地址 生日 QQ 微信 备注").split(u' '));

    struct Kind
    {
        const char* field;
        int type;
    };
    for (const Kind& kind : {Kind{"姓名", FieldType::WideString}, Kind{"生日", FieldType::DateTime},
                             Kind{"备注", FieldType::Memo}}) {
        int size = 0;
        EXPECT_EQ(dm.GetFieldDef(QString::fromUtf8(kind.field), size), kind.type) << kind.field;
    }

    // The first contact a newcomer types goes in as it is.
    TPerson person;
    person.FieldNames = {QStringLiteral("姓名"), QStringLiteral("生日"), QStringLiteral("备注")};
    person.Values = {QStringLiteral("李四"), QStringLiteral("1990-5-1"), QStringLiteral("<同学>, \"老李\"")};
    EXPECT_TRUE(dm.AddFriend(person, dm.GetFriendTypeId(QStringLiteral("朋友"))));
}

TEST_F(NewAddressBook, noStarterContent_givesAnEmptyBookWithItsUser)
{
    store::createAddressBook(path, QStringLiteral("admin"), QString(), store::StarterContent::None);
    TDM dm(path);
    dm.open();
    // A null password is given both at creation and here: a user without a password must be able
    // to log in.
    EXPECT_TRUE(dm.CheckUser(QStringLiteral("admin"), QString()));
    const Book book = contentOf(dm);
    EXPECT_TRUE(book.infoCategories.isEmpty());
    EXPECT_TRUE(book.contactCategories.isEmpty());
    EXPECT_TRUE(book.fields.isEmpty());
}

} // namespace
