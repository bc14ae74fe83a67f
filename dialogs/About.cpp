#include "About.h"

#include "AppWindow.h"
#include "RuntimeLayout.h"
#include "Shape.h"

#include <QLabel>

namespace {

struct Text
{
    QString text;
    QPoint pos;
    int pixelSize;
    bool bold;
    QColor colour;
};

} // namespace

TForm3::TForm3(TAppWindow* owner) : QDialog(owner->widget())
{
    setWindowTitle(QStringLiteral("青禾通讯录"));
    const QFont dialogFont = resizedFont(owner->widget()->font(), 13, false);
    setFont(dialogFont);
    setFixedSize(428, 287);

    const QColor blue = shapeBlue();
    new TShape(TShape::Kind::RoundRect, blue, QRect(2, 2, 425, 37), this);
    new TShape(TShape::Kind::Rectangle, blue, QRect(2, 34, 425, 251), this);
    new TShape(TShape::Kind::Rectangle, Qt::white, QRect(2, 34, 212, 251), this);

    QFont kuFont = resizedFont(dialogFont, 36, true);
    kuFont.setFamilies({QStringLiteral("Times New Roman"), QStringLiteral("Liberation Serif"),
                        QStringLiteral("Noto Serif CJK SC")});
    addLabel(this, QStringLiteral("KU"), QPoint(64, 48), kuFont,
             palette().color(QPalette::WindowText));

    // The slogan runs across the edge of the white half: blue on white, white on blue.
    const Text texts[] = {
        {QStringLiteral("关于"), {198, 11}, 15, true, Qt::white},
        {QStringLiteral("软件"), {116, 67}, 16, true, blue},
        {QStringLiteral("精雕"), {162, 99}, 24, true, blue},
        {QStringLiteral("细琢"), {215, 107}, 16, true, Qt::white},
        {QStringLiteral("品"), {263, 100}, 32, true, Qt::white},
        {QStringLiteral("质优良^_^"), {303, 108}, 16, true, Qt::white},
        {QStringLiteral("版本：Test0.5.2"), {48, 216}, 13, false, blue},
        {QStringLiteral("日期：2003.7.25"), {48, 240}, 13, false, blue},
    };
    for (const Text& text : texts)
        addLabel(this, text.text, text.pos, resizedFont(dialogFont, text.pixelSize, text.bold),
                 text.colour);

    // Where the user's data is, for backups and moves: the blue half's lower part holds it.
    const RuntimeLayout layout;
    QLabel* whereData = addLabel(
        this,
        QStringLiteral("通讯录：%1\n设置：%2").arg(layout.databaseFile(), layout.settingsFile()),
        QPoint(224, 168), resizedFont(dialogFont, 12, false), Qt::white);
    whereData->setWordWrap(true);
    whereData->setTextInteractionFlags(Qt::TextSelectableByMouse);
    whereData->setGeometry(224, 168, 196, 112);
    whereData->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
}
