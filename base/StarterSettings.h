#pragma once

#include <QString>

// The choices a book made with the common fields starts with, all in one place: a search over
// 姓名, 手机, 单位 and 备注 joined by OR, unless the settings already name a search field, and
// the categories remembered between logins. Written into the settings file that goes with the
// book at databaseFile, which is returned; empty when the book has none. Raises IniWriteError.
QString writeStarterSettings(const QString& databaseFile);
void writeStarterSettingsTo(const QString& settingsFile);
