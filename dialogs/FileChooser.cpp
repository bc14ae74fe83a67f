/*
 * Returns a file name from a one-shot preloaded answer if there is one, and otherwise from the Qt
 * file dialog.
 */
#include "FileChooser.h"

#include <QFileDialog>

#include <optional>

namespace FileChooser {

namespace {

// The optional keeps "nothing preloaded" apart from a preloaded empty name, which stands for a
// cancelled dialog.
std::optional<QString>& preloaded()
{
    static std::optional<QString> name;
    return name;
}

// Resets the slot while taking the name, so one preload answers one dialog and the next is shown
// normally.
std::optional<QString> takePreloaded()
{
    std::optional<QString> name = preloaded();
    preloaded().reset();
    return name;
}

} // namespace

QString openFileName(QWidget* owner, const QString& caption, const QString& filter)
{
    if (const std::optional<QString> name = takePreloaded())
        return *name;
    return QFileDialog::getOpenFileName(owner, caption, QString(), filter);
}

QString saveFileName(QWidget* owner, const QString& caption, const QString& filter,
                     const QString& suggested)
{
    if (const std::optional<QString> name = takePreloaded())
        return *name;
    return QFileDialog::getSaveFileName(owner, caption, suggested, filter);
}

void setNextFileName(const QString& name)
{
    preloaded() = name;
}

} // namespace FileChooser
