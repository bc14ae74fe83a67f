#include "ProgramLook.h"

#include "ChineseTexts.h"

#include <QApplication>

namespace {

const QString kFaceFamily = QStringLiteral("Noto Sans CJK SC");

} // namespace

QFont programFont(int pixelSize)
{
    QFont font(kFaceFamily);
    font.setPixelSize(pixelSize);
    return font;
}

void applyProgramLook()
{
    installChineseTranslations();
    QFont font = QApplication::font();
    font.setFamilies({kFaceFamily});
    QApplication::setFont(font);
}
