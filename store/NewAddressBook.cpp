/*
 * Creates the database file and, when asked, fills it with starter categories and fields through
 * TDM. TDM's operations answer with a bool and describe failures to a reporter; both are turned
 * into StoreError here. A StoreError during the filling removes the new file before it is passed
 * on.
 */
#include "NewAddressBook.h"

#include "DataModule.h"
#include "DbAccess.h"
#include "FieldTypes.h"
#include "StoreError.h"

#include <QFile>

namespace store {

namespace {

struct StarterField
{
    const char16_t* category;
    const char16_t* name;
    int type;
    int size;
};

const char16_t* const kStarterInfoCategories[] = {u"基本资料", u"详细资料"};

// Each category named here also stands in kStarterInfoCategories, which is added first. Size 0
// goes with the DateTime and Memo fields.
const StarterField kStarterFields[] = {
    {u"基本资料", u"姓名", FieldType::WideString, 50},
    {u"基本资料", u"手机", FieldType::WideString, 30},
    {u"基本资料", u"电话", FieldType::WideString, 30},
    {u"基本资料", u"电子邮件", FieldType::WideString, 100},
    {u"基本资料", u"单位", FieldType::WideString, 100},
    {u"基本资料", u"职务", FieldType::WideString, 50},
    {u"详细资料", u"地址", FieldType::WideString, 255},
    {u"详细资料", u"生日", FieldType::DateTime, 0},
    {u"详细资料", u"QQ", FieldType::WideString, 20},
    {u"详细资料", u"微信", FieldType::WideString, 50},
    {u"详细资料", u"备注", FieldType::Memo, 0},
};

const char16_t* const kStarterContactCategories[] = {u"家人", u"朋友", u"同事", u"同学"};

// Through the store's own operations, so the starter fields are made exactly as the options
// dialog makes fields.
void addCommonFields(TDM& book)
{
    // The reporter keeps a reference to this local, so the book must not report after this
    // function returns; createAddressBook ends the book's life right after the call.
    QString reported;
    book.setReporter([&reported](const QString&, const QString& text) { reported = text; });
    // Throws the last reported text, or names the item when nothing was reported.
    const auto check = [&reported](bool done, const QString& what) {
        if (!done)
            throw StoreError(reported.isEmpty() ? QStringLiteral("无法建立“%1”").arg(what) : reported);
    };
    for (const char16_t* name : kStarterInfoCategories)
        check(book.AddMsgType(QString::fromUtf16(name)), QString::fromUtf16(name));
    for (const StarterField& field : kStarterFields) {
        const QString name = QString::fromUtf16(field.name);
        check(book.AddField(name, QString::fromUtf16(field.category), field.type, field.size), name);
    }
    for (const char16_t* name : kStarterContactCategories)
        check(book.AddFriendType(QString::fromUtf16(name)), QString::fromUtf16(name));
}

} // namespace

void createAddressBook(const QString& path, const QString& userName, const QString& password,
                       StarterContent content)
{
    // Stays outside the try block: if it refuses an existing file, the handler must not delete
    // that file.
    createDatabaseFile(path, userName, password);
    if (content == StarterContent::None)
        return;
    try {
        // Declared inside the try block, so the book is destroyed before the handler removes the
        // file beneath it.
        TDM book(path);
        book.open();
        addCommonFields(book);
    } catch (const StoreError&) {
        QFile::remove(path);
        throw;
    }
}

} // namespace store
