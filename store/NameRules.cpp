/*
 * Checks proposed names and returns the first problem as a text to show, or an empty text when the
 * name passes. Category and field names share the checks for emptiness, control characters and
 * unpaired surrogates, and a later check runs only while no problem has been found. Names of
 * stored fields skip the white space and temporary column checks.
 */
#include "NameRules.h"

#include "ContactTable.h"

#include <algorithm>

namespace store {

namespace {

bool hasControlCharacter(const QString& name)
{
    return std::any_of(name.begin(), name.end(),
                       [](QChar c) { return c.category() == QChar::Other_Control; });
}

// QChar::isSpace also knows the ideographic space U+3000.
bool hasOuterWhiteSpace(const QString& name)
{
    // front() and back() need at least one character, hence the empty test first.
    return !name.isEmpty() && (name.front().isSpace() || name.back().isSpace());
}

// The rules both kinds of name share; kind is "分类名" or "字段名".
QString commonProblem(const QString& name, const QString& kind)
{
    if (name.isEmpty())
        return kind + QStringLiteral("不能为空");
    // Comes before the white space check, so a leading tab, which breaks both rules, is reported
    // as a control character.
    if (hasControlCharacter(name))
        return kind + QStringLiteral("不能含有控制字符（如换行符、制表符）");
    // The settings file keeps field names as search conditions, in code page bytes.
    if (!name.isValidUtf16())
        return kind + QStringLiteral("中有无法编码的字符（不成对的 UTF-16 代理项）");
    return {};
}

QString outerWhiteSpaceProblem(const QString& name, const QString& kind)
{
    if (hasOuterWhiteSpace(name))
        return kind + QStringLiteral("的开头和结尾不能是空白（包括全角空格）");
    return {};
}

} // namespace

QString categoryNameProblem(const QString& name)
{
    const QString kind = QStringLiteral("分类名");
    QString problem = commonProblem(name, kind);
    if (problem.isEmpty())
        problem = outerWhiteSpaceProblem(name, kind);
    // Only the ASCII comma is refused; the full-width one passes.
    if (problem.isEmpty() && name.contains(QLatin1Char(',')))
        problem = kind + QStringLiteral("不能含有英文逗号“,”");
    return problem;
}

QString storedFieldNameProblem(const QString& name)
{
    QString problem = commonProblem(name, QStringLiteral("字段名"));
    if (problem.isEmpty() && isFixedColumn(name))
        problem = QStringLiteral("“%1”是通讯录表自身的列，不是字段").arg(name);
    return problem;
}

// Builds on the check for stored fields, so a name accepted here is accepted there too.
QString fieldNameProblem(const QString& name)
{
    QString problem = storedFieldNameProblem(name);
    if (problem.isEmpty())
        problem = outerWhiteSpaceProblem(name, QStringLiteral("字段名"));
    if (problem.isEmpty() && sameIdentifier(name, kTemporaryColumn))
        problem = QStringLiteral("“%1”是更改字段类型时临时使用的列名，不能作为字段名")
                      .arg(kTemporaryColumn);
    return problem;
}

} // namespace store
