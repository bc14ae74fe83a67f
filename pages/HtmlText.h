#pragma once

#include <QString>

#include <optional>

// Texts placed into generated markup: &, <, >, " and ' become character references.
QString escapeHtml(const QString& text);
// Replaces named and numeric character references by the characters they stand for.
QString unescapeHtml(const QString& html);

// What the user typed into the input of a cell, read from the cell's HTML as the page
// serialises it: the value attribute of the cell's input, or the text of its textarea. An input
// without a value attribute reads as the empty text. nullopt when the HTML holds no input at all
// (the cell could not be read), so nothing is saved from it.
std::optional<QString> readCellValue(const QString& html);
