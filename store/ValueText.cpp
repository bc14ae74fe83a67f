#include "ValueText.h"

#include "FieldTypes.h"
#include "StoreError.h"

#include <QDateTime>
#include <QRegularExpression>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <optional>

namespace store {

namespace {

constexpr int kMaxTextSize = 255;
// Yes/no values are stored in their shown form, so a search finds what the page shows.
const QString kYes = QStringLiteral("True");
const QString kNo = QStringLiteral("False");

int sizeInParentheses(QStringView type)
{
    const qsizetype open = type.indexOf(u'(');
    if (open < 0)
        return 0;
    const QStringView inside = type.sliced(open + 1).trimmed();
    qsizetype digits = 0;
    while (digits < inside.size() && inside.at(digits) >= u'0' && inside.at(digits) <= u'9')
        ++digits;
    return inside.first(digits).toInt();
}

// Reads a date and time text from left to right, one piece at a time.
class DateTimeReader
{
public:
    explicit DateTimeReader(const QString& text) : m_text(text) {}

    // A number of minDigits to maxDigits digits, or -1.
    int number(int minDigits, int maxDigits)
    {
        int value = 0;
        int digits = 0;
        while (digits < maxDigits && m_at < m_text.size() && isDigit(m_text.at(m_at))) {
            value = value * 10 + (m_text.at(m_at++).unicode() - u'0');
            ++digits;
        }
        return digits >= minDigits ? value : -1;
    }

    bool skip(QStringView oneOf)
    {
        if (m_at < m_text.size() && oneOf.contains(m_text.at(m_at))) {
            ++m_at;
            return true;
        }
        return false;
    }

    void skipDigits()
    {
        while (m_at < m_text.size() && isDigit(m_text.at(m_at)))
            ++m_at;
    }

    void skipBlanks()
    {
        while (skip(u" "))
            continue;
    }

    bool atEnd() const { return m_at == m_text.size(); }

private:
    static bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

    QStringView m_text;
    qsizetype m_at = 0;
};

// The shown forms and ISO forms: a four-digit year, month and day joined by "/" or "-", then
// optionally blanks or "T" and hours:minutes with optional seconds.
std::optional<QDateTime> parseDateTime(const QString& text)
{
    const QString trimmed = text.trimmed();
    DateTimeReader reader(trimmed);
    const int year = reader.number(4, 4);
    const int month = reader.skip(u"/-") ? reader.number(1, 2) : -1;
    const int day = reader.skip(u"/-") ? reader.number(1, 2) : -1;
    int hour = 0;
    int minute = 0;
    int second = 0;
    if (reader.skip(u" T")) {
        reader.skipBlanks();
        hour = reader.number(1, 2);
        minute = reader.skip(u":") ? reader.number(1, 2) : -1;
        if (reader.skip(u":")) {
            second = reader.number(1, 2);
            if (reader.skip(u"."))
                reader.skipDigits();
        }
    }
    if (!reader.atEnd() || std::min({year, month, day, hour, minute, second}) < 0)
        return std::nullopt;
    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    // A wall-clock value: in UTC no time zone is looked up for it, so a local-time gap cannot
    // move it and showing it costs no read of the zone file.
    return QDateTime(date, time, Qt::UTC);
}

// The Chinese (zh-CN) short date and long time forms, "2003/7/25 8:05:09", whatever the
// machine's locale: the C locale's two-digit years would lose the century on the next save.
// The year always has its four digits ("0999/1/1"), as the reader wants them back.
QString shownDateTime(const QDateTime& value)
{
    const QDate date = value.date();
    const QTime time = value.time();
    char text[40];
    const int length =
        time == QTime(0, 0)
            ? std::snprintf(text, sizeof text, "%04d/%d/%d", date.year(), date.month(), date.day())
            : std::snprintf(text, sizeof text, "%04d/%d/%d %d:%02d:%02d", date.year(), date.month(),
                            date.day(), time.hour(), time.minute(), time.second());
    return QString::fromLatin1(text, length);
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
    if (kNo.startsWith(trimmed, Qt::CaseInsensitive))
        return false;
    if (kYes.startsWith(trimmed, Qt::CaseInsensitive))
        return true;
    return std::nullopt;
}

// Text, long text and columns of no known kind take the text as it is.
bool isTextKind(int typeCode)
{
    return typeCode != FieldType::Integer && typeCode != FieldType::Boolean &&
           typeCode != FieldType::DateTime;
}

} // namespace

QString declaredType(int typeCode, int size)
{
    switch (typeCode) {
    case FieldType::WideString:
        if (!isTextSize(size))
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

// Every column of every page load passes here, so it reads the text in place.
ColumnKind columnKind(const QString& declaredType)
{
    const QStringView type = QStringView(declaredType).trimmed();
    const auto startsWith = [type](QLatin1String word) {
        return type.startsWith(word, Qt::CaseInsensitive);
    };
    const auto contains = [type](QLatin1String word) {
        return type.contains(word, Qt::CaseInsensitive);
    };
    if (startsWith(QLatin1String("VARCHAR")) || startsWith(QLatin1String("NVARCHAR")))
        return {FieldType::WideString, sizeInParentheses(type)};
    if (startsWith(QLatin1String("MEMO")))
        return {FieldType::Memo, 0};
    if (startsWith(QLatin1String("YESNO")))
        return {FieldType::Boolean, 0};
    if (startsWith(QLatin1String("DATETIME")))
        return {FieldType::DateTime, 0};
    // SQLite's own affinity rules decide the rest.
    if (contains(QLatin1String("INT")))
        return {FieldType::Integer, 0};
    if (contains(QLatin1String("CHAR")) || contains(QLatin1String("CLOB")) ||
        contains(QLatin1String("TEXT")))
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
        bool isNumber = false;
        const qlonglong number = text.toLongLong(&isNumber);
        const bool isYes = isNumber ? number != 0 : text.compare(kYes, Qt::CaseInsensitive) == 0;
        const bool isNo = isNumber ? number == 0 : text.compare(kNo, Qt::CaseInsensitive) == 0;
        return isYes ? kYes : isNo ? kNo : text;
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
            return *value ? kYes : kNo;
        throw StoreError(QStringLiteral("'%1' is not a valid boolean value for field '%2'")
                             .arg(text, fieldName));
    default:
        if (const std::optional<QDateTime> value = parseDateTime(text))
            return shownDateTime(*value);
        throw StoreError(QStringLiteral("'%1' is not a valid date and time").arg(text));
    }
}

qsizetype characterCount(const QString& text)
{
    return text.size() -
           std::count_if(text.begin(), text.end(), [](QChar c) { return c.isLowSurrogate(); });
}

bool isTextSize(int size)
{
    return size >= 1 && size <= kMaxTextSize;
}

bool fitsColumn(const QString& text, const ColumnKind& kind)
{
    return kind.typeCode != FieldType::WideString || kind.size <= 0 ||
           characterCount(text) <= kind.size;
}

QVariant wholeValue(const QString& text, const ColumnKind& kind, const QString& fieldName)
{
    if (!fitsColumn(text, kind))
        throw StoreError(
            QStringLiteral("“%1”最多 %2 个字符，这个值有 %3 个")
                .arg(fieldName, QString::number(kind.size), QString::number(characterCount(text))));
    return storedValue(text, kind, fieldName);
}

} // namespace store
