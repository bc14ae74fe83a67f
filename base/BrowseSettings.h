#pragma once

#include "Person.h"

#include <QStringList>

class TIniFile;

// The order the main page shows contacts in: 浏览顺序 in section 浏览 of the settings,
// by its name. Settings without it, or with a name of no order, browse as entered.
BrowseOrder browseOrder(const TIniFile& settings);
void setBrowseOrder(TIniFile& settings, BrowseOrder order);

// The orders' names as the settings and the options dialog show them, in BrowseOrder's order.
QStringList browseOrderNames();
