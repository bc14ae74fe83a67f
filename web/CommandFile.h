#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The page-script command file: tagged blocks of script, code page 936.
inline const QString kCommandFileName = QStringLiteral("WebControllCmd.txt");

// The file's lines, split at LF with a trailing CR dropped; nullopt when the file cannot be read.
std::optional<QStringList> readCommandLines(const QString& path);

// The block of tag: the lines after the first line equal to tag in any letter case, up to
// the next line spelled exactly like tag or the end, each followed by CR LF. Empty when
// the tag is missing.
QString commandScript(const QStringList& lines, const QString& tag);
