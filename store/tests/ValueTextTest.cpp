/*
 * Checks how field values move between the text a user writes, the value a column stores and the
 * text shown again, and how column declarations map to type codes and back. Most tests feed tables
 * of cases through storing and then showing, and compare the outcome with a fixed text or with a
 * second pass. Input that does not fit its kind has to raise StoreError, whose message is compared
 * word for word.
 */
#include "ValueText.h"
#include "FieldTypes.h"
#include "QtPrinters.h"
#include "StoreError.h"

#include <gtest/gtest.h>

using namespace store;

namespace {

struct WriteCase
{
    int typeCode;
    int size;
    QString written;
    QString readBack; // what the stored value shows as; null when the write is refused
};

// Stores the text and shows the stored value again. A refusal leaves as the StoreError of
// storedValue; the field name "f" matters only for such a message.
QString roundTrip(const WriteCase& c)
{
    const QVariant stored = storedValue(c.written, {c.typeCode, c.size}, QStringLiteral("f"));
    return valueText(stored, c.typeCode);
}

} // namespace

TEST(ValueText, declaredTypesMapBackToTheirCodes)
{
    // 1 and 255 are the smallest and largest sizes a text field may have; the other kinds have no
    // size and must come back with 0.
    const QList<ColumnKind> kinds = {{FieldType::WideString, 1}, {FieldType::WideString, 255},
                                     {FieldType::Integer, 0},    {FieldType::Memo, 0},
                                     {FieldType::Boolean, 0},    {FieldType::DateTime, 0}};
    for (const ColumnKind& kind : kinds) {
        const ColumnKind back = columnKind(declaredType(kind.typeCode, kind.size));
        EXPECT_EQ(back.typeCode, kind.typeCode)
            << declaredType(kind.typeCode, kind.size).toStdString();
        EXPECT_EQ(back.size, kind.size);
    }
    // Declarations other than those written above are understood too: lower case is accepted, the
    // size is taken from the brackets, and an unknown type gives code 0 instead of an error.
    EXPECT_EQ(columnKind(QStringLiteral("TEXT")).typeCode, FieldType::String);
    EXPECT_EQ(columnKind(QStringLiteral("char(10)")).size, 10);
    EXPECT_EQ(columnKind(QStringLiteral("INTEGER")).typeCode, FieldType::Integer);
    EXPECT_EQ(columnKind(QStringLiteral("REAL")).typeCode, 0);
}

TEST(ValueText, kindsOutsideTheFiveAndBadSizesAreRefused)
{
    // The size 15 is valid for a text field, so the code alone is the reason for the refusal.
    for (int code : {0, 1, 2, 6, 25, -1})
        EXPECT_THROW(declaredType(code, 15), StoreError) << code;
    // 0 and 256 lie just outside the accepted range of 1 to 255.
    for (int size : {0, -1, 256, 100000})
        EXPECT_THROW(declaredType(FieldType::WideString, size), StoreError) << size;
}

TEST(ValueText, writtenTextsReadBackInTheirKindsForms)
{
    // Each emoji takes two UTF-16 units, so the string has a length of 6. A field of size 2 must
    // keep two whole emoji, 4 units: sizes count characters, and a cut may not split a pair.
    const QString emoji = QStringLiteral("😀😀😀");
    // Text keeps "007" while an integer gives "7", and integers end at the 32-bit limits:
    // 2147483647 passes, 2147483648 does not. A boolean may be a beginning of the word in either
    // case, so "fAlS" is False, but "truer" is longer than the word and refused. For dates,
    // missing seconds become 00, a time of midnight is dropped from the shown text, and a day that
    // does not exist, such as 2003/2/30, is refused.
    const QList<WriteCase> cases = {
        {FieldType::WideString, 15, QStringLiteral("007"), QStringLiteral("007")},
        {FieldType::WideString, 5, QStringLiteral("abcdefgh"), QStringLiteral("abcde")},
        {FieldType::WideString, 2, emoji, QStringLiteral("😀😀")},
        {FieldType::Memo, 0, QStringLiteral("1.50"), QStringLiteral("1.50")},
        {FieldType::Memo, 0, QStringLiteral("a'b\"c\\d\ne"), QStringLiteral("a'b\"c\\d\ne")},
        {FieldType::Integer, 0, QStringLiteral("007"), QStringLiteral("7")},
        {FieldType::Integer, 0, QStringLiteral(" -12 "), QStringLiteral("-12")},
        {FieldType::Integer, 0, QStringLiteral("2147483647"), QStringLiteral("2147483647")},
        {FieldType::Integer, 0, QStringLiteral("-2147483648"), QStringLiteral("-2147483648")},
        {FieldType::Integer, 0, QStringLiteral("2147483648"), QString()},
        {FieldType::Integer, 0, QStringLiteral("12a"), QString()},
        {FieldType::Integer, 0, QStringLiteral("1.5"), QString()},
        {FieldType::Integer, 0, QStringLiteral("0x10"), QString()},
        {FieldType::Boolean, 0, QStringLiteral("t"), QStringLiteral("True")},
        {FieldType::Boolean, 0, QStringLiteral("TRUE"), QStringLiteral("True")},
        {FieldType::Boolean, 0, QStringLiteral("f"), QStringLiteral("False")},
        {FieldType::Boolean, 0, QStringLiteral("fAlS"), QStringLiteral("False")},
        {FieldType::Boolean, 0, QStringLiteral("x"), QString()},
        {FieldType::Boolean, 0, QStringLiteral("truer"), QString()},
        {FieldType::DateTime, 0, QStringLiteral("2003/7/25"), QStringLiteral("2003/7/25")},
        {FieldType::DateTime, 0, QStringLiteral("2003-07-25"), QStringLiteral("2003/7/25")},
        {FieldType::DateTime, 0, QStringLiteral("2003/7/25 8:05:09"),
         QStringLiteral("2003/7/25 8:05:09")},
        {FieldType::DateTime, 0, QStringLiteral("2003-07-25T18:05"),
         QStringLiteral("2003/7/25 18:05:00")},
        {FieldType::DateTime, 0, QStringLiteral("2003/7/25 0:00:00"), QStringLiteral("2003/7/25")},
        {FieldType::DateTime, 0, QStringLiteral("2003/2/30"), QString()},
        {FieldType::DateTime, 0, QStringLiteral("03/7/25"), QString()},
        {FieldType::DateTime, 0, QStringLiteral("2003/7/25 25:00:00"), QString()},
    };
    for (const WriteCase& c : cases) {
        // Adds the written text to a failure's output, which would otherwise not tell which case
        // of the loop failed.
        SCOPED_TRACE(c.written.toStdString());
        // Depends on QString() being null; an expected empty text would have to be written as a
        // non-null empty string to reach the other branch.
        if (c.readBack.isNull())
            EXPECT_THROW(roundTrip(c), StoreError);
        else
            EXPECT_EQ(roundTrip(c), c.readBack);
    }
}

// Showing a value and saving it unchanged must not alter it, or opening and saving a contact would
// slowly change its data.
TEST(ValueText, everyShownFormStoresTheSameValueAgain)
{
    // Values as a column may hold them, also those written by other programs.
    const struct
    {
        int typeCode;
        // Either a number or a text, since SQLite lets a column hold both whatever its declared
        // type.
        QVariant stored;
    } cases[] = {
        {FieldType::WideString, QStringLiteral(" 前后 ")},
        {FieldType::Memo, QStringLiteral("第一行\n第二行")},
        {FieldType::Integer, qint64(-2147483647 - 1)},
        {FieldType::Integer, QStringLiteral("007")},
        {FieldType::Boolean, QStringLiteral("True")},
        {FieldType::Boolean, qint64(0)},
        {FieldType::DateTime, QStringLiteral("0001/1/1")},
        {FieldType::DateTime, QStringLiteral("0999-01-01")},
        {FieldType::DateTime, QStringLiteral("0999/12/31 0:00:01")},
        {FieldType::DateTime, QStringLiteral("1000/1/1")},
        {FieldType::DateTime, QStringLiteral("9999/12/31 23:59:59")},
        {FieldType::DateTime, QStringLiteral("2003-07-25T08:05:09.5")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.toString().toStdString());
        // Only the text field needs a size, and 10 is more than the 4 characters of its case, so
        // no cut disturbs the comparison.
        const ColumnKind kind{c.typeCode, c.typeCode == FieldType::WideString ? 10 : 0};
        const QString shown = valueText(c.stored, c.typeCode);
        const QVariant storedAgain = storedValue(shown, kind, QStringLiteral("f"));
        EXPECT_EQ(valueText(storedAgain, c.typeCode), shown);
        // Compared with the value stored from the shown text, not with the original, whose form
        // may differ: the text "007" in an integer column is shown as "7" and stored from that.
        // From then on the value has to stay the same.
        EXPECT_EQ(storedValue(valueText(storedAgain, c.typeCode), kind, QStringLiteral("f")),
                  storedAgain);
    }
    // The year keeps its four digits while month and day lose their leading zeros; a shortened
    // year could not be relied on to be read again, as "03/7/25" is refused.
    EXPECT_EQ(valueText(QStringLiteral("0999-01-01"), FieldType::DateTime), QStringLiteral("0999/1/1"));
}

TEST(ValueText, emptyTextStoresNullForEveryKind)
{
    for (int code : {FieldType::WideString, FieldType::Integer, FieldType::Memo, FieldType::Boolean,
                     FieldType::DateTime}) {
        EXPECT_TRUE(storedValue(QString(), {code, 15}, QStringLiteral("f")).isNull()) << code;
        // The way back: a null from the column is shown as empty text, so an empty value survives
        // a round trip.
        EXPECT_EQ(valueText(QVariant(), code), QString());
    }
}

TEST(ValueText, refusalsCarryTheValueAndTheField)
{
    // Gives the text of the refusal, or an empty string when the value was accepted, which then
    // fails the comparison.
    const auto message = [](const QString& text, int code) {
        try {
            storedValue(text, {code, 0}, QStringLiteral("年龄"));
        } catch (const StoreError& error) {
            return error.message();
        }
        return QString();
    };
    EXPECT_EQ(message(QStringLiteral("abc"), FieldType::Integer),
              QStringLiteral("'abc' is not a valid integer value for field '年龄'"));
    EXPECT_EQ(message(QStringLiteral("x"), FieldType::Boolean),
              QStringLiteral("'x' is not a valid boolean value for field '年龄'"));
    // The value holds "%2" to show that it is put into the message literally; filling placeholders
    // one after another would replace the one inside the value. This message names no field.
    EXPECT_EQ(message(QStringLiteral("%2 明天"), FieldType::DateTime),
              QStringLiteral("'%2 明天' is not a valid date and time"));

    // A text longer than its field is refused whole; the field's name may hold "%2".
    try {
        // Where storedValue cuts "abcdefgh" to "abcde" for a field of size 5, wholeValue throws,
        // and its message gives both the limit and the actual length, here 5 and 6.
        wholeValue(QStringLiteral("abcdef"), {FieldType::WideString, 5}, QStringLiteral("%2栏"));
        ADD_FAILURE() << "the text must be refused";
    } catch (const StoreError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("“%2栏”最多 5 个字符，这个值有 6 个"));
    }
    // Exactly as long as the field allows, so the limit itself still passes and the text comes
    // back unchanged.
    EXPECT_EQ(wholeValue(QStringLiteral("abcde"), {FieldType::WideString, 5}, QStringLiteral("f")),
              QStringLiteral("abcde"));
}
