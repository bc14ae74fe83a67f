#pragma once

class QString;
class TDM;

// Gives the program's store what the settings file says and where its failures show: in a
// message box, and the number of automatic backups to keep (保留份数).
void useProgramSettings(TDM& dm, const QString& settingsFile);
