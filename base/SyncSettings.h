#pragma once

#include <QString>

class TIniFile;

// The sync account of section 同步 of the settings: where and as whom, and how the last sync
// went. The password is never kept here.
struct SyncSettings
{
    QString address; // the server's address as the user typed it
    QString user;
    QString addressBook; // the address book's own URL, as discovery found it
    QString lastTime;    // ISO 8601, local time; empty before the first sync
    QString lastResult;  // the last sync's summary line or why it failed
};

SyncSettings syncSettings(const TIniFile& settings);
// Writes address, user and address book; raises IniWriteError.
void saveSyncAccount(TIniFile& settings, const SyncSettings& account);
// Writes the time and result of a sync that just ended; raises IniWriteError.
void saveSyncResult(TIniFile& settings, const QString& result);
