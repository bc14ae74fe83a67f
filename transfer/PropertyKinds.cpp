/*
 * Holds the table that ties each kind of contact data to its key, its usual field name and its
 * vCard property, and the lookups over it. Numbers for repeated values live outside the table:
 * they are added to a key or field name by one function and taken off again by others. Callers
 * with a numbered key strip it before they look up the kind.
 */
#include "PropertyKinds.h"

#include "FieldTypes.h"

namespace transfer {

const QList<PropertyKind>& propertyKinds()
{
    // Built on the first call and never changed afterwards, so the pointers the lookups return
    // stay valid while the program runs.
    static const QList<PropertyKind> kinds = {
        {QStringLiteral("name"),
         QStringLiteral("姓名"),
         QStringLiteral("FN"),
         {},
         FieldType::WideString},
        {QStringLiteral("mobile"), QStringLiteral("手机"), QStringLiteral("TEL"),
         QStringLiteral("cell"), FieldType::WideString},
        {QStringLiteral("home"), QStringLiteral("住宅电话"), QStringLiteral("TEL"),
         QStringLiteral("home"), FieldType::WideString},
        {QStringLiteral("work"), QStringLiteral("工作电话"), QStringLiteral("TEL"),
         QStringLiteral("work"), FieldType::WideString},
        {QStringLiteral("phone"), QStringLiteral("电话"), QStringLiteral("TEL"),
         QStringLiteral("voice"), FieldType::WideString},
        {QStringLiteral("fax"), QStringLiteral("传真"), QStringLiteral("TEL"),
         QStringLiteral("fax"), FieldType::WideString},
        {QStringLiteral("email"),
         QStringLiteral("电子邮件"),
         QStringLiteral("EMAIL"),
         {},
         FieldType::WideString},
        {QStringLiteral("org"),
         QStringLiteral("单位"),
         QStringLiteral("ORG"),
         {},
         FieldType::WideString},
        {QStringLiteral("title"),
         QStringLiteral("职务"),
         QStringLiteral("TITLE"),
         {},
         FieldType::WideString},
        {QStringLiteral("address"),
         QStringLiteral("地址"),
         QStringLiteral("ADR"),
         {},
         FieldType::WideString},
        {QStringLiteral("birthday"),
         QStringLiteral("生日"),
         QStringLiteral("BDAY"),
         {},
         FieldType::DateTime},
        {QStringLiteral("note"),
         QStringLiteral("备注"),
         QStringLiteral("NOTE"),
         {},
         FieldType::Memo},
        {QStringLiteral("url"),
         QStringLiteral("网址"),
         QStringLiteral("URL"),
         {},
         FieldType::WideString},
        {QStringLiteral("nickname"),
         QStringLiteral("昵称"),
         QStringLiteral("NICKNAME"),
         {},
         FieldType::WideString},
    };
    return kinds;
}

// Matches the bare key only: "mobile" is found, "mobile2" and an empty key give null.
const PropertyKind* kindByKey(const QString& key)
{
    for (const PropertyKind& kind : propertyKinds())
        if (kind.key == key)
            return &kind;
    return nullptr;
}

namespace {

// The part after a name: empty, or digits not starting with 0.
bool isNumberSuffix(QStringView rest)
{
    if (rest.isEmpty())
        return true;
    // Numbered names are written without leading zeros, so 手机02 is somebody's own field name and
    // not the second 手机.
    if (rest.front() == u'0')
        return false;
    for (const QChar c : rest)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

} // namespace

const PropertyKind* kindForField(const QString& fieldName)
{
    // The name must be followed by nothing or a number: 手机2 is of the kind "mobile", while 手机号 is
    // of none. 住宅电话 is not taken for 电话, because the match starts at the front.
    for (const PropertyKind& kind : propertyKinds())
        if (fieldName.startsWith(kind.fieldName) &&
            isNumberSuffix(QStringView(fieldName).mid(kind.fieldName.size())))
            return &kind;
    return nullptr;
}

QString numberedKey(const QString& key, int n)
{
    // The first of a kind carries no number, so 1 gives "mobile" and 2 gives "mobile2". It serves
    // field names as well as keys.
    return n > 1 ? key + QString::number(n) : key;
}

QString kindOfKey(const QString& key, int* n)
{
    // Walks back over the digits at the end: "mobile12" stops at 6, giving "mobile" and 12. A key
    // of digits alone leaves an empty kind.
    qsizetype end = key.size();
    while (end > 0 && key.at(end - 1).isDigit())
        --end;
    // Callers that need only the kind pass no pointer. A key without digits counts as number 1,
    // matching what numberedKey leaves out.
    if (n)
        *n = end < key.size() ? key.mid(end).toInt() : 1;
    return key.left(end);
}

} // namespace transfer
