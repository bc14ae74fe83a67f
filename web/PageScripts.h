#pragma once

#include <QString>
#include <QStringList>

// What the program injects into every page: Qt's channel script and our helpers, which
// find elements by the "exactly one" rule and route element events to sink numbers.
QString channelScriptSource();
QString helperScriptSource();

// The text as a JavaScript string literal: the only form in which texts enter scripts.
QString jsString(const QString& text);

// A call of one helper, its arguments already literals.
QString helperCall(const QString& helper, const QStringList& arguments);
