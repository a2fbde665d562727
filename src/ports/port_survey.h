#pragma once

#include "files/entry_kind.h"

#include <QList>
#include <QString>

#include <optional>

// Where COMn leads today: the COMn link in the settings folder, or /dev/ttyS{n-1}.
struct PortMapping
{
    int port = 0;
    // Where the link points, as the system resolves it from the settings folder ("../x" from
    // there, ".." at the root staying at the root), the point itself not followed further; the
    // entry itself when it is no link; /dev/ttyS{n-1} without an entry.
    QString target;
    EntryKind entry = EntryKind::Missing;   // COMn in the settings folder; Missing: none there
    EntryKind leadsTo = EntryKind::Missing; // what is at the target, every link followed
    bool linked = false;                    // a COMn entry is in the settings folder
    bool exists = false;                    // the target is there
    bool network = false; // the link's text is a network address (target: that text)
};

// A serial device found on the machine.
struct SerialDevice
{
    QString systemLocation; // /dev/ttyUSB0
    QString stableName;     // its name under /dev/serial/by-id, when it has one
    QString description;
    QString manufacturer;
    QString serialNumber;
    std::optional<quint16> vendorId;
    std::optional<quint16> productId;

    // The name a COMn link should carry: the stable one survives re-plugging.
    QString preferredPath() const { return stableName.isEmpty() ? systemLocation : stableName; }
};

inline constexpr int comPortCount = 16;
inline const char *const defaultByIdDir = "/dev/serial/by-id";

// COM1 to COM16 as the settings folder maps them.
QList<PortMapping> portMappings(const QString &settingsDir);

// The serial ports the system reports, with their stable names from `byIdDir`; devices that
// only appear under `byIdDir` are listed too. Only character devices are serial devices.
QList<SerialDevice> serialDevices(const QString &byIdDir = QString::fromLatin1(defaultByIdDir));

// Both lists as the plain text that `--list-ports` prints; the COMn links are in `settingsDir`.
// Control characters in names (a line end, an escape sequence) are printed escaped, as \x1b.
QString portTableText(const QList<SerialDevice> &devices, const QList<PortMapping> &mappings,
                      const QString &settingsDir);
