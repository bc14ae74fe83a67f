#include "ErrorDisplay.h"

#include "MessageBoxes.h"

#include <QApplication>

void showStandardError(const QString& message)
{
    MsgBox::show(QApplication::activeWindow(), message, QStringLiteral("青禾通讯录"),
                 MsgBox::Icon::Error);
}
