#pragma once

class TIniFile;

// How many automatic backups to keep: 保留份数 in section 备份 of the settings. Anything but a
// whole number of at least one reads as the default, so a typing slip never leaves the book
// without its backups.
int backupsKept(const TIniFile& settings);
