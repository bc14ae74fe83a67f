#pragma once

#include <QString>

#include <stdexcept>

// A settings write that was refused, by the system or because the file could not hold what
// was written; the message names the file, the key and the reason.
class IniWriteError : public std::runtime_error
{
public:
    explicit IniWriteError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// The settings file, in code page 936; a line typed in UTF-8 is read as UTF-8. Sections and
// keys match without regard to Latin letter case; a section that appears twice reads as one,
// and the first entry of a key counts.
// Nothing is cached: every call reads the file afresh. A write changes only its own line,
// keeps the bytes of every other line, and leaves the file alone if the key already holds
// the value. Every value written reads back as it was given.
class TIniFile
{
public:
    explicit TIniFile(QString path) : m_path(std::move(path)) {}

    QString ReadString(const QString& section, const QString& key,
                       const QString& defaultValue) const;
    // Decimal, or hexadecimal after "0x"; anything else gives the default.
    int ReadInteger(const QString& section, const QString& key, int defaultValue) const;
    // Raises IniWriteError, changing nothing, for what could not be read back: an empty
    // section or key, one with outer blanks, a "]" in the section, a "=" in the key or a key
    // opening with ";" or "[", and a line break or NUL in any of the three.
    void WriteString(const QString& section, const QString& key, const QString& value);
    // Whether WriteString takes the three as they are.
    static bool canWrite(const QString& section, const QString& key, const QString& value);
    void WriteInteger(const QString& section, const QString& key, int value);

    const QString& fileName() const { return m_path; }

private:
    QString m_path;
};

// "config.ini": beside the executable in a portable folder, else in the user's XDG config folder.
QString configFilePath();
