#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The languages the programs speak. Chinese is the language of their source texts: speaking it
// needs no translation of their own, only Qt's.
enum class Language { Chinese, English };

// "zh" or "en", as --language takes them; nothing for any other text.
std::optional<Language> languageNamed(const QString &name);

// What is wrong with `value` as the value of --language, in the one message every program says
// (in the language in use); empty when it names a language the programs speak.
QString languageProblem(const QString &value);

// The language for the user's UI languages, most wanted first, as QLocale::uiLanguages() lists
// them: English when the first of them the programs speak is English, Chinese otherwise. The C
// and POSIX locales ("C") get Chinese.
Language languageFor(const QStringList &uiLanguages);

// --language when it was given, else the system's UI languages (Qt's reading of LANGUAGE,
// LC_ALL, LC_MESSAGES and LANG).
Language chosenLanguage(std::optional<Language> option);
