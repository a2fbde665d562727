/*
 * Writes fields as one CSV line, quoting those that need it: a"b becomes "a""b", while abc stays
 * bare.
 */
#include "csv_line.h"

QString csvField(const QString &text)
{
    if (!text.contains(',') && !text.contains('"') && !text.contains('\r') && !text.contains('\n'))
        return text;
    QString quoted = text;
    quoted.replace('"', QLatin1String("\"\""));
    return '"' + quoted + '"';
}

QString csvLine(const QStringList &fields)
{
    QStringList written;
    written.reserve(fields.size());
    for (const QString &field : fields)
        written << csvField(field);
    return written.join(',');
}
