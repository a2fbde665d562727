#pragma once

#include <QList>
#include <QString>

#include <optional>

// Where COMn leads today: the COMn link in the settings folder, or /dev/ttyS{n-1}.
struct PortMapping
{
    int port = 0;
    QString target;      // the link's own text, or /dev/ttyS{n-1}
    bool linked = false; // a COMn link is in the settings folder
    bool exists = false; // the device it leads to is there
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
// only appear under `byIdDir` are listed too.
QList<SerialDevice> serialDevices(const QString &byIdDir = QString::fromLatin1(defaultByIdDir));

// Both lists as the plain text that `--list-ports` prints; the COMn links are in `settingsDir`.
QString portTableText(const QList<SerialDevice> &devices, const QList<PortMapping> &mappings,
                      const QString &settingsDir);
