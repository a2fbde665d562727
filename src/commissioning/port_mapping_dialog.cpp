/*
 * Shows which target each COM port is mapped to, beside the serial devices found, and changes
 * those mappings. An action takes the selected port, and a device or a typed network address where
 * it needs one, and hands them to mapComPort or unmapComPort with the settings directory. Both
 * return a failure text, empty on success, which showOutcome displays before calling refresh to
 * read everything again. The dialog thus keeps no mapping state of its own, only the device list
 * behind the rows of the device table.
 */
#include "port_mapping_dialog.h"

#include "ports/line_address.h"
#include "ports/port_mapping.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// Builds an empty, read-only table where a click selects one whole row, so the current row alone
// identifies the port or the device.
QTableWidget *table(QWidget *parent, const QString &name, const QStringList &headers)
{
    auto *t = new QTableWidget(0, int(headers.size()), parent);
    t->setObjectName(name);
    t->setHorizontalHeaderLabels(headers);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->setSelectionMode(QAbstractItemView::SingleSelection);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->verticalHeader()->setVisible(false);
    t->horizontalHeader()->setStretchLastSection(true);
    return t;
}

// The row must already exist, so callers set the row count first. setItem deletes the item it
// replaces, so refilling a table on refresh leaks nothing.
void setRow(QTableWidget *t, int row, const QStringList &cells)
{
    for (int column = 0; column < cells.size(); ++column)
        t->setItem(row, column, new QTableWidgetItem(cells[column]));
}

// Four hex digits padded with zeros, as USB ids are usually written: 0x403 becomes "0403". A
// missing id gives an empty string.
QString hexId(std::optional<quint16> id)
{
    return id ? QStringLiteral("%1").arg(*id, 4, 16, QLatin1Char('0')) : QString();
}

// The address as a link holds it: an IPv6 address goes in brackets.
QString networkAddress(const QString &scheme, const QString &host, int port)
{
    const QString shownHost = host.contains(':') ? '[' + host + ']' : host;
    return QStringLiteral("%1://%2:%3").arg(scheme, shownHost).arg(port);
}

} // namespace

PortMappingDialog::PortMappingDialog(const QString &settingsDir, const QString &byIdDir,
                                     QWidget *parent)
    : QDialog(parent), settingsDir_(settingsDir), byIdDir_(byIdDir),
      ports_(table(this, "comTable", {tr("端口"), tr("目标"), tr("状态")})),
      deviceTable_(
          table(this, "deviceTable",
                {tr("设备"), tr("by-id 名称"), tr("描述"), tr("厂商"), tr("序列号"), "VID:PID"})),
      outcome_(new QLabel(this)), scheme_(new QComboBox(this)), host_(new QLineEdit(this)),
      tcpPort_(new QSpinBox(this))
{
    setObjectName("portMappingDialog");
    setWindowTitle(tr("串口映射"));
    outcome_->setObjectName("mappingOutcome");
    outcome_->setWordWrap(true);
    // The outcome can contain a host name as typed, so it is shown as plain text and not
    // interpreted as markup.
    outcome_->setTextFormat(Qt::PlainText);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    QPushButton *map = buttons->addButton(tr("映射到所选端口"), QDialogButtonBox::ActionRole);
    QPushButton *clear = buttons->addButton(tr("清除映射"), QDialogButtonBox::ActionRole);
    QPushButton *again = buttons->addButton(tr("刷新"), QDialogButtonBox::ActionRole);
    map->setObjectName("cmdMapPort");
    clear->setObjectName("cmdClearPort");
    again->setObjectName("cmdRefreshPorts");
    connect(map, &QPushButton::clicked, this, &PortMappingDialog::mapSelected);
    connect(clear, &QPushButton::clicked, this, &PortMappingDialog::clearSelected);
    connect(again, &QPushButton::clicked, this, &PortMappingDialog::refresh);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    scheme_->setObjectName("networkScheme");
    // The item data is the scheme that networkAddress puts in front of the host; the label is only
    // for display.
    scheme_->addItem(tr("串口服务器（透明传输）"), QStringLiteral("rtuovertcp"));
    scheme_->addItem(tr("Modbus TCP 网关"), QStringLiteral("tcp"));
    host_->setObjectName("networkHost");
    host_->setPlaceholderText(tr("主机名或 IP 地址"));
    tcpPort_->setObjectName("networkPort");
    tcpPort_->setRange(1, 65535);
    tcpPort_->setValue(4001);
    auto *mapNetwork = new QPushButton(tr("映射到网络地址"), this);
    mapNetwork->setObjectName("cmdMapNetwork");
    connect(mapNetwork, &QPushButton::clicked, this, &PortMappingDialog::mapNetworkAddress);
    auto *network = new QHBoxLayout;
    network->addWidget(new QLabel(tr("网络地址:"), this));
    network->addWidget(scheme_);
    network->addWidget(host_, 1);
    network->addWidget(tcpPort_);
    network->addWidget(mapNetwork);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(
        tr("COM 端口（链接保存在 %1）:").arg(QDir::toNativeSeparators(settingsDir)), this));
    layout->addWidget(ports_, 3);
    layout->addWidget(new QLabel(tr("找到的串口设备:"), this));
    layout->addWidget(deviceTable_, 2);
    layout->addLayout(network);
    layout->addWidget(outcome_);
    layout->addWidget(buttons);
    resize(760, 560);
    // The first fill comes last, when both tables exist.
    refresh();
}

void PortMappingDialog::refresh()
{
    // The current port row is noted before the table is refilled and selected again afterwards, so
    // several actions in a row can be made on the same port.
    const int port = ports_->currentRow();
    const QList<PortMapping> mappings = portMappings(settingsDir_);
    ports_->setRowCount(int(mappings.size()));
    for (int row = 0; row < mappings.size(); ++row) {
        const PortMapping &m = mappings[row];
        setRow(ports_, row,
               {QStringLiteral("COM%1").arg(m.port), m.target,
                m.network ? tr("网络")
                          : (m.exists ? tr("存在") : tr("不存在")) +
                                (m.linked ? QString() : tr("（默认）"))});
    }
    ports_->resizeColumnsToContents();
    if (port >= 0)
        ports_->selectRow(port);

    // devices_ and the rows of deviceTable_ are filled together in the same order, because
    // mapSelected uses the row as an index into devices_.
    devices_ = serialDevices(byIdDir_);
    deviceTable_->setRowCount(int(devices_.size()));
    for (int row = 0; row < devices_.size(); ++row) {
        const SerialDevice &d = devices_[row];
        const QString ids = d.vendorId ? hexId(d.vendorId) + ':' + hexId(d.productId) : QString();
        setRow(
            deviceTable_, row,
            {d.systemLocation, d.stableName, d.description, d.manufacturer, d.serialNumber, ids});
    }
    deviceTable_->resizeColumnsToContents();
}

// Row 0 stands for COM1, row 4 for COM5; 0 means that nothing is selected. This holds as long as
// portMappings lists the ports in order from 1 without gaps.
int PortMappingDialog::selectedPort() const
{
    const int row = ports_->currentRow();
    return row >= 0 ? row + 1 : 0;
}

void PortMappingDialog::mapSelected()
{
    const int port = selectedPort();
    const int device = deviceTable_->currentRow();
    // The device row is also checked against the list, so it can't index past the end of devices_.
    if (port == 0 || device < 0 || device >= devices_.size()) {
        showOutcome(tr("请先选择一个 COM 端口和一个设备"), {});
        return;
    }
    const QString target = devices_[device].preferredPath();
    showOutcome(mapComPort(settingsDir_, port, target),
                QStringLiteral("COM%1 → %2").arg(port).arg(target));
}

void PortMappingDialog::mapNetworkAddress()
{
    const int port = selectedPort();
    if (port == 0) {
        showOutcome(tr("请先选择一个 COM 端口"), {});
        return;
    }
    const QString address = networkAddress(scheme_->currentData().toString(),
                                           host_->text().trimmed(), tcpPort_->value());
    // The composed address is parsed before anything is stored. One that can't be parsed, or that
    // would count as a serial line, is refused with the expected form, so only a network address
    // reaches mapComPort here.
    const auto parsed = lineAddress(address);
    if (!parsed || parsed->kind == LineKind::Serial) {
        showOutcome(tr("%1 不是有效的网络地址：%2").arg(address, networkAddressForm()), {});
        return;
    }
    showOutcome(mapComPort(settingsDir_, port, address),
                QStringLiteral("COM%1 → %2").arg(port).arg(address));
}

void PortMappingDialog::clearSelected()
{
    const int port = selectedPort();
    if (port == 0) {
        showOutcome(tr("请先选择一个 COM 端口"), {});
        return;
    }
    showOutcome(unmapComPort(settingsDir_, port), tr("COM%1 的映射已清除").arg(port));
}

// Any non-empty failure wins over the success text, so callers can pass both without testing the
// result. The refresh runs after a failure too, so the tables show what is really there.
void PortMappingDialog::showOutcome(const QString &failure, const QString &success)
{
    outcome_->setText(failure.isEmpty() ? success : failure);
    refresh();
}
