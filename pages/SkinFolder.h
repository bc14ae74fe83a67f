#pragma once

#include <QString>

// The current skin folder, ending with "/": key "当前" of section "界面" in the settings
// file, else the default skin beside the executable. Page file names are appended to it.
QString currentSkinFolder();
