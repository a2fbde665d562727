#include "port_survey.h"

#include "line_address.h"
#include "port_names.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSerialPortInfo>

#ifdef Q_OS_UNIX
#include <climits>
#include <unistd.h>
#endif

namespace {

QString canonical(const QString &path)
{
    const QString resolved = QFileInfo(path).canonicalFilePath();
    return resolved.isEmpty() ? path : resolved;
}

// The text a link holds, as written in it.
QString linkText(const QString &link)
{
#ifdef Q_OS_UNIX
    char text[PATH_MAX];
    const ssize_t size = ::readlink(QFile::encodeName(link).constData(), text, sizeof text);
    return size > 0 ? QFile::decodeName(QByteArray(text, qsizetype(size))) : QString();
#else
    return QFileInfo(link).symLinkTarget();
#endif
}

// Where the link points, as the system takes its text: from the link's own folder, each folder
// on the way followed where it exists, ".." above the root staying at the root; the last name
// is not followed, so a stable by-id name stays as it is.
QString linkTarget(const QString &link)
{
    const QString text = linkText(link);
    QString at =
        text.startsWith('/') ? QStringLiteral("/") : canonical(QFileInfo(link).absolutePath());
    const QStringList names = text.split('/', Qt::SkipEmptyParts);
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (names[i] == QLatin1String("."))
            continue;
        if (names[i] == QLatin1String("..")) {
            at = at == QLatin1String("/") ? at : QFileInfo(at).path();
            continue;
        }
        const QString next = QDir(at).filePath(names[i]);
        const bool last = i == names.size() - 1;
        at = last ? next : canonical(next);
    }
    return at;
}

// Text as a terminal shows it harmlessly: control and format characters (a line end, an escape
// sequence, a right-to-left mark in a file name) as \xNN or \uNNNN.
QString printable(const QString &text)
{
    QString shown;
    for (const QChar c : text) {
        const auto category = c.category();
        const bool harmful = category == QChar::Other_Control || category == QChar::Other_Format ||
                             category == QChar::Separator_Line ||
                             category == QChar::Separator_Paragraph;
        if (!harmful)
            shown += c;
        else if (c.unicode() < 0x100)
            shown += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            shown += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
    }
    return shown;
}

// What a COMn entry of the settings folder is, in the table's words.
QString entryText(const PortMapping &m)
{
    if (m.network)
        return QCoreApplication::translate("PortSurvey", "网络");
    return m.entry == EntryKind::Missing ? QCoreApplication::translate("PortSurvey", "默认")
                                         : entryKindName(m.entry);
}

// Whether the port can lead to a serial device: one is there, nothing is, or something else is.
QString targetText(const PortMapping &m)
{
    if (m.network) {
        return lineAddress(m.target) ? QCoreApplication::translate("PortSurvey", "连接时检查")
                                     : QCoreApplication::translate("PortSurvey", "地址无效");
    }
    if (m.leadsTo == EntryKind::CharDevice)
        return QCoreApplication::translate("PortSurvey", "存在");
    if (m.leadsTo == EntryKind::Missing)
        return QCoreApplication::translate("PortSurvey", "不存在");
    return QCoreApplication::translate("PortSurvey", "不是设备（%1）")
        .arg(entryKindName(m.leadsTo));
}

QString hexId(std::optional<quint16> id)
{
    return id ? QStringLiteral("%1").arg(*id, 4, 16, QLatin1Char('0')) : QStringLiteral("----");
}

QString orDash(const QString &text)
{
    return text.isEmpty() ? QStringLiteral("-") : text;
}

// A table's heads, translated, between tabs, and the line's end.
QString columnHeads(std::initializer_list<const char *> heads)
{
    QStringList texts;
    for (const char *head : heads)
        texts << QCoreApplication::translate("PortSurvey", head);
    return texts.join('\t') + '\n';
}

} // namespace

QList<PortMapping> portMappings(const QString &settingsDir)
{
    QList<PortMapping> mappings;
    for (int port = 1; port <= comPortCount; ++port) {
        PortMapping mapping;
        mapping.port = port;
        const QString entry = QDir(settingsDir).filePath(QStringLiteral("COM%1").arg(port));
        mapping.entry = entryKindOf(entry);
        mapping.linked = mapping.entry != EntryKind::Missing;
        mapping.target = mapping.entry == EntryKind::Link ? linkTarget(entry)
                         : mapping.linked                 ? QFileInfo(entry).absoluteFilePath()
                                                          : portDeviceName(port, settingsDir);
        const QString device = portDeviceName(port, settingsDir);
        mapping.network = isNetworkName(device);
        if (mapping.network)
            mapping.target = device; // the link's own text: an address is no path
        mapping.leadsTo = mapping.network ? EntryKind::Missing : entryKindAt(device);
        mapping.exists = mapping.leadsTo != EntryKind::Missing;
        mappings.append(mapping);
    }
    return mappings;
}

QList<SerialDevice> serialDevices(const QString &byIdDir)
{
    // The stable names, keyed by the device each leads to.
    QMultiMap<QString, QString> stableNames;
    const QDir byId(byIdDir);
    for (const QFileInfo &entry : byId.entryInfoList(QDir::System | QDir::Files, QDir::Name)) {
        if (entryKindAt(entry.absoluteFilePath()) == EntryKind::CharDevice)
            stableNames.insert(entry.canonicalFilePath(), entry.absoluteFilePath());
    }

    QList<SerialDevice> devices;
    QStringList seen;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts()) {
        if (entryKindAt(info.systemLocation()) != EntryKind::CharDevice)
            continue;
        SerialDevice device;
        device.systemLocation = info.systemLocation();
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
    const QString indent = QStringLiteral("  ");
    QString text = QCoreApplication::translate("PortSurvey", "串口设备:") + '\n';
    if (devices.isEmpty())
        text += indent + QCoreApplication::translate("PortSurvey", "(没有找到)") + '\n';
    else
        text += indent + columnHeads({QT_TRANSLATE_NOOP("PortSurvey", "设备"),
                                      QT_TRANSLATE_NOOP("PortSurvey", "by-id 名称"),
                                      QT_TRANSLATE_NOOP("PortSurvey", "描述"),
                                      QT_TRANSLATE_NOOP("PortSurvey", "厂商"),
                                      QT_TRANSLATE_NOOP("PortSurvey", "序列号"), "VID:PID"});
    // Names and descriptions come from file names and USB devices: anyone's text.
    for (const SerialDevice &d : devices) {
        text += QStringLiteral("  %1\t%2\t%3\t%4\t%5\t%6:%7\n")
                    .arg(printable(d.systemLocation), printable(orDash(d.stableName)),
                         printable(orDash(d.description)), printable(orDash(d.manufacturer)),
                         printable(orDash(d.serialNumber)), hexId(d.vendorId), hexId(d.productId));
    }
    text += QCoreApplication::translate("PortSurvey", "COM 端口 (设置文件夹 %1):")
                .arg(printable(QDir::toNativeSeparators(settingsDir))) +
            '\n';
    text += indent + columnHeads({QT_TRANSLATE_NOOP("PortSurvey", "端口"),
                                  QT_TRANSLATE_NOOP("PortSurvey", "方式"),
                                  QT_TRANSLATE_NOOP("PortSurvey", "目标"),
                                  QT_TRANSLATE_NOOP("PortSurvey", "状态")});
    for (const PortMapping &m : mappings) {
        text += QStringLiteral("  COM%1\t%2\t%3\t%4\n")
                    .arg(m.port)
                    .arg(entryText(m), printable(m.target), targetText(m));
    }
    return text;
}
