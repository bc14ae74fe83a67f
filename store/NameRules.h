#pragma once

#include <QString>

// Which names the store takes for a new category or field. Every caller is held to them;
// the options dialog asks first so it can warn before anything is written.
namespace store {

// Why the text cannot name a category of either kind; empty text when it can. The main page
// joins the names with "," into one list text, and the settings file trims its values.
QString categoryNameProblem(const QString& name);

// Why the text cannot name a new field; empty text when it can.
QString fieldNameProblem(const QString& name);

// Why the text cannot stand for a field already in the table; looser than
// fieldNameProblem, so fields an older database holds stay reachable.
QString storedFieldNameProblem(const QString& name);

} // namespace store
