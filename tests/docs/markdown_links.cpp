/*
 * Finds the links of a Markdown page that lead nowhere. brokenLinks reads the page, blanks its
 * fenced code and goes through it paragraph by paragraph: code spans are taken out, two patterns
 * pick up the written targets, and those that point to other sites are passed over. A target that
 * is left is split into path and anchor and looked up on disk, where headingAnchors works out the
 * anchors of the page it names. Line ends are kept on the way, since the reported line numbers are
 * counted from them.
 */
#include "markdown_links.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QUrl>

namespace {

// A file that cannot be opened gives an empty string, the same as an empty file, so a caller that
// must tell the two apart has to look first.
QString readText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The page's lines with fenced code blocks blanked, so that neither a `# comment` in a shell
// example is taken for a heading nor a link in an example is followed.
QStringList linesOutsideFences(const QString &markdown)
{
    static const QRegularExpression fence(QStringLiteral("^ {0,3}(`{3,}|~{3,})"));
    QStringList lines = markdown.split(QLatin1Char('\n'));
    QString open; // the fence that opened the block we are in
    for (QString &line : lines) {
        const QRegularExpressionMatch match = fence.match(line);
        // A fence is closed by the same character, at least as many times: a block opened with
        // four backticks goes on past a line of three, or of tildes.
        const bool closes = match.hasMatch() && !open.isEmpty() &&
                            match.captured(1).front() == open.front() &&
                            match.captured(1).size() >= open.size();
        const bool inside = !open.isEmpty();
        if (match.hasMatch() && open.isEmpty())
            open = match.captured(1);
        else if (closes)
            open.clear();
        if (inside || match.hasMatch())
            line.clear();
    }
    return lines;
}

// Code spans removed from a paragraph; their line ends stay, so lines still count.
QString withoutCodeSpans(const QString &paragraph)
{
    // The back reference asks for a closing run as long as the opening one, so a single backtick
    // may stand inside a span of double ones. The dot has to match line ends for a span that goes
    // over one.
    static const QRegularExpression span(QStringLiteral("(`+)(.+?)\\1"),
                                         QRegularExpression::DotMatchesEverythingOption);
    QString text;
    qsizetype from = 0;
    for (const QRegularExpressionMatch &match : span.globalMatch(paragraph)) {
        text += paragraph.mid(from, match.capturedStart() - from);
        text += QString(match.captured().count(QLatin1Char('\n')), QLatin1Char('\n'));
        from = match.capturedEnd();
    }
    return text + paragraph.mid(from);
}

// The anchor GitHub gives a heading: its text in lower case, blanks made hyphens, and every
// character but letters, digits, marks, '-' and '_' dropped.
QString anchorOf(QString heading)
{
    static const QRegularExpression link(QStringLiteral("!?\\[([^\\]]*)\\]\\([^)]*\\)"));
    // Links give way to their text first; otherwise the letters of the target would stay in the
    // anchor, and [bus](x.md) would give busxmd in place of bus.
    heading.replace(link, QStringLiteral("\\1"));
    QString anchor;
    for (const QChar c : heading.toLower()) {
        if (c == QLatin1Char(' '))
            anchor += QLatin1Char('-');
        else if (c.isLetterOrNumber() || c.isMark() || c == QLatin1Char('-') ||
                 c == QLatin1Char('_'))
            anchor += c;
    }
    return anchor;
}

struct Target
{
    QString path; // percent-decoded, without the anchor
    QString anchor;
    bool hasAnchor = false;
};

// The # and the ? are looked for before decoding, so an escaped one stays part of the name:
// a%23b.md?x=1#c%20d gives the path a#b.md and the anchor "c d".
Target split(QString written)
{
    if (written.startsWith(QLatin1Char('<')) && written.endsWith(QLatin1Char('>')))
        written = written.mid(1, written.size() - 2);
    Target target;
    const qsizetype hash = written.indexOf(QLatin1Char('#'));
    target.hasAnchor = hash >= 0;
    if (target.hasAnchor) {
        target.anchor = QUrl::fromPercentEncoding(written.mid(hash + 1).toUtf8());
        written.truncate(hash);
    }
    if (const qsizetype query = written.indexOf(QLatin1Char('?')); query >= 0)
        written.truncate(query);
    target.path = QUrl::fromPercentEncoding(written.toUtf8());
    return target;
}

bool followed(const QString &written)
{
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:"));
    return !scheme.match(written).hasMatch() && !written.startsWith(QLatin1String("//"));
}

// Why `written`, a link of the page at `pagePath`, leads nowhere; empty when it leads somewhere.
QString problemWith(const QString &written, const QString &pagePath, const QString &root)
{
    const Target target = split(written);
    QString file = pagePath;
    if (target.path.startsWith(QLatin1Char('/')))
        file = root + target.path;
    else if (!target.path.isEmpty())
        file = QFileInfo(pagePath).absolutePath() + QLatin1Char('/') + target.path;
    // The .. parts are resolved first, or root/../x would pass the prefix test below. The slash in
    // that test keeps a neighbour out: /work/repo-old does not begin with /work/repo/.
    file = QDir::cleanPath(file);
    if (file != root && !file.startsWith(root + QLatin1Char('/')))
        return QStringLiteral("leads out of the repository");
    const QFileInfo info(file);
    if (!info.exists())
        return QStringLiteral("no such file: %1").arg(QDir(root).relativeFilePath(file));
    if (!target.hasAnchor || target.anchor.isEmpty())
        return {};
    static const QRegularExpression lineAnchor(QStringLiteral("^L\\d+(-L\\d+)?$"));
    if (info.isFile() && info.suffix().compare(QLatin1String("md"), Qt::CaseInsensitive) == 0) {
        if (!headingAnchors(readText(file)).contains(target.anchor))
            return QStringLiteral("no heading #%1 in %2")
                .arg(target.anchor, QDir(root).relativeFilePath(file));
        return {};
    }
    if (info.isFile() && lineAnchor.match(target.anchor).hasMatch())
        return {};
    return QStringLiteral("#%1 on a file without headings").arg(target.anchor);
}

} // namespace

QStringList headingAnchors(const QString &markdown)
{
    // The text is matched as short as possible, so closing hashes fall to the group after it: "##
    // Ports ##" captures Ports.
    static const QRegularExpression heading(
        QStringLiteral("^ {0,3}#{1,6}(?:[ \\t]+(.*?))?(?:[ \\t]+#+)?[ \\t]*$"));
    QStringList anchors;
    QHash<QString, int> seen;
    for (const QString &line : linesOutsideFences(markdown)) {
        const QRegularExpressionMatch match = heading.match(line);
        if (!match.hasMatch())
            continue;
        const QString first = anchorOf(match.captured(1).trimmed());
        QString anchor = first;
        // `seen` holds the last number tried for an anchor. Numbers are tried until one is free,
        // since a heading may have taken one by its own text: after Options-1 and Options, a
        // second Options becomes options-2.
        while (seen.contains(anchor))
            anchor = first + QLatin1Char('-') + QString::number(++seen[first]);
        seen.insert(anchor, 0);
        anchors += anchor;
    }
    return anchors;
}

QList<BrokenLink> brokenLinks(const QString &pagePath, const QString &repositoryRoot)
{
    // [text](target "title") and ![alt](target); [name]: target at the start of a line.
    static const QRegularExpression inlineLink(QStringLiteral(
        R"re(!?\[(?:[^\[\]\\]|\\.)*\]\(\s*(<[^>\n]*>|[^\s()]+)(?:\s+(?:"[^"]*"|'[^']*'))?\s*\))re"));
    static const QRegularExpression definition(
        QStringLiteral(R"re(^ {0,3}\[[^\]]+\]:[ \t]*(<[^>\n]*>|\S+))re"),
        QRegularExpression::MultilineOption);

    const QString root = QDir::cleanPath(QFileInfo(repositoryRoot).absoluteFilePath());
    const QString page = QDir::cleanPath(QFileInfo(pagePath).absoluteFilePath());
    const QStringList lines = linesOutsideFences(readText(page));
    QList<BrokenLink> broken;
    // A paragraph at a time, so that a link or a code span may run over a line end.
    for (int start = 0; start < lines.size();) {
        int end = start;
        while (end < lines.size() && !lines[end].trimmed().isEmpty())
            ++end;
        const QString paragraph = withoutCodeSpans(lines.mid(start, end - start).join('\n'));
        for (const QRegularExpression *pattern : {&inlineLink, &definition}) {
            for (const QRegularExpressionMatch &match : pattern->globalMatch(paragraph)) {
                const QString written = match.captured(1);
                if (!followed(written))
                    continue;
                if (const QString why = problemWith(written, page, root); !why.isEmpty()) {
                    const int line =
                        start + 1 + int(paragraph.left(match.capturedStart()).count('\n'));
                    broken += BrokenLink{line, written, why};
                }
            }
        }
        // `end` stands on a blank line or past the last one, so this moves on even when the
        // paragraph was empty.
        start = end + 1;
    }
    return broken;
}
