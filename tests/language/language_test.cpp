// Which language the programs speak, and the translations that make them speak it.
#include "language/language.h"
#include "language/translations.h"

#include <QCoreApplication>
#include <QLocale>
#include <QTest>
#include <QTranslator>

// Checks how a language is chosen and then put in place. A name goes through languageNamed() and
// languageProblem(), a list of locale names through languageFor(), and chosenLanguage() puts a
// given language ahead of the system's list. useLanguage() then swaps the translators, which
// belong to the whole application and so outlast the test that calls it. The metatype declared
// here lets a Language stand as a column in the data tables.
Q_DECLARE_METATYPE(Language)

class LanguageTest : public QObject
{
    Q_OBJECT

  private slots:
    void named_data();
    void named();
    void fromUiLanguages_data();
    void fromUiLanguages();
    void optionWins();
    // Qt Test runs the slots in declared order. This one ends with English in place, so it stands
    // after the tests that compare Chinese text.
    void translationsAreReplaced();
};

void LanguageTest::named_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("known");
    QTest::addColumn<Language>("language");
    QTest::newRow("zh") << "zh" << true << Language::Chinese;
    QTest::newRow("en") << "en" << true << Language::English;
    // In the rows with known false the language is only a filler: named() compares it just for
    // known names.
    QTest::newRow("empty") << "" << false << Language::Chinese;
    QTest::newRow("a locale, not a language") << "zh_CN" << false << Language::Chinese;
    QTest::newRow("capitals") << "EN" << false << Language::Chinese;
    QTest::newRow("blank around") << " en" << false << Language::Chinese;
    QTest::newRow("one not spoken") << "fr" << false << Language::Chinese;
}

// Every program takes --language by this check, and says what is wrong in its one message.
void LanguageTest::named()
{
    QFETCH(QString, name);
    QFETCH(bool, known);
    QFETCH(Language, language);
    const std::optional<Language> found = languageNamed(name);
    QCOMPARE(found.has_value(), known);
    if (known)
        QCOMPARE(*found, language);
    const QString problem = languageProblem(name);
    QCOMPARE(problem.isEmpty(), known);
    if (!known)
        QCOMPARE(problem, "选项 --language 的值 \"" + name + "\" 无效，应为 zh 或 en");
}

// The lists as Qt gives them for the environment named in each row.
void LanguageTest::fromUiLanguages_data()
{
    QTest::addColumn<QStringList>("uiLanguages");
    QTest::addColumn<Language>("language");
    QTest::newRow("LANG=en_US.UTF-8")
        << QStringList{"en-US", "en-Latn-US", "en"} << Language::English;
    QTest::newRow("LANG=en_GB.UTF-8") << QStringList{"en-GB", "en-Latn-GB"} << Language::English;
    QTest::newRow("LANG=zh_CN.UTF-8")
        << QStringList{"zh-CN", "zh-Hans-CN", "zh"} << Language::Chinese;
    QTest::newRow("LANG=zh_TW.UTF-8") << QStringList{"zh-TW", "zh-Hant-TW"} << Language::Chinese;
    QTest::newRow("LANG=C, C.UTF-8, POSIX") << QStringList{"C"} << Language::Chinese;
    QTest::newRow("LANG=de_DE.UTF-8: none spoken")
        << QStringList{"de-DE", "de-Latn-DE", "de"} << Language::Chinese;
    QTest::newRow("LANGUAGE=fr:en")
        << QStringList{"fr", "fr-Latn-FR", "fr-FR", "en", "en-US"} << Language::English;
    // The first spoken language in the list decides: "de" is passed over, then "zh" is met before
    // "en".
    QTest::newRow("LANGUAGE=de:zh:en")
        << QStringList{"de", "zh", "zh-Hans-CN", "en"} << Language::Chinese;
    QTest::newRow("LANGUAGE=en_US:zh")
        << QStringList{"en-US", "en", "zh", "zh-CN"} << Language::English;
    // "C" settles on Chinese instead of being passed over as "de" is; otherwise the "en" after it
    // would give English.
    QTest::newRow("C before English") << QStringList{"C", "en"} << Language::Chinese;
    QTest::newRow("nothing") << QStringList{} << Language::Chinese;
}

void LanguageTest::fromUiLanguages()
{
    QFETCH(QStringList, uiLanguages);
    QFETCH(Language, language);
    QCOMPARE(languageFor(uiLanguages), language);
}

void LanguageTest::optionWins()
{
    QCOMPARE(chosenLanguage(Language::English), Language::English);
    QCOMPARE(chosenLanguage(Language::Chinese), Language::Chinese);
    // Compared with the answer for this machine's own list, so the test holds under any locale.
    QCOMPARE(chosenLanguage(std::nullopt), languageFor(QLocale::system().uiLanguages()));
}

// English brings the programs' own translation, built in; Chinese brings Qt's own texts in
// Chinese. Each call takes away what the one before put in place.
void LanguageTest::translationsAreReplaced()
{
    // The source text is itself the lookup key, and translate() returns it unchanged when no
    // translator has an entry. That is why Chinese must give back exactly this text and English a
    // different one.
    const char *ours = "请选择端口";
    const auto translated = [ours] { return QCoreApplication::translate("PortSettings", ours); };
    const auto qtOk = [] { return QCoreApplication::translate("QPlatformTheme", "OK"); };

    useLanguage(Language::English);
    QVERIFY(!translated().isEmpty());
    QVERIFY2(translated() != QString::fromUtf8(ours), qPrintable(translated()));
    QCOMPARE(qtOk(), QString("OK"));

    useLanguage(Language::Chinese);
    QCOMPARE(translated(), QString::fromUtf8(ours));
    QCOMPARE(qtOk(), QString("确定"));

    useLanguage(Language::English);
    QCOMPARE(qtOk(), QString("OK"));
    useLanguage(Language::English);
    // Choosing English twice must not pile up translators. The old one has to be gone by now: one
    // left to deleteLater() would still count as a child, as no event loop runs in between.
    QCOMPARE(QCoreApplication::instance()->findChildren<QTranslator *>().size(), 1);
}

QTEST_GUILESS_MAIN(LanguageTest)
#include "language_test.moc"
