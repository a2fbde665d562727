/*
 * Builds two views of the machine's serial ports and turns them into text. portMappings looks in
 * the settings folder for each COM number, while serialDevices joins Qt's port list with the by-id
 * directory, using the resolved device path as the common key. portTableText only formats the
 * lists it is given. Nothing is cached, so each call reads the system afresh.
 */
#include "port_survey.h"

#include "port_names.h"

#include <QDir>
#include <QFileInfo>
#include <QSerialPortInfo>

namespace {

// Resolves symlinks so that two names of one device compare equal. canonicalFilePath is empty for
// a path that does not exist; the path itself then serves as the key.
QString canonical(const QString &path)
{
    const QString resolved = QFileInfo(path).canonicalFilePath();
    return resolved.isEmpty() ? path : resolved;
}

// Pads to four hex digits, so 0x403 prints as 0403. An absent ID prints dashes and stays distinct
// from an ID of 0, which prints 0000.
QString hexId(std::optional<quint16> id)
{
    return id ? QStringLiteral("%1").arg(*id, 4, 16, QLatin1Char('0')) : QStringLiteral("----");
}

QString orDash(const QString &text)
{
    return text.isEmpty() ? QStringLiteral("-") : text;
}

} // namespace

QList<PortMapping> portMappings(const QString &settingsDir)
{
    QList<PortMapping> mappings;
    for (int port = 1; port <= comPortCount; ++port) {
        PortMapping mapping;
        mapping.port = port;
        const QFileInfo link(QDir(settingsDir).filePath(QStringLiteral("COM%1").arg(port)));
        // exists() follows symlinks and is false for a dangling one, so isSymLink() is asked as
        // well. A plain file named COM3 counts as linked too.
        mapping.linked = link.isSymLink() || link.exists();
        mapping.target = link.isSymLink() ? link.symLinkTarget()
                         : mapping.linked ? link.absoluteFilePath()
                                          : portDeviceName(port, settingsDir);
        // Asked of the path that SerialComm opens for this port, not of target. A path whose
        // device is gone gives false.
        mapping.exists = QFileInfo::exists(portDeviceName(port, settingsDir));
        mappings.append(mapping);
    }
    return mappings;
}

QList<SerialDevice> serialDevices(const QString &byIdDir)
{
    // The stable names, keyed by the device each leads to.
    QMultiMap<QString, QString> stableNames;
    const QDir byId(byIdDir);
    // Device nodes count as System entries: with Files alone, links to them would be left out. A
    // missing directory gives an empty list.
    for (const QFileInfo &entry : byId.entryInfoList(QDir::System | QDir::Files, QDir::Name)) {
        // A dangling link has no canonical path and would be stored under an empty key.
        if (entry.exists())
            stableNames.insert(entry.canonicalFilePath(), entry.absoluteFilePath());
    }

    QList<SerialDevice> devices;
    QStringList seen;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts()) {
        SerialDevice device;
        device.systemLocation = info.systemLocation();
        // With several names for one device, value() gives the one inserted last, here the last in
        // name order. It is empty when there is none.
        device.stableName = stableNames.value(canonical(device.systemLocation));
        device.description = info.description();
        device.manufacturer = info.manufacturer();
        device.serialNumber = info.serialNumber();
        if (info.hasVendorIdentifier())
            device.vendorId = info.vendorIdentifier();
        if (info.hasProductIdentifier())
            device.productId = info.productIdentifier();
        seen.append(canonical(device.systemLocation));
        devices.append(device);
    }
    // Adds devices that Qt did not report. Names of one device are neighbours in the map, newest
    // first, so seen lets only the first through, the same choice value() makes above.
    for (auto it = stableNames.cbegin(); it != stableNames.cend(); ++it) {
        if (seen.contains(it.key()))
            continue;
        seen.append(it.key());
        SerialDevice device;
        device.systemLocation = it.key();
        device.stableName = it.value();
        devices.append(device);
    }
    return devices;
}

QString portTableText(const QList<SerialDevice> &devices, const QList<PortMapping> &mappings,
                      const QString &settingsDir)
{
    QString text = QStringLiteral("串口设备:\n");
    if (devices.isEmpty())
        text += QStringLiteral("  (没有找到)\n");
    else
        text += QStringLiteral("  设备\tby-id 名称\t描述\t厂商\t序列号\tVID:PID\n");
    for (const SerialDevice &d : devices) {
        // The many-argument arg() fills all places in one pass, so a %1 inside a device's
        // description is left as it is.
        text += QStringLiteral("  %1\t%2\t%3\t%4\t%5\t%6:%7\n")
                    .arg(d.systemLocation, orDash(d.stableName), orDash(d.description),
                         orDash(d.manufacturer), orDash(d.serialNumber), hexId(d.vendorId),
                         hexId(d.productId));
    }
    text += QStringLiteral("COM 端口 (设置文件夹 %1):\n  端口\t方式\t目标\t状态\n")
                .arg(QDir::toNativeSeparators(settingsDir));
    for (const PortMapping &m : mappings) {
        // The number fills %1 first; the second arg() then fills the lowest places left, %2 to %4.
        text += QStringLiteral("  COM%1\t%2\t%3\t%4\n")
                    .arg(m.port)
                    .arg(m.linked ? QStringLiteral("链接") : QStringLiteral("默认"), m.target,
                         m.exists ? QStringLiteral("存在") : QStringLiteral("不存在"));
    }
    return text;
}
