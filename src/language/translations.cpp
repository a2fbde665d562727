#include "translations.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QTranslator>

namespace {

// Marks the translators put in place here, so that the next call can take them away.
const QString kOurs = QStringLiteral("co2_translator");

// Qt's own catalogues whose texts the programs show.
const QStringList kQtCatalogues = {QStringLiteral("qtbase"), QStringLiteral("qtserialport")};

void install(const QString &file, const QString &folder = {})
{
    auto *translator = new QTranslator(QCoreApplication::instance());
    translator->setObjectName(kOurs);
    if (translator->load(file, folder))
        QCoreApplication::installTranslator(translator);
    else
        delete translator; // not installed: that part stays in its source language
}

// The programs' own translations into the language, built in from translations/*_<suffix>.ts.
void installBuiltIn(const QString &suffix)
{
    const QDir builtIn(QStringLiteral(":/i18n"));
    for (const QString &file : builtIn.entryList({"*_" + suffix + ".qm"}, QDir::Files))
        install(builtIn.filePath(file));
}

} // namespace

void useLanguage(Language language)
{
    QCoreApplication *app = QCoreApplication::instance();
    Q_ASSERT(app);
    for (QTranslator *earlier :
         app->findChildren<QTranslator *>(kOurs, Qt::FindDirectChildrenOnly)) {
        QCoreApplication::removeTranslator(earlier);
        delete earlier;
    }
    switch (language) {
    case Language::Chinese: {
        installBuiltIn(QStringLiteral("zh_CN")); // none yet: the source texts are Chinese
        const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
        for (const QString &catalogue : kQtCatalogues)
            install(catalogue + QStringLiteral("_zh_CN"), folder);
        break;
    }
    case Language::English: installBuiltIn(QStringLiteral("en")); break; // Qt's are English
    }
}
