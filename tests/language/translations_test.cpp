// The translations against the sources: lupdate reads the sources as `make translations` does,
// into a copy of each .ts file, and every text the sources wrap must have a translation there;
// and no Chinese text in those sources is left unwrapped.

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

namespace {

struct Entry
{
    QString context;
    QString source;
    QString state;     // the translation's type: empty when finished
    QStringList forms; // the translation, or its length variants, longest first
};

QList<Entry> entriesOf(const QString &tsFile, QString *error)
{
    QFile file(tsFile);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return {};
    }
    QList<Entry> entries;
    QString context;
    Entry entry;
    QXmlStreamReader xml(&file);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const auto name = xml.name();
        if (name == QLatin1String("name")) {
            context = xml.readElementText();
        } else if (name == QLatin1String("message")) {
            entry = Entry{context, {}, {}, {}};
        } else if (name == QLatin1String("source")) {
            entry.source = xml.readElementText();
        } else if (name == QLatin1String("translation")) {
            entry.state = xml.attributes().value("type").toString();
            if (xml.attributes().value("variants") != QLatin1String("yes"))
                entry.forms << xml.readElementText();
            entries << entry;
        } else if (name == QLatin1String("lengthvariant")) {
            entries.last().forms << xml.readElementText();
        }
    }
    if (xml.hasError())
        *error = xml.errorString();
    return entries;
}

QStringList placeholders(const QString &text)
{
    static const QRegularExpression mark(QStringLiteral("%\\d"));
    QStringList found;
    for (const auto &m : mark.globalMatch(text))
        found << m.captured();
    found.sort();
    return found;
}

// What is wrong with one translation; empty when nothing is.
QString faultOf(const Entry &e)
{
    static const QRegularExpression han(QStringLiteral("\\p{Han}"));
    static const QRegularExpression blanks(QStringLiteral(" {2,}"));
    if (e.state == QLatin1String("unfinished"))
        return QStringLiteral("untranslated");
    if (!e.state.isEmpty())
        return QStringLiteral("%1: gone from the sources").arg(e.state);
    for (const QString &form : e.forms) {
        if (form.trimmed().isEmpty() || han.match(form).hasMatch())
            return QStringLiteral("\"%1\" is no translation").arg(form);
        if (placeholders(form) != placeholders(e.source))
            return QStringLiteral("\"%1\" does not keep the placeholders").arg(form);
        // Boxes lie over the blanks of such a text.
        if (blanks.match(e.source).hasMatch() && !blanks.match(form).hasMatch())
            return QStringLiteral("\"%1\" does not keep the blanks").arg(form);
    }
    return {};
}

// The string literals of C++ source text, their escapes \n, \t, \" and \\ undone; comments and
// character literals skipped.
QStringList stringLiterals(const QString &code)
{
    QStringList literals;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code[i];
        if (code.mid(i, 2) == QLatin1String("//")) {
            i = code.indexOf('\n', i);
            if (i < 0)
                break;
        } else if (code.mid(i, 2) == QLatin1String("/*")) {
            i = code.indexOf(QLatin1String("*/"), i + 2);
            if (i < 0)
                break;
            ++i;
        } else if (c == '\'' || c == '"') {
            QString text;
            for (++i; i < code.size() && code[i] != c; ++i) {
                if (code[i] == '\\' && i + 1 < code.size()) {
                    const QChar escaped = code[++i];
                    text += escaped == 'n' ? QChar('\n') : escaped == 't' ? QChar('\t') : escaped;
                } else {
                    text += code[i];
                }
            }
            if (c == '"')
                literals << text;
        }
    }
    return literals;
}

} // namespace

class TranslationsTest : public QObject
{
    Q_OBJECT

  private slots:
    void everyTextIsTranslated();
    void noChineseTextIsLeftUnwrapped();
};

void TranslationsTest::everyTextIsTranslated()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString copy = dir.filePath(QFileInfo(TRANSLATIONS).fileName());
    QVERIFY(QFile::copy(TRANSLATIONS, copy));

    QProcess lupdate;
    lupdate.setWorkingDirectory(SOURCE_DIR);
    lupdate.setProcessChannelMode(QProcess::MergedChannels);
    lupdate.start(LUPDATE, QString(LUPDATE_SCAN).split(' ') + QStringList{"-silent", "-ts", copy});
    QVERIFY(lupdate.waitForFinished(120000));
    QCOMPARE(lupdate.exitCode(), 0);
    // Silent, lupdate says which folders it reads and what it finds wrong there, such as a tr()
    // it cannot place.
    QStringList said = QString::fromUtf8(lupdate.readAll()).split('\n', Qt::SkipEmptyParts);
    said.removeIf([](const QString &line) { return line.startsWith("Scanning directory"); });
    QVERIFY2(said.isEmpty(), qPrintable(said.join('\n')));

    QString error;
    const QList<Entry> entries = entriesOf(copy, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY(!entries.isEmpty());
    QStringList faults;
    for (const Entry &e : entries) {
        if (const QString fault = faultOf(e); !fault.isEmpty())
            faults << QStringLiteral("%1 \"%2\": %3").arg(e.context, e.source, fault);
    }
    QVERIFY2(faults.isEmpty(),
             qPrintable("run `make translations`, then translate in Qt Linguist:\n  " +
                        faults.join("\n  ")));
}

// A Chinese text the sources show without tr() or translate() would stay Chinese in every
// language: each one must be (a piece of) a source text lupdate found.
void TranslationsTest::noChineseTextIsLeftUnwrapped()
{
    // Not shown to anyone: the name of the window's font.
    const QStringList notTexts{QStringLiteral("宋体")};
    static const QRegularExpression han(QStringLiteral("\\p{Han}"));
    QString error;
    QStringList sources;
    for (const Entry &e : entriesOf(TRANSLATIONS, &error))
        sources << e.source;
    QVERIFY2(error.isEmpty(), qPrintable(error));

    QStringList unwrapped;
    int files = 0;
    for (const QString &folder : QString(LUPDATE_SCAN).split(' ')) {
        const QString path = QStringLiteral(SOURCE_DIR "/") + folder;
        if (folder.startsWith('-') || !QFileInfo(path).isDir())
            continue;
        QDirIterator it(path, {"*.cpp", "*.h"}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
            ++files;
            for (const QString &literal : stringLiterals(QString::fromUtf8(file.readAll()))) {
                const bool wrapped =
                    std::any_of(sources.begin(), sources.end(),
                                [&](const QString &s) { return s.contains(literal); });
                if (han.match(literal).hasMatch() && !wrapped && !notTexts.contains(literal))
                    unwrapped << QStringLiteral("%1: \"%2\"").arg(file.fileName(), literal);
            }
        }
    }
    QVERIFY(files > 100); // src/ and tools/ both read
    QVERIFY2(unwrapped.isEmpty(),
             qPrintable("wrap these in tr() or translate():\n  " + unwrapped.join("\n  ")));
}

QTEST_GUILESS_MAIN(TranslationsTest)
#include "translations_test.moc"
