#pragma once

#include <QString>

class QWidget;

// Every file dialog of the program goes through here, so tests can answer them without a
// person: a preloaded name is taken instead of showing the dialog.
namespace FileChooser {

// Empty text when the user cancelled.
QString openFileName(QWidget* owner, const QString& caption, const QString& filter);
QString saveFileName(QWidget* owner, const QString& caption, const QString& filter,
                     const QString& suggested);

// The next dialog returns this name at once (empty: as if cancelled). Tests only.
void setNextFileName(const QString& name);

} // namespace FileChooser
