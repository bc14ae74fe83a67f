#pragma once

#include <QString>

#include <functional>

class QWidget;

// Every message box of the program goes through here, so captions and icons stay uniform
// and tests can answer boxes without a person.
namespace MsgBox {

enum class Icon { Information, Warning, Question, Error };
enum class Buttons { Ok, OkCancel };
enum class Answer { Ok, Cancel };

struct Shown
{
    QString text;
    QString caption;
    Icon icon;
    Buttons buttons;
    QWidget* owner;
};

// Shows a modal box and returns the button pressed; closing the box counts as Cancel
// (as Ok when Ok is the only button).
Answer show(QWidget* owner, const QString& text, const QString& caption, Icon icon,
            Buttons buttons = Buttons::Ok);

// Tests install an answerer: boxes are then handed to it instead of being shown.
using Answerer = std::function<Answer(const Shown&)>;
void setAnswerer(Answerer answerer);

} // namespace MsgBox
