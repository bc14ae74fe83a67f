#pragma once

#include <QString>

#include <exception>
#include <utility>

// The application's standard error box: an error that escapes a handler is shown here
// and the program goes on.
void showStandardError(const QString& message);

// Runs a page handler, browser event handler or dialog slot so that no exception ever
// passes through Qt's event dispatch.
template <typename Handler>
void guarded(Handler&& handler)
{
    try {
        std::forward<Handler>(handler)();
    } catch (const std::exception& error) {
        showStandardError(QString::fromUtf8(error.what()));
    } catch (...) {
        showStandardError(QString());
    }
}
