#pragma once

#include <QColor>
#include <QWidget>

class QLabel;

// A filled shape drawn behind the dialogs' controls: a plain rectangle, or one with curved
// corners. It takes no input.
class TShape : public QWidget
{
    Q_OBJECT
public:
    enum class Kind { Rectangle, RoundRect };

    TShape(Kind kind, const QColor& fill, const QRect& geometry, QWidget* parent);

    Kind kind() const { return m_kind; }
    QColor fill() const { return m_fill; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Kind m_kind;
    QColor m_fill;
};

// The blue of the dialogs' column shapes and headings.
inline QColor shapeBlue()
{
    return QColor(90, 130, 214);
}

// The given font at another pixel size and weight.
QFont resizedFont(QFont font, int pixelSize, bool bold);

// A transparent label at pos, as large as its text.
QLabel* addLabel(QWidget* parent, const QString& text, QPoint pos, const QFont& font,
                 const QColor& colour);
