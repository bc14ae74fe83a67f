#pragma once

#include <QString>

class QWidget;

// The current skin folder, ending with "/": key "当前" of section "界面" in the settings
// file, else the default skin (RuntimeLayout). Page file names are appended to it.
QString currentSkinFolder();

// Warns, naming the file and the setting, when a skin page is missing: the browser's own
// error page alone would leave the user without a way forward.
void warnIfPageMissing(const QString& pageFile, QWidget* owner);
