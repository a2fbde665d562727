/*
 * Keeps the comm.set file and the COMn links of a temporary program folder, and starts the real
 * window on such a folder. Virtual ports made here belong to ports_, while linkDevice() only makes
 * a link to a device owned elsewhere.
 */
#include "program_dir.h"

#include "line/serial_comm.h"

#include <QFile>
#include <QFileInfo>

bool ProgramDir::writeCommSet(const QByteArray &content)
{
    QFile file(commSetPath());
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

bool ProgramDir::hasCommSet() const
{
    return QFileInfo::exists(commSetPath());
}

QByteArray ProgramDir::commSet() const
{
    QFile file(commSetPath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

VirtualSerialPair &ProgramDir::linkPort(int n)
{
    auto pair = std::make_unique<VirtualSerialPair>();
    if (!pair->linkAs(path(), n))
        pair->closeTestEnd(); // shows as invalid
    // The reference outlives the move because the pair itself stays on the heap. Storing it
    // destroys an earlier pair of the same number, so references to that one end here.
    VirtualSerialPair &made = *pair;
    ports_[n] = std::move(pair);
    return made;
}

bool ProgramDir::linkDevice(const QString &devicePath, int n)
{
    const QString link = filePath(QStringLiteral("COM%1").arg(n));
    // QFile::link() does not replace an existing name, so an old link has to go first.
    QFile::remove(link);
    return QFile::link(devicePath, link);
}

RunningWindow::RunningWindow(const QString &programDir)
{
    auto recorder = std::make_unique<MessageRecorder>();
    messages = recorder.get();
    window = std::make_unique<MainWindow>(programDir, std::make_unique<SerialComm>(programDir),
                                          std::move(recorder));
}
