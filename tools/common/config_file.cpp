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

} // namespace

std::optional<QString> lineSectionName(const QString &section)
{
    static const QRegularExpression form(QStringLiteral("^line(\\s+(.*))?$"));
    const auto match = form.match(section);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(2).trimmed();
}

namespace {

// A configuration file taken in line by line: the options so far, and what the rules of the
// lines after need to know of those before.
class FileReader
{
  public:
    FileReader(const QString &name, const OptionKinds &kinds) : name_(name), kinds_(kinds) {}

    // One line, trimmed; what is wrong with it, with where it is, or nothing.
    QString take(const QString &line, int number)
    {
        if (line.isEmpty() || line.startsWith('#') || line.startsWith(';'))
            return {};
        const Origin origin{name_, number, section_};
        if (line.startsWith('[') && line.endsWith(']'))
            return takeSection(line.mid(1, line.size() - 2).trimmed(), origin);
        emptyLineSection_ = 0;
        return takeKey(line, origin);
    }

    // After the last line: a [line NAME] section left empty.
    QString finish() const
    {
        if (emptyLineSection_ == 0)
            return {};
        return atOrigin({name_, emptyLineSection_, section_},
                        QCoreApplication::translate("ConfigFile", "[%1] 段中没有键").arg(section_));
    }

    QList<GivenOption> options;

  private:
    QString takeSection(const QString &section, const Origin &origin)
    {
        if (QString empty = finish(); !empty.isEmpty())
            return empty;
        section_ = section;
        if (const QString problem = lineSectionProblem(section, origin.line, &lineSections_);
            !problem.isEmpty())
            return atOrigin(origin, problem);
        emptyLineSection_ = lineSectionName(section) ? origin.line : 0;
        return {};
    }

    QString takeKey(const QString &line, const Origin &origin)
    {
        if (line.contains(QChar(0)))
            return atOrigin(origin, QCoreApplication::translate("ConfigFile", "含 NUL 字符"));
        const qsizetype eq = line.indexOf('=');
        if (eq < 0)
            return atOrigin(origin, QCoreApplication::translate("ConfigFile", "应为 键 = 值"));
        const QString key = line.left(eq).trimmed();
        const QString value = unquoted(line.mid(eq + 1).trimmed());
        const auto kind = kinds_.constFind(key);
        if (kind == kinds_.constEnd())
            return atOrigin(origin,
                            QCoreApplication::translate("ConfigFile", "未知的键 \"%1\"").arg(key));
        // Which one was meant is not for the program to guess. A [line NAME] section is a
        // scope of its own; any other section is the file's.
        const QString scoped = (lineSectionName(section_) ? section_ : QString()) + '\n' + key;
        if (const auto first = given_.constFind(scoped); first != given_.constEnd())
            return atOrigin(origin,
                            QCoreApplication::translate("ConfigFile", "键 \"%1\" 已在第 %2 行给出")
                                .arg(key)
                                .arg(*first));
        given_.insert(scoped, origin.line);
        if (*kind != OptionKind::Flag) {
            options << GivenOption{key, value, origin};
            return {};
        }
        const auto on = flagValue(value);
        if (!on)
            return atOrigin(
                origin,
                QCoreApplication::translate("ConfigFile", "%1 的值应为 true 或 false").arg(key));
        if (*on)
            options << GivenOption{key, {}, origin};
        return {};
    }

    QString name_;
    const OptionKinds &kinds_;
    QString section_;
    QHash<QString, int> given_;        // scope and key -> its line
    QHash<QString, int> lineSections_; // a [line NAME] section's name -> its line
    int emptyLineSection_ = 0;         // the line of a [line NAME] section without a key yet
};

} // namespace

ConfigFileOptions configFileOptions(const QString &text, const QString &name,
                                    const OptionKinds &kinds)
{
    ConfigFileOptions config;
    FileReader reader(name, kinds);
    const QStringList lines = text.split('\n');
    for (qsizetype n = 0; n < lines.size() && config.error.isEmpty(); ++n)
        config.error = reader.take(lines[n].trimmed(), int(n + 1));
    if (config.error.isEmpty())
        config.error = reader.finish();
    if (config.error.isEmpty())
        config.options = reader.options;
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
