// What the options dialog's files share: field kinds, name matching, quiet lists, columns.

#pragma once

#include "FieldTypes.h"

#include <QListWidget>
#include <QString>
#include <QWidget>

#include <array>
#include <initializer_list>

namespace option_setup {

// TypeCb's items in order, with the type code each one stands for.
struct FieldKind
{
    QString text;
    int code;
};
inline const std::array<FieldKind, 5> kFieldKinds = {{
    {QStringLiteral("文本型"), FieldType::WideString},
    {QStringLiteral("数字型"), FieldType::Integer},
    {QStringLiteral("备注型"), FieldType::Memo},
    {QStringLiteral("是/否型"), FieldType::Boolean},
    {QStringLiteral("日期/时间型"), FieldType::DateTime},
}};
constexpr int kTextKind = 0;

// Names match as the database matches them: Latin letters without regard to case, every
// other character exactly.
inline bool sameName(const QString& a, const QString& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const char16_t x = a.at(i).unicode();
        const char16_t y = b.at(i).unicode();
        if (x != y && (x > 0x7f || y > 0x7f || QChar::toLower(x) != QChar::toLower(y)))
            return false;
    }
    return true;
}

// The lists' click handlers answer the user only; changes made by the dialog's own code
// go through these and raise none.
inline void fillList(QListWidget* list, const QStringList& items)
{
    const QSignalBlocker quiet(list);
    list->clear();
    list->addItems(items);
}

inline void selectRow(QListWidget* list, int row)
{
    const QSignalBlocker quiet(list);
    list->setCurrentRow(row);
}

inline void enableAll(std::initializer_list<QWidget*> widgets, bool enabled)
{
    for (QWidget* widget : widgets)
        widget->setEnabled(enabled);
}

// Geometry of the columns on both pages, in the page's coordinates.
constexpr int kHeaderTop = 4;
constexpr int kHeaderHeight = 37;
constexpr int kBodyTop = 36;
constexpr int kColumnBottom = 350;
constexpr int kColumnMargin = 8;

struct Column
{
    int left;
    int right;
    int x() const { return left + kColumnMargin; }
    int width() const { return right - left - 2 * kColumnMargin; }
};

// The search conditions' column on "其它设置"; their lists drop down no further than its edge.
constexpr Column kSearchColumn{193, 554};

} // namespace option_setup
