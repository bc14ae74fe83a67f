#pragma once

#include "Backup.h"
#include "DataModule.h"
#include "FuzzSupport.h"
#include "NewAddressBook.h"

// A new book with the common fields, made once; each input gets a copy of it, so each run
// meets the same book.
inline const QByteArray& templateBook()
{
    static const QByteArray bytes = [] {
        const QString path = scratchPath(QStringLiteral("template.mdb"));
        store::createAddressBook(path, QStringLiteral("admin"), QStringLiteral("admin"),
                                 store::StarterContent::CommonFields);
        return fileBytes(path);
    }();
    return bytes;
}

struct BookState
{
    int contacts = 0;
    QStringList fields;
    QStringList friendTypes;
    QStringList msgTypes;

    bool operator==(const BookState&) const = default;
};

inline BookState stateOf(TDM& dm)
{
    BookState state;
    state.contacts = store::countContacts(dm.databasePath());
    dm.GetFieldList(&state.fields);
    dm.GetFriendTypeList(&state.friendTypes);
    dm.GetMsgTypeList(&state.msgTypes);
    return state;
}

// A copy of the new book at path, open.
inline void openNewBook(TDM& dm)
{
    writeFileBytes(dm.databasePath(), templateBook());
    dm.open();
}
