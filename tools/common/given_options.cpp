/*
 * Takes a command line apart into words and options, and looks options up by name.
 * splitCommandLine() decides from the kind of each option whether the next argument belongs to it;
 * values are kept as given, unchecked. lastValue() and isGiven() search the resulting list, and
 * atOrigin() puts the place of an option before a message.
 */
#include "given_options.h"

#include <QCoreApplication>

QString atOrigin(const Origin &origin, const QString &message)
{
    if (origin.file.isEmpty())
        return message;
    return QCoreApplication::translate("ConfigFile", "配置文件 %1 第 %2 行: %3")
        .arg(origin.file)
        .arg(origin.line)
        .arg(message);
}

SplitCommandLine splitCommandLine(const QStringList &arguments, const OptionKinds &kinds)
{
    SplitCommandLine split;
    // Keeps the first message and does not leave the loop; later errors are dropped.
    const auto fail = [&split](const QString &message) {
        if (split.error.isEmpty())
            split.error = message;
    };
    bool onlyWords = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &arg = arguments[i];
        // Anything without two dashes is a word, even "-x"; "-h" is the one exception.
        if (onlyWords || !arg.startsWith(QLatin1String("--"))) {
            if (!onlyWords && arg == QLatin1String("-h") && kinds.contains(QStringLiteral("help")))
                split.options << GivenOption{QStringLiteral("help"), {}, {}};
            else
                split.words << arg;
            continue;
        }
        if (arg == QLatin1String("--")) {
            onlyWords = true;
            continue;
        }
        QString name = arg.mid(2);
        std::optional<QString> value;
        // "--name=" gives an empty value, which is still a value and not a missing one.
        if (const qsizetype eq = name.indexOf('='); eq >= 0) {
            value = name.mid(eq + 1);
            name.truncate(eq);
        }
        // The name alone in a message: what follows "=" may be a secret mistyped.
        const auto kind = kinds.constFind(name);
        if (kind == kinds.constEnd()) {
            fail(QCoreApplication::translate("GivenOptions", "未知选项 --%1").arg(name));
            continue;
        }
        if (*kind == OptionKind::Flag) {
            if (value)
                fail(QCoreApplication::translate("GivenOptions", "选项 --%1 不带值").arg(name));
            // Recorded even after the error, so that "--help=1" still counts as --help.
            split.options << GivenOption{name, {}, {}};
            continue;
        }
        // Moves past the argument it takes, so that it is not read again as a word. A value that
        // begins with "--" has to be written with "=".
        if (!value && i + 1 < arguments.size() && !arguments[i + 1].startsWith(QLatin1String("--")))
            value = arguments[++i];
        if (!value && *kind == OptionKind::Value)
            fail(QCoreApplication::translate("GivenOptions", "选项 --%1 缺少值").arg(name));
        else
            split.options << GivenOption{name, value.value_or(QString()), {}};
    }
    return split;
}

std::optional<QString> lastValue(const QList<GivenOption> &options, const QString &name)
{
    // From the end, so that a later option overrides an earlier one.
    for (qsizetype i = options.size() - 1; i >= 0; --i)
        if (options[i].name == name)
            return options[i].value;
    return std::nullopt;
}

bool isGiven(const QList<GivenOption> &options, const QString &name)
{
    // Works for flags too: their value is an empty string, but it is there.
    return lastValue(options, name).has_value();
}
