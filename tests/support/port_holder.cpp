/*
 * Starts the helper program, reads its one-line answer and keeps it for later calls. The
 * destructor closes the helper's input, which ends its reading loop, and kills it only if it is
 * still running after 10 seconds.
 */
#include "port_holder.h"

PortHolder::PortHolder(const QStringList &args)
{
    process_.start(QStringLiteral(PORT_HOLDER), args);
}

PortHolder::~PortHolder()
{
    if (process_.state() == QProcess::NotRunning)
        return;
    process_.closeWriteChannel();
    if (!process_.waitForFinished(10000))
        process_.kill();
    process_.waitForFinished(10000);
}

QString PortHolder::result()
{
    if (result_.isEmpty()) {
        while (!process_.canReadLine() && process_.waitForReadyRead(10000)) {
        }
        result_ = QString::fromLatin1(process_.readLine()).trimmed();
    }
    return result_;
}
