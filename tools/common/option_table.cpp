/*
 * Shared checks and messages for option values: a value is parsed, held against its rule, and a
 * refusal is worded with the option's name.
 */
#include "option_table.h"

#include "protocol/numeric_text.h"

#include <QCoreApplication>

QSet<QString> givenNames(const QList<GivenOption> &given)
{
    QSet<QString> names;
    for (const GivenOption &g : given)
        names.insert(g.name);
    return names;
}

QString invalidValue(const GivenOption &given, const QString &rule)
{
    // All three texts go in with one arg() call, so a "%1" typed inside the value is not replaced
    // in turn.
    return QCoreApplication::translate("OptionTable", "选项 --%1 的值 \"%2\" 无效，%3")
        .arg(given.name, given.value, rule);
}

std::optional<int> wholeValue(const GivenOption &given, double low, double high, QString *problem)
{
    const auto number = parseNumber(given.value);
    // Text that is no number becomes low - 1, which fails the range test.
    const double whole = number ? wholePart(*number) : low - 1;
    if (whole >= low && whole <= high)
        return int(whole);
    *problem =
        invalidValue(given, QCoreApplication::translate("OptionTable", "应为 %1-%2")
                                .arg(QString::number(low, 'f', 0), QString::number(high, 'f', 0)));
    return std::nullopt;
}

QString nonEmpty(const GivenOption &given)
{
    if (!given.value.trimmed().isEmpty())
        return {};
    return QCoreApplication::translate("OptionTable", "选项 --%1 的值不能为空").arg(given.name);
}
