/*
 * Checks the pair of functions that escapes text for markup and turns it back, and the reader that
 * takes a field's value out of a cell's markup. Strings go in and strings come out, so no page or
 * database is involved. The tests share no state, and the two table-driven ones print the text at
 * fault when a case fails.
 */
#include "HtmlText.h"
#include "QtPrinters.h"

#include <gtest/gtest.h>

TEST(HtmlText, escapedTextComesBackUnchanged)
{
    const QStringList texts = {QStringLiteral("A&B"), QStringLiteral("<b>x</b>"),
                               QStringLiteral("O'Brien"), QStringLiteral("say \"hi\""),
                               QStringLiteral("张三 &amp; 李四"), QStringLiteral("</script>")};
    for (const QString& text : texts) {
        const QString escaped = escapeHtml(text);
        // An ampersand is not looked for, because every reference begins with one.
        EXPECT_FALSE(escaped.contains(QLatin1Char('<')) || escaped.contains(QLatin1Char('\'')) ||
                     escaped.contains(QLatin1Char('"')))
            << escaped.toStdString();
        // The sample that already holds &amp; needs its ampersand escaped again; otherwise it
        // would come back as a bare &.
        EXPECT_EQ(unescapeHtml(escaped), text);
    }
}

TEST(HtmlText, readCellValueFromSerialisedCells)
{
    const struct
    {
        QString html;
        // nullopt means the cell holds no field at all, while an empty string means a field
        // without a value. A null and an empty QString compare equal, so QString() covers both a
        // missing and an empty value attribute.
        std::optional<QString> value;
    } cases[] = {
        // as the engine serialises a cell: references for &, " and nbsp
        {QStringLiteral("&nbsp;姓名：<input type=\"text\" class=\"StyleCss\" size=\"50\" value=\"A&amp;B &quot;x&quot; O'Brien\">"),
         QStringLiteral("A&B \"x\" O'Brien")},
        {QStringLiteral("&nbsp;姓名：<input type=\"text\" class=\"StyleCss\" size=\"50\">"), QString()},
        {QStringLiteral("&nbsp;value=：<input type=\"text\" value=\"real\">"), QStringLiteral("real")},
        {QStringLiteral("&nbsp;x：<input type='text' value='it&#39;s' >"), QStringLiteral("it's")},
        {QStringLiteral("&nbsp;x：<input type=text value=plain>"), QStringLiteral("plain")},
        {QStringLiteral("&nbsp;x：<input type=\"text\" value=\"\">"), QString()},
        // the engine leaves "<" and ">" and line breaks unescaped inside a value
        {QStringLiteral("&nbsp;x：<input type=\"text\" value=\"Tom <input> tag\">"), QStringLiteral("Tom <input> tag")},
        {QStringLiteral("&nbsp;x：<input type=\"text\" value=\"a <input value=b\">"), QStringLiteral("a <input value=b")},
        {QStringLiteral("&nbsp;x：<input type=\"text\" value=\"value=&quot;v&quot;\n2\">"), QStringLiteral("value=\"v\"\n2")},
        {QStringLiteral("&nbsp;&lt;input value=x&gt;：<input type=\"text\" value=\"v\">"), QStringLiteral("v")},
        // a memo's text area: its escaped content, line breaks and all
        {QStringLiteral("&nbsp;备注：<textarea class=\"StyleCss memo\" rows=\"2\" oninput=\"a>b\">\n第一行\n&lt;/textarea&gt; &amp; &lt;input value=x&gt;</textarea>"),
         QStringLiteral("\n第一行\n</textarea> & <input value=x>")},
        {QStringLiteral("&nbsp;备注：<textarea rows=\"2\"></textarea>"), QString()},
        {QStringLiteral("&nbsp;&lt;textarea&gt;：<input type=\"text\" value=\"v\">"), QStringLiteral("v")},
        {QStringLiteral("-1"), std::nullopt},
        {QStringLiteral("E_GETELEMENTTEXTFAIL"), std::nullopt},
        {QStringLiteral(" 姓名：张三"), std::nullopt},
    };
    // Labels and values may contain text that looks like a tag or an attribute. In the third case
    // the label itself holds value=, yet the result must be real, from the input that follows.
    for (const auto& c : cases)
        EXPECT_EQ(readCellValue(c.html), c.value) << c.html.toStdString();
}

TEST(HtmlText, unknownReferencesStayAsWritten)
{
    // The hexadecimal 4E2D gives 中 and the decimal 25991 gives 文. The unknown name stays, and so
    // does &amp at the end, which lacks its semicolon.
    EXPECT_EQ(unescapeHtml(QStringLiteral("&bogus; &#x4E2D;&#25991; &amp")), QStringLiteral("&bogus; 中文 &amp"));
}
