#include "config_file.h"

#include "file_checks.h"

#include <QCoreApplication>
#include <QHash>
#include <QRegularExpression>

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

QString unquoted(const QString &value)
{
    if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
        return value.mid(1, value.size() - 2);
    return value;
}

// A [line NAME] section's name is a part of topics, metric labels and unique ids, and names one
// line: what is wrong with it; empty for a good name or another section.
QString lineSectionProblem(const QString &section, int line, QHash<QString, int> *names)
{
    const std::optional<QString> name = lineSectionName(section);
    if (!name)
        return {};
    static const QRegularExpression form(QStringLiteral("^[A-Za-z0-9_-]+$"));
    if (!form.match(*name).hasMatch())
        return QCoreApplication::translate(
                   "ConfigFile", "线路名 \"%1\" 无效：只能用字母、数字、- 和 _（它是 MQTT 主题、"
                                 "指标标签和 Home Assistant 标识的一部分）")
            .arg(*name);
    if (const auto first = names->constFind(*name); first != names->constEnd())
        return QCoreApplication::translate("ConfigFile", "线路 %1 已在第 %2 行定义")
            .arg(*name)
            .arg(*first);
    names->insert(*name, line);
    return {};
}

QString emptySection(const QString &section)
{
    return QCoreApplication::translate("ConfigFile", "[%1] 段中没有键").arg(section);
}

} // namespace

std::optional<QString> lineSectionName(const QString &section)
{
    static const QRegularExpression form(QStringLiteral("^line(\\s+(.*))?$"));
    const auto match = form.match(section);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(2).trimmed();
}

ConfigFileOptions configFileOptions(const QString &text, const QString &name,
                                    const OptionKinds &kinds)
{
    ConfigFileOptions config;
    QString section;
    QHash<QString, int> given; // scope and key -> its line
    QHash<QString, int> lines; // a [line NAME] section's name -> its line
    int emptyLineSection = 0;  // the line of a [line NAME] section without a key yet
    const auto fail = [&config](const Origin &origin, const QString &what) {
        config.error = atOrigin(origin, what);
        config.options.clear();
        return config;
    };
    const QStringList textLines = text.split('\n');
    for (qsizetype n = 0; n < textLines.size(); ++n) {
        const QString line = textLines[n].trimmed();
        if (line.isEmpty() || line.startsWith('#') || line.startsWith(';'))
            continue;
        const Origin origin{name, int(n + 1), section};
        if (line.startsWith('[') && line.endsWith(']')) {
            if (emptyLineSection > 0)
                return fail({name, emptyLineSection, section}, emptySection(section));
            section = line.mid(1, line.size() - 2).trimmed();
            if (const QString problem = lineSectionProblem(section, origin.line, &lines);
                !problem.isEmpty())
                return fail(origin, problem);
            emptyLineSection = lineSectionName(section) ? origin.line : 0;
            continue;
        }
        emptyLineSection = 0;
        if (line.contains(QChar(0)))
            return fail(origin, QCoreApplication::translate("ConfigFile", "含 NUL 字符"));
        const qsizetype eq = line.indexOf('=');
        if (eq < 0)
            return fail(origin, QCoreApplication::translate("ConfigFile", "应为 键 = 值"));
        const QString key = line.left(eq).trimmed();
        const QString value = unquoted(line.mid(eq + 1).trimmed());
        const auto kind = kinds.constFind(key);
        if (kind == kinds.constEnd())
            return fail(origin,
                        QCoreApplication::translate("ConfigFile", "未知的键 \"%1\"").arg(key));
        // Which one was meant is not for the program to guess.
        const QString scoped = (lineSectionName(section) ? section : QString()) + '\n' + key;
        if (const auto first = given.constFind(scoped); first != given.constEnd())
            return fail(origin,
                        QCoreApplication::translate("ConfigFile", "键 \"%1\" 已在第 %2 行给出")
                            .arg(key)
                            .arg(*first));
        given.insert(scoped, origin.line);
        if (*kind == OptionKind::Flag) {
            const auto on = flagValue(value);
            if (!on)
                return fail(origin,
                            QCoreApplication::translate("ConfigFile", "%1 的值应为 true 或 false")
                                .arg(key));
            if (*on)
                config.options << GivenOption{key, {}, origin};
        } else {
            config.options << GivenOption{key, value, origin};
        }
    }
    if (emptyLineSection > 0)
        return fail({name, emptyLineSection, section}, emptySection(section));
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
    if (file.bytes.size() > kLargestConfig) {
        config.error =
            QCoreApplication::translate("ConfigFile", "配置文件 %1 太大（超过 64 KiB）").arg(path);
        return config;
    }
    return configFileOptions(QString::fromUtf8(file.bytes), path, kinds);
}
