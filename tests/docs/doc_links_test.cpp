// The README and the pages of docs/: every relative link leads to a file of the repository and
// every #anchor to a heading of the page it names, as GitHub renders them; the README leads to
// every page. The link follower itself is tried on pages of a small repository of its own.

#include "markdown_links.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// REPOSITORY_DIR has to be a string literal, since QStringLiteral takes nothing else. This is the
// root for the tests of the real pages; linksFollowed builds a root of its own.
const QString repository = QStringLiteral(REPOSITORY_DIR);

// The failure text, one line for each link. Target and reason go in through one two-argument arg()
// call, which fills both places in a single pass; with two calls in a row a target such as
// a%2Fb.md would bring in a new %2, and the reason would land there.
QString described(const QList<BrokenLink> &links)
{
    QStringList lines;
    for (const BrokenLink &link : links)
        lines += QStringLiteral("line %1: (%2) %3").arg(link.line).arg(link.target, link.why);
    return lines.join(QLatin1Char('\n'));
}

QStringList targetsOf(const QList<BrokenLink> &links)
{
    QStringList targets;
    for (const BrokenLink &link : links)
        targets += link.target;
    return targets;
}

// Writing an empty text counts as success, as write() then returns 0. The data is flushed and the
// file closed when `file` goes out of scope, so the page can be read as soon as this returns.
bool writeFile(const QString &path, const QString &text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) >= 0;
}

} // namespace

class DocLinksTest : public QObject
{
    Q_OBJECT

  private slots:
    void pagesOfTheRepository_data();
    void pagesOfTheRepository();
    void readmeLeadsToEveryPage();
    void headingAnchors_data();
    void headingAnchors();
    void linksFollowed_data();
    void linksFollowed();
};

// The rows are found at run time, so a new page in docs/ is checked without a change here;
// entryList does not go down into subfolders.
void DocLinksTest::pagesOfTheRepository_data()
{
    QTest::addColumn<QString>("page");
    QTest::newRow("README.md") << QStringLiteral("README.md");
    const QStringList pages = QDir(repository + QStringLiteral("/docs"))
                                  .entryList({QStringLiteral("*.md")}, QDir::Files, QDir::Name);
    for (const QString &page : pages)
        QTest::newRow(qPrintable(page)) << QStringLiteral("docs/") + page;
}

void DocLinksTest::pagesOfTheRepository()
{
    QFETCH(QString, page);
    const QString path = repository + QLatin1Char('/') + page;
    // Needed because brokenLinks takes a page it cannot open for an empty one and would report no
    // broken link in it.
    QVERIFY2(QFile::exists(path), qPrintable(path));
    const QList<BrokenLink> broken = brokenLinks(path, repository);
    QVERIFY2(broken.isEmpty(), qPrintable(described(broken)));
}

void DocLinksTest::readmeLeadsToEveryPage()
{
    QFile readme(repository + QStringLiteral("/README.md"));
    QVERIFY(readme.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(readme.readAll());
    const QStringList pages = QDir(repository + QStringLiteral("/docs"))
                                  .entryList({QStringLiteral("*.md")}, QDir::Files, QDir::Name);
    QStringList unlinked;
    for (const QString &page : pages) {
        // The bare form is looked for: a page setup.md counts as linked through ](docs/setup.md),
        // but not through a link with an anchor or a title, such as ](docs/setup.md#ports).
        if (!text.contains(QStringLiteral("](docs/%1)").arg(page)))
            unlinked += page;
    }
    QVERIFY2(unlinked.isEmpty(), qPrintable(QStringLiteral("not linked from README.md: ") +
                                            unlinked.join(QStringLiteral(", "))));
}

void DocLinksTest::headingAnchors_data()
{
    QTest::addColumn<QString>("markdown");
    QTest::addColumn<QStringList>("anchors");
    // A blank turns into a hyphen and the slash between two blanks is dropped, which leaves two
    // hyphens in a row; the apostrophe goes without a trace.
    QTest::newRow("words in two languages")
        << "# Operator's guide / 操作指南\n## 单次读取 / Reading once\n"
        << QStringList{"operators-guide--操作指南", "单次读取--reading-once"};
    QTest::newRow("code, links and punctuation")
        << "## `co2ctl scan`: the [bus](x.md) (RS-485), 1–247!\n### Linux: USB adapters\n"
        << QStringList{"co2ctl-scan-the-bus-rs-485-1247", "linux-usb-adapters"};
    QTest::newRow("closing hashes, underscores kept")
        << "## co2_ppm ##\n#no heading\n####### seven is none\n"
        << QStringList{"co2_ppm"};
    // The fourth heading gives options-1, already taken by the second, so it is numbered in its
    // turn: options-1-1.
    QTest::newRow("repeated headings numbered")
        << "## Options\n## Options\n### Options\n## Options-1\n"
        << QStringList{"options", "options-1", "options-2", "options-1-1"};
    // The block of tildes goes on past the line of backticks inside it, as a fence is closed by
    // its own character.
    QTest::newRow("not in code blocks")
        << "## Logging\n```sh\n# crontab -e\n```\n~~~~\n# not either\n```\n~~~~\n## Cron\n"
        << QStringList{"logging", "cron"};
}

void DocLinksTest::headingAnchors()
{
    QFETCH(QString, markdown);
    QFETCH(QStringList, anchors);
    // The :: is needed: inside the class the plain name means the test slot, which hides the
    // function under test.
    QCOMPARE(::headingAnchors(markdown), anchors);
}

void DocLinksTest::linksFollowed_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QStringList>("broken");
    QTest::newRow("files and folders")
        << "[a](other.md) ![b](pic.png) [c](sub/) [d](/docs/page.md)" << QStringList{};
    QTest::newRow("missing file and image")
        << "[a](gone.md) and ![b](docs/pic.png)" << QStringList{"gone.md", "docs/pic.png"};
    QTest::newRow("anchors of this page and another")
        << "# Top / 顶部\n[a](#top--顶部) [b](other.md#ports-and-adapters) [c](#nowhere) "
           "[d](other.md#settings)"
        << QStringList{"#nowhere", "other.md#settings"};
    // Targets are reported as written, not decoded. The first anchor matches the heading 端口 once
    // decoded, while the last decodes to one that other.md lacks.
    QTest::newRow("percent-encoded, titles, angle brackets")
        << "[a](other.md#%E7%AB%AF%E5%8F%A3 \"ports\") [b](<sub/a file.md>) [c](pic%20x.png) "
           "[d](other.md#%E4%B8%8D)"
        << QStringList{"other.md#%E4%B8%8D"};
    QTest::newRow("over a line end")
        << "see [the\nsettings](gone.md#x) and `co2ctl\n[b](gone.md)`" << QStringList{"gone.md#x"};
    QTest::newRow("code is not followed")
        << "`[a](gone.md)` and "
           "``[b](gone.md)``\n\n```md\n[c](gone.md)\n```\n~~~\n[d](gone.md)\n~~~\n"
        << QStringList{};
    QTest::newRow("lines indented under a list item are followed")
        << "- an item\n\n    [a](gone.md)\n"
        << QStringList{"gone.md"};
    // outside.md does exist, one folder above the root, so it is refused for its place and not for
    // being absent. A line anchor such as #L3 is accepted on a plain file.
    QTest::newRow("outside the repository, anchors on other files")
        << "[a](../outside.md) [b](pic.png#L3) [c](pic.png#top) [d](sub/#x)"
        << QStringList{"../outside.md", "pic.png#top", "sub/#x"};
    QTest::newRow("other schemes are not followed")
        << "[a](https://example.org/gone.md) [b](mailto:x@example.org) [c](//host/x)"
        << QStringList{};
    QTest::newRow("reference definitions") << "[a][1]\n\n[1]: gone.md\n[2]: <other.md>\n"
                                           << QStringList{"gone.md"};
}

void DocLinksTest::linksFollowed()
{
    QFETCH(QString, page);
    QFETCH(QStringList, broken);
    QTemporaryDir outside;
    QVERIFY(outside.isValid());
    const QString root = outside.path() + QStringLiteral("/repo");
    QVERIFY(QDir().mkpath(root + QStringLiteral("/sub")));
    QVERIFY(QDir().mkpath(root + QStringLiteral("/docs")));
    QVERIFY(writeFile(root + QStringLiteral("/other.md"),
                      QStringLiteral("# Other\n## Ports and adapters\n## 端口\n")));
    QVERIFY(writeFile(outside.path() + QStringLiteral("/outside.md"), QStringLiteral("# Out\n")));
    for (const char *name : {"/pic.png", "/pic x.png", "/sub/a file.md", "/docs/page.md"})
        QVERIFY(writeFile(root + QLatin1String(name), QStringLiteral("x\n")));
    QVERIFY(writeFile(root + QStringLiteral("/page.md"), page));

    QCOMPARE(targetsOf(brokenLinks(root + QStringLiteral("/page.md"), root)), broken);
}

QTEST_APPLESS_MAIN(DocLinksTest)
#include "doc_links_test.moc"
