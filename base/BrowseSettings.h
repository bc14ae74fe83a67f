#pragma once

#include "Person.h"

#include <QStringList>

#include <optional>

class TIniFile;

// How the main page browses, kept in section 浏览 of the settings: the order it shows contacts
// in and the categories it opens on.

// 浏览顺序, by its name. Settings without it, or with a name of no order, browse as entered.
BrowseOrder browseOrder(const TIniFile& settings);
void setBrowseOrder(TIniFile& settings, BrowseOrder order);

// The orders' names as the settings and the options dialog show them, in BrowseOrder's order.
QStringList browseOrderNames();

// 记住上次的分类: whether the main page opens on the information category and the contact
// category chosen last (kept as ids, 0 for 全部) instead of the first of each. Off unless set.
bool remembersCategories(const TIniFile& settings);
void setRemembersCategories(TIniFile& settings, bool on);

struct ChosenCategories
{
    int msgTypeId = 0;
    int friendTypeId = 0;
};

// The categories chosen last; nothing when none was kept or a kept id is not a number.
std::optional<ChosenCategories> lastCategories(const TIniFile& settings);
void keepCategories(TIniFile& settings, ChosenCategories chosen);
