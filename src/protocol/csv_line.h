#pragma once

#include <QString>
#include <QStringList>

// How a CSV line is written (RFC 4180), for every CSV the programs write: a field as it is, or in
// double quotes with its own quotes doubled when it holds a comma, a double quote, CR or LF, so
// that no text in a field (a port's name, say) can break its line or shift its columns.

QString csvField(const QString &text);
// The fields, each written as csvField writes it, joined by commas; no line end.
QString csvLine(const QStringList &fields);
