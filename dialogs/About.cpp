#include "About.h"

#include "AppWindow.h"
#include "ApplicationEvents.h"
#include "ErrorDisplay.h"
#include "OpenFolder.h"
#include "Shape.h"

#include <QFileInfo>
#include <QLabel>
#include <QPushButton>

namespace {

struct Text
{
    QString text;
    QPoint pos;
    int pixelSize;
    bool bold;
    QColor colour;
};

// One line of the blue half: the caption and the path, the path elided in the middle so that a
// deep folder keeps the box's size; the whole path shows as the tooltip.
void addPathLine(QWidget* parent, const QString& caption, const QString& path, QPoint pos,
                 int width, const QFont& font)
{
    QLabel* line = addLabel(parent, caption, pos, font, Qt::white);
    const QFontMetrics metrics = line->fontMetrics();
    line->setText(caption + metrics.elidedText(path, Qt::ElideMiddle,
                                               width - metrics.horizontalAdvance(caption)));
    line->setToolTip(path);
    line->setFixedSize(width, line->sizeHint().height());
}

} // namespace

TForm3::TForm3(TAppWindow* owner, const RuntimeLayout& layout) : QDialog(owner->widget())
{
    setWindowTitle(QStringLiteral("青禾通讯录"));
    letEnterMoveFocus(this);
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
    const QFont pathFont = resizedFont(dialogFont, 12, false);
    addPathLine(this, QStringLiteral("通讯录："), layout.databaseFile(), QPoint(224, 192), 196,
                pathFont);
    addPathLine(this, QStringLiteral("设置："), layout.settingsFile(), QPoint(224, 212), 196,
                pathFont);
    OpenDataFolderBtn = new QPushButton(QStringLiteral("打开通讯录文件夹"), this);
    OpenDataFolderBtn->setGeometry(224, 238, 124, 24);
    OpenDataFolderBtn->setAutoDefault(false);
    const QString dataFolder = QFileInfo(layout.databaseFile()).absolutePath();
    connect(OpenDataFolderBtn, &QPushButton::clicked, this,
            [this, dataFolder] { guarded([&] { openFolder(this, dataFolder); }); });
}
