#include "translations.h"

#include <QCoreApplication>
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
        const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
        for (const QString &catalogue : kQtCatalogues)
            install(catalogue + QStringLiteral("_zh_CN"), folder);
        break;
    }
    case Language::English: install(QStringLiteral(":/i18n/co2panel_en.qm")); break;
    }
}
