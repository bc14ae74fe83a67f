#pragma once

#include <QString>
#include <QStringList>

// One contact in memory: field names and their values as parallel lists.
class TPerson
{
public:
    QStringList Values;
    QStringList FieldNames;
    int FriendId = -1;
    // The contact's category (类别ID) as loaded: an edit made while every category is shown
    // keeps it.
    int FriendTypeId = 0;
    bool Editing = false;
    // The values the page showed when the edit began. A save writes only the fields typed
    // over, so what another copy or a sync wrote meanwhile in the others stays; empty, every
    // field is written.
    QStringList ShownValues;

    void Clear();
};

// The contact category that lists the contacts without one: 类别ID empty, 0 (an import without
// categories stores that), or naming a category no longer there. 0 lists every contact.
inline constexpr int kUncategorised = -1;
// How that category is named wherever it is shown.
inline const QString kUncategorisedName = QStringLiteral("未分类");

// One term of a contact search; the link joins it to the terms before it.
struct TSearchTerm
{
    QString Link;
    QString FieldName;
    QString Text;
};

// Whether a search text of Latin letters also finds Chinese values by their pinyin.
enum class PinyinSearch { Off, On };

// The order pages show contacts in: as entered (page 1 the oldest), newest first, or by the
// first field of the display order read as a name.
enum class BrowseOrder { Entry, NewestFirst, Name };
