#include "ValueText.h"

#include "FieldTypes.h"
#include "StoreError.h"

#include <QDateTime>
#include <QRegularExpression>

#include <algorithm>
#include <iterator>
#include <limits>
#include <optional>

namespace store {

namespace {

constexpr int kMaxTextSize = 255;

// Dates show in the Chinese (zh-CN) short date and long time forms, "2003/7/25 8:05:09",
// whatever the machine's locale: the C locale's two-digit years would lose the century on
// the next save.
const QString kStoredDateTime = QStringLiteral("yyyy-MM-dd HH:mm:ss");

int sizeInParentheses(const QString& type)
{
    static const QRegularExpression size(QStringLiteral("\\(\\s*([0-9]+)"));
    const QRegularExpressionMatch match = size.match(type);
    return match.hasMatch() ? match.captured(1).toInt() : 0;
}

int digitsAt(const QString& text, qsizetype from, qsizetype count)
{
    int value = 0;
    for (qsizetype i = from; i < from + count; ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c - u'0');
    }
    return value;
}

std::optional<QDateTime> validDateTime(int year, int month, int day, int hour, int minute,
                                       int second)
{
    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(date, time);
}

// The form every date and time is stored in, read without a regular expression: a page
// shows many of them.
std::optional<QDateTime> parseStoredForm(const QString& text)
{
    if (text.size() != 19 || text.at(4) != u'-' || text.at(7) != u'-' || text.at(10) != u' ' ||
        text.at(13) != u':' || text.at(16) != u':')
        return std::nullopt;
    const int parts[] = {digitsAt(text, 0, 4),  digitsAt(text, 5, 2),  digitsAt(text, 8, 2),
                         digitsAt(text, 11, 2), digitsAt(text, 14, 2), digitsAt(text, 17, 2)};
    if (std::any_of(std::begin(parts), std::end(parts), [](int part) { return part < 0; }))
        return std::nullopt;
    return validDateTime(parts[0], parts[1], parts[2], parts[3], parts[4], parts[5]);
}

// The shown forms and ISO forms: year/month/day with "/" or "-", then optionally a time.
std::optional<QDateTime> parseDateTime(const QString& text)
{
    if (const std::optional<QDateTime> stored = parseStoredForm(text))
        return stored;
    static const QRegularExpression form(
        QStringLiteral("^([0-9]{4})[/-]([0-9]{1,2})[/-]([0-9]{1,2})"
                       "(?:[ T]+([0-9]{1,2}):([0-9]{1,2})(?::([0-9]{1,2})(?:\\.[0-9]+)?)?)?$"));
    const QRegularExpressionMatch match = form.match(text.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    return validDateTime(match.captured(1).toInt(), match.captured(2).toInt(),
                         match.captured(3).toInt(), match.captured(4).toInt(),
                         match.captured(5).toInt(), match.captured(6).toInt());
}

QString shownDateTime(const QDateTime& value)
{
    const QDate date = value.date();
    const QTime time = value.time();
    QString text = QString::number(date.year()) + u'/' + QString::number(date.month()) + u'/' +
                   QString::number(date.day());
    if (time == QTime(0, 0))
        return text;
    const auto twoDigits = [](int part) { return QString::number(part).rightJustified(2, u'0'); };
    return text + u' ' + QString::number(time.hour()) + u':' + twoDigits(time.minute()) + u':' +
           twoDigits(time.second());
}

// Counts characters, not UTF-16 units, so an emoji is never split in half.
QString cutToSize(const QString& text, int size)
{
    qsizetype units = 0;
    for (int characters = 0; units < text.size() && characters < size; ++characters)
        units += text.at(units).isHighSurrogate() && units + 1 < text.size() ? 2 : 1;
    return text.left(units);
}

std::optional<int> parseInteger(const QString& text)
{
    static const QRegularExpression decimal(QStringLiteral("^[+-]?[0-9]+$"));
    const QString trimmed = text.trimmed();
    if (!decimal.match(trimmed).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qlonglong value = trimmed.toLongLong(&ok);
    if (!ok || value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(value);
}

// A leading part of "False" stores no, else a leading part of "True" stores yes.
std::optional<bool> parseYesNo(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (QStringLiteral("False").startsWith(trimmed, Qt::CaseInsensitive))
        return false;
    if (QStringLiteral("True").startsWith(trimmed, Qt::CaseInsensitive))
        return true;
    return std::nullopt;
}

bool isTextKind(int typeCode)
{
    return typeCode == FieldType::WideString || typeCode == FieldType::String ||
           typeCode == FieldType::Memo || typeCode == 0;
}

} // namespace

QString declaredType(int typeCode, int size)
{
    switch (typeCode) {
    case FieldType::WideString:
        if (size < 1 || size > kMaxTextSize)
            throw StoreError(QStringLiteral("文本型字段的长度必须在 1 到 %1 之间（给出的是 %2）")
                                 .arg(kMaxTextSize)
                                 .arg(size));
        return QStringLiteral("VARCHAR(%1)").arg(size);
    case FieldType::Integer:
        return QStringLiteral("INT");
    case FieldType::Memo:
        return QStringLiteral("MEMO TEXT");
    case FieldType::Boolean:
        return QStringLiteral("YESNO TEXT");
    case FieldType::DateTime:
        return QStringLiteral("DATETIME TEXT");
    default:
        throw StoreError(QStringLiteral("不支持的字段类型代码 %1").arg(typeCode));
    }
}

ColumnKind columnKind(const QString& declaredType)
{
    const QString type = declaredType.trimmed().toUpper();
    if (type.startsWith(QLatin1String("VARCHAR")) || type.startsWith(QLatin1String("NVARCHAR")))
        return {FieldType::WideString, sizeInParentheses(type)};
    if (type.startsWith(QLatin1String("MEMO")))
        return {FieldType::Memo, 0};
    if (type.startsWith(QLatin1String("YESNO")))
        return {FieldType::Boolean, 0};
    if (type.startsWith(QLatin1String("DATETIME")))
        return {FieldType::DateTime, 0};
    // SQLite's own affinity rules decide the rest.
    if (type.contains(QLatin1String("INT")))
        return {FieldType::Integer, 0};
    if (type.contains(QLatin1String("CHAR")) || type.contains(QLatin1String("CLOB")) ||
        type.contains(QLatin1String("TEXT")))
        return {FieldType::String, sizeInParentheses(type)};
    return {};
}

QString valueText(const QVariant& stored, int typeCode)
{
    if (stored.isNull())
        return QString();
    const bool storedAsInteger =
        stored.typeId() == QMetaType::LongLong || stored.typeId() == QMetaType::Int;
    if (typeCode == FieldType::Integer && storedAsInteger)
        return QString::number(stored.toLongLong());
    const QString text = stored.toString();
    switch (typeCode) {
    case FieldType::Integer: {
        const std::optional<int> value = parseInteger(text);
        return value ? QString::number(*value) : text;
    }
    case FieldType::Boolean: {
        bool ok = false;
        const qlonglong value = text.toLongLong(&ok);
        if (!ok)
            return text;
        return value != 0 ? QStringLiteral("True") : QStringLiteral("False");
    }
    case FieldType::DateTime: {
        const std::optional<QDateTime> value = parseDateTime(text);
        return value ? shownDateTime(*value) : text;
    }
    default:
        return text;
    }
}

QVariant storedValue(const QString& text, const ColumnKind& kind, const QString& fieldName)
{
    if (isTextKind(kind.typeCode)) {
        if (text.isEmpty())
            return QVariant();
        return kind.typeCode == FieldType::WideString && kind.size > 0 ? cutToSize(text, kind.size)
                                                                       : text;
    }
    if (text.trimmed().isEmpty())
        return QVariant();
    switch (kind.typeCode) {
    case FieldType::Integer:
        if (const std::optional<int> value = parseInteger(text))
            return *value;
        throw StoreError(QStringLiteral("'%1' is not a valid integer value for field '%2'")
                             .arg(text, fieldName));
    case FieldType::Boolean:
        if (const std::optional<bool> value = parseYesNo(text))
            return *value ? 1 : 0;
        throw StoreError(QStringLiteral("'%1' is not a valid boolean value for field '%2'")
                             .arg(text, fieldName));
    default:
        if (const std::optional<QDateTime> value = parseDateTime(text))
            return value->toString(kStoredDateTime);
        throw StoreError(QStringLiteral("'%1' is not a valid date and time").arg(text));
    }
}

} // namespace store
