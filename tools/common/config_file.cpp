/*
 * Turns the text of a configuration file into a list of options, each with the place it came from.
 * readConfigFile() gets the bytes through the file checks and passes them on to
 * configFileOptions(), which goes line by line and stops at the first error. A result with an
 * error holds no options, so a caller never sees half a file.
 */
#include "config_file.h"

#include "file_checks.h"

#include <QCoreApplication>
#include <QHash>

namespace {

constexpr qint64 kLargestConfig = qint64(64) * 1024;

std::optional<bool> flagValue(const QString &text)
{
    const QString t = text.toLower();
    if (t == "true" || t == "yes" || t == "on" || t == "1")
        return true;
    if (t == "false" || t == "no" || t == "off" || t == "0")
        return false;
    return std::nullopt;
}

// Takes off one pair of quotes. The length check keeps a lone quote from counting as both ends.
// Spaces inside the quotes survive, as the value is trimmed before it comes here.
QString unquoted(const QString &value)
{
    if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
        return value.mid(1, value.size() - 2);
    return value;
}

} // namespace

ConfigFileOptions configFileOptions(const QString &text, const QString &name,
                                    const OptionKinds &kinds)
{
    ConfigFileOptions config;
    QString section;
    // Not emptied at a [section] line, so a key repeated under another section is refused too.
    QHash<QString, int> given; // key -> its line
    const QStringList lines = text.split('\n');
    for (qsizetype n = 0; n < lines.size(); ++n) {
        // Trimming also removes the '\r' of a file with CRLF line ends.
        const QString line = lines[n].trimmed();
        if (line.isEmpty() || line.startsWith('#') || line.startsWith(';'))
            continue;
        // Looked at before the '=' is searched for, so "[a=b]" is a section and not a key.
        if (line.startsWith('[') && line.endsWith(']')) {
            section = line.mid(1, line.size() - 2).trimmed();
            continue;
        }
        const Origin origin{name, int(n + 1), section};
        const auto fail = [&](const QString &what) {
            config.error = atOrigin(origin, what);
            config.options.clear();
            return config;
        };
        if (line.contains(QChar(0)))
            return fail(QCoreApplication::translate("ConfigFile", "含 NUL 字符"));
        // The first '=' divides the line: "key = a=b" gives the value "a=b".
        const qsizetype eq = line.indexOf('=');
        if (eq < 0)
            return fail(QCoreApplication::translate("ConfigFile", "应为 键 = 值"));
        const QString key = line.left(eq).trimmed();
        const QString value = unquoted(line.mid(eq + 1).trimmed());
        const auto kind = kinds.constFind(key);
        if (kind == kinds.constEnd())
            return fail(QCoreApplication::translate("ConfigFile", "未知的键 \"%1\"").arg(key));
        // Which one was meant is not for the program to guess.
        if (const auto first = given.constFind(key); first != given.constEnd())
            return fail(QCoreApplication::translate("ConfigFile", "键 \"%1\" 已在第 %2 行给出")
                            .arg(key)
                            .arg(*first));
        // Noted before the value is looked at, so that a flag set to false also counts as given
        // and cannot be set again further down.
        given.insert(key, origin.line);
        if (*kind == OptionKind::Flag) {
            const auto on = flagValue(value);
            if (!on)
                return fail(QCoreApplication::translate("ConfigFile", "%1 的值应为 true 或 false")
                                .arg(key));
            // A flag is on by being in the list, so false must add nothing.
            if (*on)
                config.options << GivenOption{key, {}, origin};
        } else {
            // A key of kind Refused is passed on here like any value; this function does not turn
            // it away.
            config.options << GivenOption{key, value, origin};
        }
    }
    return config;
}

ConfigFileOptions readConfigFile(const QString &path, const OptionKinds &kinds)
{
    ConfigFileOptions config;
    const CheckedFile file =
        readCheckedFile(path, QCoreApplication::translate("ConfigFile", "配置文件"),
                        FileRule::Owned, kLargestConfig);
    config.error = file.error;
    if (!config.error.isEmpty())
        return config;
    // The read stops one byte past the limit, so 65,536 bytes pass and 65,537 show that the file
    // is too large.
    if (file.bytes.size() > kLargestConfig) {
        config.error =
            QCoreApplication::translate("ConfigFile", "配置文件 %1 太大（超过 64 KiB）").arg(path);
        return config;
    }
    return configFileOptions(QString::fromUtf8(file.bytes), path, kinds);
}
