/*
 * Translates INI text into the long options it stands for. readConfigFile() checks permissions and
 * size before it hands the text to configArguments(), which goes line by line and stops at the
 * first error. An error leaves the argument list empty, so a caller gets no half-read
 * configuration.
 */
#include "config_file.h"

#include "file_checks.h"
#include "serve_options.h"

#include <QCoreApplication>
#include <QFile>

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
    // The size check keeps a lone quote from counting as both the opening and the closing one. A
    // single pair comes off; quotes further inside stay.
    if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
        return value.mid(1, value.size() - 2);
    return value;
}

} // namespace

ConfigArguments configArguments(const QString &text, const QString &name)
{
    ConfigArguments config;
    const QStringList lines = text.split('\n');
    for (qsizetype n = 0; n < lines.size(); ++n) {
        const QString line = lines[n].trimmed();
        if (line.isEmpty() || line.startsWith('#') || line.startsWith(';') ||
            (line.startsWith('[') && line.endsWith(']')))
            continue;
        // Blank and comment lines stay in `lines`, so n + 1 is the line number an editor shows.
        const auto fail = [&](const QString &what) {
            config.error = QCoreApplication::translate("ConfigFile", "配置文件 %1 第 %2 行: %3")
                               .arg(name)
                               .arg(n + 1)
                               .arg(what);
            config.arguments.clear();
            return config;
        };
        // The first '=' splits the line, so a value may hold more of them: "a = b=c" gives the key
        // "a" and the value "b=c".
        const qsizetype eq = line.indexOf('=');
        if (eq < 0)
            return fail(QCoreApplication::translate("ConfigFile", "应为 键 = 值"));
        const QString key = line.left(eq).trimmed();
        const QString value = unquoted(line.mid(eq + 1).trimmed());
        if (key == QLatin1String("mqtt-password"))
            return fail(QCoreApplication::translate(
                "ConfigFile", "密码不写在配置文件中，请用 mqtt-password-file"));
        if (isServeFlag(key)) {
            const auto on = flagValue(value);
            if (!on)
                return fail(QCoreApplication::translate("ConfigFile", "%1 的值应为 true 或 false")
                                .arg(key));
            // A flag set to false is valid but adds nothing, the same as leaving it out.
            if (*on)
                config.arguments << QStringLiteral("--") + key;
        } else if (isServeValueOption(key)) {
            // Both places are filled in one pass, so a "%1" inside the value stays as written.
            config.arguments << QStringLiteral("--%1=%2").arg(key, value);
        } else {
            return fail(QCoreApplication::translate("ConfigFile", "未知的键 \"%1\"").arg(key));
        }
    }
    return config;
}

ConfigArguments readConfigFile(const QString &path)
{
    ConfigArguments config;
    config.error = fileProblem(path, QCoreApplication::translate("ConfigFile", "配置文件"),
                               FileRule::NotWritableByOthers);
    if (!config.error.isEmpty())
        return config;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        config.error = QCoreApplication::translate("ConfigFile", "配置文件 %1 无法读取：%2")
                           .arg(path, file.errorString());
        return config;
    }
    // Asking for one byte more than allowed reveals a file that is too large without reading all
    // of it: 65536 bytes pass, 65537 do not.
    const QByteArray bytes = file.read(kLargestConfig + 1);
    if (bytes.size() > kLargestConfig) {
        config.error =
            QCoreApplication::translate("ConfigFile", "配置文件 %1 太大（超过 64 KiB）").arg(path);
        return config;
    }
    return configArguments(QString::fromUtf8(bytes), path);
}
