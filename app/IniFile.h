#pragma once

#include <QString>

#include <stdexcept>

// A settings write the system refused; the message names the file and the reason.
class IniWriteError : public std::runtime_error
{
public:
    explicit IniWriteError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// The settings file in code page 936. Sections and keys match without regard to Latin
// letter case. Nothing is cached: every call reads the file afresh, and every write keeps
// all other lines as they were and replaces the file as a whole.
class TIniFile
{
public:
    explicit TIniFile(QString path) : m_path(std::move(path)) {}

    QString ReadString(const QString& section, const QString& key, const QString& defaultValue) const;
    // Decimal, or hexadecimal after "0x"; anything else gives the default.
    int ReadInteger(const QString& section, const QString& key, int defaultValue) const;
    void WriteString(const QString& section, const QString& key, const QString& value);
    void WriteInteger(const QString& section, const QString& key, int value);

    const QString& fileName() const { return m_path; }

private:
    QString m_path;
};

// "config.ini": beside the executable in a portable folder, else in the user's XDG config folder.
QString configFilePath();
