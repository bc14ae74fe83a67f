#include "MessageBoxes.h"

#include <QMessageBox>
#include <QPushButton>

namespace MsgBox {

namespace {

Answerer& answerer()
{
    static Answerer installed;
    return installed;
}

QMessageBox::Icon toQt(Icon icon)
{
    switch (icon) {
    case Icon::Information:
        return QMessageBox::Information;
    case Icon::Warning:
        return QMessageBox::Warning;
    case Icon::Question:
        return QMessageBox::Question;
    case Icon::Error:
        return QMessageBox::Critical;
    }
    return QMessageBox::NoIcon;
}

} // namespace

Answer show(QWidget* owner, const QString& text, const QString& caption, Icon icon,
            Buttons buttons)
{
    if (answerer())
        return answerer()({text, caption, icon, buttons, owner});

    QMessageBox box(toQt(icon), caption, text, QMessageBox::NoButton, owner);
    box.addButton(QStringLiteral("确定"), QMessageBox::AcceptRole);
    if (buttons == Buttons::OkCancel)
        box.setEscapeButton(
            box.addButton(QStringLiteral("取消"), QMessageBox::RejectRole));
    box.setWindowModality(owner ? Qt::WindowModal : Qt::ApplicationModal);
    box.exec();
    const bool accepted = box.buttonRole(box.clickedButton()) == QMessageBox::AcceptRole;
    return accepted || buttons == Buttons::Ok ? Answer::Ok : Answer::Cancel;
}

void setAnswerer(Answerer installed)
{
    answerer() = std::move(installed);
}

} // namespace MsgBox
