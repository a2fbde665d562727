#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The relative links of a Markdown page, followed as GitHub follows them: a link leads to a file
// or folder of the repository, and its #anchor to a heading of the page it leads to.

struct BrokenLink
{
    int line = 0;
    QString target; // as written in the page
    QString why;
};

// The anchors GitHub gives the headings of `markdown`, in order (a repeated one gets -1, -2 ...).
QStringList headingAnchors(const QString &markdown);

// The links of the page at `pagePath` (inline links, images and reference definitions, outside
// code) that lead to no file below `repositoryRoot`, or to no heading of the page they name.
// Links with a scheme (https:, mailto:) are not followed.
QList<BrokenLink> brokenLinks(const QString &pagePath, const QString &repositoryRoot);
