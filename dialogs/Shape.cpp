/*
 * Paints the plain or rounded background shapes and builds the coloured labels that go with them.
 * A shape takes its kind, fill and geometry once, in the constructor, and paints from them
 * afterwards.
 */
#include "Shape.h"

#include <QLabel>
#include <QPainter>

#include <algorithm>

TShape::TShape(Kind kind, const QColor& fill, const QRect& geometry, QWidget* parent)
    : QWidget(parent), m_kind(kind), m_fill(fill)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setGeometry(geometry);
}

void TShape::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Only the curved corners need smoothing; straight edges stay sharp without it.
    painter.setRenderHint(QPainter::Antialiasing, m_kind == Kind::RoundRect);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_fill);
    if (m_kind == Kind::Rectangle) {
        painter.drawRect(rect());
        return;
    }
    // The corner ellipse is a quarter of the shorter side, as the classic rounded shape had.
    const qreal radius = std::min(width(), height()) / 8.0;
    // For a shape 200 by 80 the radius is 80 / 8 = 10, so the corner ellipse is 20 across.
    painter.drawRoundedRect(QRectF(rect()), radius, radius);
}

QFont resizedFont(QFont font, int pixelSize, bool bold)
{
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

QLabel* addLabel(QWidget* parent, const QString& text, QPoint pos, const QFont& font,
                 const QColor& colour)
{
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    // The size is computed from the font, so this has to come after setFont.
    label->adjustSize();
    label->move(pos);
    return label;
}
