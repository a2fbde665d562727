/*
 * Encodes text as UTF-8 and hands it to stdio in a single write, the line functions adding prefix
 * and line end before printText().
 */
#include "console.h"

#include <cstdio>

void printText(FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

void printLine(const QString &line)
{
    printText(stdout, line + '\n');
}

void printError(const QString &message)
{
    printText(stderr, QStringLiteral("co2ctl: ") + message + '\n');
}

void printTrace(const QString &line)
{
    printText(stderr, line + '\n');
}
