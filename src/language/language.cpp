/*
 * Settles the language from the option or, without one, from the system's list. languageProblem()
 * asks languageNamed(), so both accept the same values.
 */
#include "language.h"

#include <QCoreApplication>
#include <QLocale>

std::optional<Language> languageNamed(const QString &name)
{
    if (name == QLatin1String("zh"))
        return Language::Chinese;
    if (name == QLatin1String("en"))
        return Language::English;
    return std::nullopt;
}

QString languageProblem(const QString &value)
{
    if (languageNamed(value))
        return {};
    return QCoreApplication::translate("Language",
                                       "选项 --language 的值 \"%1\" 无效，应为 zh 或 en")
        .arg(value);
}

Language languageFor(const QStringList &uiLanguages)
{
    // "fr", "en", "zh" gives English, as French is passed over. A name QLocale cannot read becomes
    // the C locale and ends the search with Chinese.
    for (const QString &name : uiLanguages) {
        switch (QLocale(name).language()) {
        case QLocale::English: return Language::English;
        case QLocale::Chinese:
        case QLocale::C: return Language::Chinese;
        default: break; // one the programs do not speak: the next one decides
        }
    }
    return Language::Chinese;
}

Language chosenLanguage(std::optional<Language> option)
{
    return option ? *option : languageFor(QLocale::system().uiLanguages());
}
