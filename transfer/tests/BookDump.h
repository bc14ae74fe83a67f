#pragma once

#include "DataModule.h"
#include "FieldTypes.h"

#include <QHash>
#include <QStringList>

#include <vector>

// What a book holds, read through the store's own page load: every field with its kind, size
// and information category in display order, and every contact's values and category.
inline QStringList fieldsOf(TDM& dm)
{
    QStringList msgTypes;
    dm.GetMsgTypeList(&msgTypes);
    QStringList fields;
    dm.GetFieldList(&fields);
    QStringList described;
    for (const QString& field : fields) {
        int size = 0;
        const int type = dm.GetFieldDef(field, size);
        QString home;
        for (const QString& msgType : msgTypes) {
            QStringList inType;
            dm.GetMsgTypeFieldList(&inType, msgType);
            if (inType.contains(field))
                home = msgType;
        }
        described << QStringLiteral("%1:%2:%3:%4").arg(field).arg(type).arg(size).arg(home);
    }
    return described;
}

// A book with one field, 姓名, and one contact, for tests that need something to keep.
inline bool addOneContact(TDM& dm)
{
    dm.AddMsgType(QStringLiteral("常用"));
    if (!dm.AddField(QStringLiteral("姓名"), QStringLiteral("常用"), FieldType::WideString, 20))
        return false;
    TPerson person;
    person.FieldNames = {QStringLiteral("姓名")};
    person.Values = {QStringLiteral("原有")};
    return dm.AddFriend(person, 0);
}

inline std::vector<TPerson> contactsIn(TDM& dm, int friendTypeId)
{
    std::vector<TPerson> persons(2000);
    int page = 1;
    int pageCount = 1;
    dm.GetFriendPage(&persons, 0, friendTypeId, page, int(persons.size()), pageCount);
    std::erase_if(persons, [](const TPerson& person) { return person.FriendId < 0; });
    return persons;
}

// One line per contact, oldest first: its category ("-" for none) and its values by field name.
inline QStringList contactsOf(TDM& dm)
{
    QStringList friendTypes;
    dm.GetFriendTypeList(&friendTypes);
    QHash<int, QString> categoryOf;
    for (const QString& category : friendTypes)
        for (const TPerson& person : contactsIn(dm, dm.GetFriendTypeId(category)))
            categoryOf.insert(person.FriendId, category);
    QStringList lines;
    for (const TPerson& person : contactsIn(dm, 0)) {
        QStringList values = {categoryOf.value(person.FriendId, QStringLiteral("-"))};
        for (int i = 0; i < person.FieldNames.size(); ++i)
            if (!person.Values.at(i).isEmpty())
                values << person.FieldNames.at(i) + u'=' + person.Values.at(i);
        lines.prepend(values.join(u'|'));
    }
    return lines;
}

// Every contact's UID, oldest first.
inline QStringList uidsOf(TDM& dm)
{
    QStringList uids;
    for (const TPerson& person : contactsIn(dm, 0))
        uids.prepend(dm.ContactUid(person.FriendId));
    return uids;
}
