/*
 * Fills a two-column table with what the core knows about one node. Showing the window refreshes
 * the table at once and starts a timer, whose ticks refresh it again while the window is visible.
 * RefreshInfo looks the node up by ID and runs the Set...Rows methods, which hand label and text
 * to SetInfoRow. The label is the key of a row: a known label updates its row, a new one is added
 * at the end, so the order of the first fill decides the layout. ShownNodeID tells whose rows the
 * table holds, so that another node starts from an empty table.
 */
#include "ui/ufrmInfo.h"

#include "core/uTypeTables.h"
#include "core/uZarnetCore.h"
#include "diagnostics/uHardwareInfo.h"
#include "firmware/uFirmwareRepository.h"
#include "model/uClock.h"
#include "model/uZarnetComponents.h"
#include "services/uQtText.h"
#include "ui/uInfoStatistics.h"

#include <QApplication>
#include <QHeaderView>
#include <QLocale>
#include <QScreen>
#include <QShowEvent>
#include <QTableWidget>
#include <QTime>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

namespace {

// Time differences here are in days, so a fraction of a day times this gives seconds: 0.25 is
// 21600.
constexpr double SecondsPerDay = 86400.0;

// The long time format without its zone: an elapsed time has none. Quoted literals are kept.
QString LongTimeFormat() {
    const QString format = QLocale().timeFormat(QLocale::LongFormat);
    QString result;
    bool quoted = false;
    for (const QChar c : format) {
        // The quotes themselves are copied too, so the result is still a valid format: "h:mm:ss t"
        // becomes "h:mm:ss " and the trim below takes off the last space. A doubled quote flips
        // the flag twice and changes nothing.
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        if (quoted || c != QLatin1Char('t'))
            result += c;
    }
    return result.trimmed();
}

// Whole days are dropped: the text reads as a time of day.
QString ElapsedText(TDateTime since) {
    // A time in the future, as after the clock was set back, counts as zero elapsed instead of
    // giving a negative time.
    const double elapsedDays = std::max(0.0, Now() - since);
    const double dayFraction = elapsedDays - std::floor(elapsedDays);
    // 1.5 days leave the fraction 0.5, which is 43200 seconds or 12 hours. A fraction just below 1
    // could round up to 86400, which QTime would wrap to midnight; the cap holds it at 86399, or
    // 23:59:59.
    const int seconds = std::min(int(std::lround(dayFraction * SecondsPerDay)), int(SecondsPerDay) - 1);
    return QTime(0, 0).addSecs(seconds).toString(LongTimeFormat());
}

// A time of zero stands for a node or sensor that has not been heard.
QString LastSeenText(TDateTime lastSeen) {
    return lastSeen != 0 ? QString::asprintf("%s ago", qUtf8Printable(ElapsedText(lastSeen)))
                         : QStringLiteral("Never");
}

// Three ranges: 0 is False, 1 to 127 is True, and 128 upwards means the node has not told.
QString TriStateText(uint8_t value) {
    if (value >= 128)
        return QStringLiteral("Unknown");
    return value == 0 ? QStringLiteral("False") : QStringLiteral("True");
}

QString TextOrNA(const std::string& value) {
    return value.empty() ? QStringLiteral("N/A") : ToQString(value);
}

// Pads to four digits, so 0x1A reads 001A; a larger number is not cut.
QString Hex4(uint32_t value) {
    return QString::asprintf("%4.4X", value);
}

} // namespace

// Keeps a reference to the core, which must therefore outlive the window. The timer is only set up
// here; FormShow starts it.
TfrmInfo::TfrmInfo(const TZarnet& core, QWidget* owner) : QWidget(owner, Qt::Tool), Core(core) {
    setObjectName(QStringLiteral("frmInfo"));
    setWindowTitle(QStringLiteral("Info"));
    resize(316, 603);

    vledNode = new QTableWidget(0, 2, this);
    vledNode->setObjectName(QStringLiteral("vledNode"));
    vledNode->setHorizontalHeaderLabels({QStringLiteral("Key"), QStringLiteral("Value")});
    vledNode->verticalHeader()->hide();
    vledNode->verticalHeader()->setDefaultSectionSize(vledNode->fontMetrics().height() + 6);
    vledNode->horizontalHeader()->setDefaultSectionSize(160);
    vledNode->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    vledNode->horizontalHeader()->setStretchLastSection(true);
    vledNode->setColumnWidth(0, 160);
    vledNode->setColumnWidth(1, 155);
    vledNode->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab moves the focus on out of the table instead of walking through its cells.
    vledNode->setTabKeyNavigation(false);
    vledNode->setShowGrid(true);
    vledNode->setFrameShape(QFrame::NoFrame);
    vledNode->setSelectionBehavior(QAbstractItemView::SelectRows);
    vledNode->setWordWrap(false);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(vledNode);

    timerAutoUpdate = new QTimer(this);
    timerAutoUpdate->setInterval(1000);
    connect(timerAutoUpdate, &QTimer::timeout, this, &TfrmInfo::timerAutoUpdateTimer);
}

TNode* TfrmInfo::InfoNode() const {
    return InfoNodeID ? Core.FindNode(*InfoNodeID) : nullptr;
}

// Stores the ID only and leaves the table as it is; the next RefreshInfo shows the change. Null
// means no node.
void TfrmInfo::SetInfoNode(const TNode* node) {
    InfoNodeID = node ? std::optional<uint8_t>(node->ID) : std::nullopt;
}

// The window does not own the object: the QPointer turns null when it is destroyed, and
// RefreshInfo then skips the group.
void TfrmInfo::SetStatistics(TInfoStatistics* statistics) {
    Statistics = statistics;
}

// Reads the node's ID, so call it while the node still exists. With no node chosen the empty
// optional equals no ID, and nothing happens.
void TfrmInfo::ForgetNode(const TNode* node) {
    if (node != nullptr && InfoNodeID == node->ID)
        ShowNoNode();
}

// A node made later under the same ID starts from an empty list.
void TfrmInfo::ShowNoNode() {
    InfoNodeID.reset();
    // Outside the range of a node ID (0 to 255), so the next node shown always counts as a
    // different one.
    ShownNodeID = -1;
    vledNode->setRowCount(0);
    setWindowTitle(QStringLiteral("Info"));
}

void TfrmInfo::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous events come from the window system, for example when a minimised window is
    // restored; they must not run the opening steps again.
    if (!event->spontaneous())
        FormShow();
}

void TfrmInfo::FormShow() {
    CentreOnOwner();
    RefreshInfo();
    timerAutoUpdate->start();
    vledNode->viewport()->update();
}

void TfrmInfo::timerAutoUpdateTimer() {
    if (isVisible())
        RefreshInfo();
}

// Centred on the main window the first time it opens; afterwards it stays where the user put it.
void TfrmInfo::CentreOnOwner() {
    if (Centred)
        return;
    Centred = true;
    // Without a parent the active window is used, which may be none or this very window; the
    // screen then takes its place.
    const QWidget* owner = parentWidget() ? parentWidget()->window() : QApplication::activeWindow();
    const QRect area = owner && owner != this ? owner->frameGeometry() : screen()->availableGeometry();
    // rect() starts at 0,0, so its centre is half the window's size. At 316 by 603 that is
    // 157,301: an area centred on 800,500 puts the corner at 643,199.
    move(area.center() - rect().center());
}

// Finds the value cell of a label, or adds a row for it. The search covers both columns, hence the
// column check: a sketch named "Type" must not be taken for the row of that label.
QTableWidgetItem* TfrmInfo::ValueItem(const QString& label) {
    for (QTableWidgetItem* item : vledNode->findItems(label, Qt::MatchExactly))
        if (item->column() == 0)
            return vledNode->item(item->row(), 1);
    const int row = vledNode->rowCount();
    vledNode->insertRow(row);
    vledNode->setItem(row, 0, new QTableWidgetItem(label));
    // Created together with the label, so a row found later by its label has a value cell to
    // return.
    vledNode->setItem(row, 1, new QTableWidgetItem());
    return vledNode->item(row, 1);
}

void TfrmInfo::SetInfoRow(const QString& label, const QString& value) {
    QTableWidgetItem* item = ValueItem(label);
    const QString shown = VisibleText(value);
    // The comparison uses the converted text, as that is what the cell holds. Unchanged cells are
    // left alone, so a refresh touches only the values that differ.
    if (item->text() == shown)
        return;
    item->setText(shown);
    item->setToolTip(shown); // long fuse texts do not fit the column
}

void TfrmInfo::RefreshInfo() {
    if (!InfoNodeID)
        return;
    const TNode* node = InfoNode();
    if (node == nullptr) {
        ShowNoNode();
        return;
    }
    // For the same node the rows stay and are updated in place, so the list does not jump at each
    // tick.
    if (node->ID != ShownNodeID)
        vledNode->setRowCount(0);
    setWindowTitle(QString::asprintf("Node %d", node->ID));

    // Holds back painting until all rows are set, so the table is not drawn half filled. Each path
    // from here must reach the call that turns it on again.
    vledNode->setUpdatesEnabled(false);
    SetIdentityRows(*node);
    SetHardwareRows(*node);
    SetStateRows(*node);
    SetFirmwareRows(*node);
    SetInfoRow(QStringLiteral("Message count"), QString::number(node->MessageCount));
    if (Statistics)
        Statistics->Fill(*this, *node);
    SetChildRows(*node);
    vledNode->setUpdatesEnabled(true);

    ShownNodeID = node->ID;
}

void TfrmInfo::SetIdentityRows(const TNode& node) {
    SetInfoRow(QStringLiteral("ID"), QString::number(node.ID));
    SetInfoRow(QStringLiteral("Uptime"),
               node.LastReboot > 0 ? ElapsedText(node.LastReboot) : QStringLiteral("N/A"));
    SetInfoRow(QStringLiteral("Last seen"), LastSeenText(node.LastSeen));
    SetInfoRow(QStringLiteral("Type"), Hex4(node.FirmwareType));
    SetInfoRow(QStringLiteral("Version"), Hex4(node.FirmwareVersion));
    // 0xFFFF stands for no known bootloader. Otherwise the low byte is printed first: 0x0301 reads
    // 1.3.
    SetInfoRow(QStringLiteral("Bootloader"),
               node.BootloaderVersion == 0xFFFF
                   ? QStringLiteral("N/A")
                   : QString::asprintf("%d.%d", node.BootloaderVersion & 0xFF, node.BootloaderVersion >> 8));
}

void TfrmInfo::SetHardwareRows(const TNode& node) {
    const THardwareConfig* hardware = node.HardwareConfig.get();
    // Without a valid report the rows are not added at all, instead of showing zeros as if they
    // were measured.
    if (hardware == nullptr || !hardware->Valid)
        return;
    SetInfoRow(QStringLiteral("+ ZARID"), QString::asprintf("%8.8X", hardware->ZARID));
    SetInfoRow(QStringLiteral("+ MCUSR"), QString::number(hardware->MCUSR));
    SetInfoRow(QStringLiteral("+ Compiled freq. (Hz)"), QString::number(hardware->CompiledFrequency));
    SetInfoRow(QStringLiteral("+ Approx freq. (Hz)"), QString::number(hardware->MeasuredFrequency));
    SetInfoRow(QStringLiteral("+ Clock calibration"), QString::number(hardware->ClockCalibration));
    SetInfoRow(QStringLiteral("+ Clock prescaler"), ToQString(ClockPrescalerText(*hardware)));
    SetInfoRow(QStringLiteral("+ Voltage (mV)"), QString::number(hardware->Voltage));
    SetInfoRow(QStringLiteral("+ Low fuse"), ToQString(LowFuseText(*hardware)));
    SetInfoRow(QStringLiteral("+ Lock fuse"), ToQString(LockFuseText(*hardware)));
    SetInfoRow(QStringLiteral("+ Extended fuse"), ToQString(ExtendedFuseText(*hardware)));
    SetInfoRow(QStringLiteral("+ High fuse"), ToQString(HighFuseText(*hardware)));
}

void TfrmInfo::SetStateRows(const TNode& node) {
    SetInfoRow(QStringLiteral("Last heartbeat"),
               node.LastHeartbeat != 0 ? QString::number(node.LastHeartbeat) : QStringLiteral("Unknown"));
    SetInfoRow(QStringLiteral("Signing"), TriStateText(node.Signing));
    SetInfoRow(QStringLiteral("Whitelisting"), TriStateText(node.Whitelisting));
    SetInfoRow(QStringLiteral("Repeater"), TriStateText(node.Repeater));
    SetInfoRow(QStringLiteral("FW update"), node.FirmwareUpdateRunning
                                                ? QString::asprintf("ongoing: %d%%", node.FirmwareProgress)
                                                : QStringLiteral("no"));
    SetInfoRow(QStringLiteral("Sketch name"), TextOrNA(node.Sketch));
    SetInfoRow(QStringLiteral("Sketch version"), TextOrNA(node.Version));
    // 255 lies outside the percentages and stands for no level reported.
    SetInfoRow(QStringLiteral("Battery level"), node.BatteryLevel == 255
                                                    ? QStringLiteral("N/A")
                                                    : QString::asprintf("%d%%", node.BatteryLevel));
}

void TfrmInfo::SetFirmwareRows(const TNode& node) {
    const TFirmware* firmware = node.AssignedFirmware;
    // A node without assigned firmware adds none of these rows.
    if (firmware == nullptr)
        return;
    SetInfoRow(QStringLiteral("FW assigned"), ToQString(firmware->Name));
    SetInfoRow(QStringLiteral("FW blocks"), QString::asprintf("0x%4.4X", firmware->Blocks));
    SetInfoRow(QStringLiteral("FW CRC"), QString::asprintf("0x%4.4X", firmware->CRC));
}

void TfrmInfo::SetChildRows(const TNode& node) {
    for (const auto& sensor : node.Sensors) {
        const int n = sensor->ID;
        // The sensor's ID makes the labels unique. Without it, "Message count" of a sensor would
        // find and overwrite the node's own row, and the sensors would overwrite each other.
        // Sensor 2 gets "+ [2] Message count".
        const QString prefix = QString::asprintf("+ [%d] ", n);
        // Serves as a heading for the sensor's rows, so its value stays empty.
        SetInfoRow(QString::asprintf("Child ID %d", n), QString());
        // Type 255 stands for a sensor whose type is not known. The temporary strings behind the
        // two pointers live until asprintf has returned.
        SetInfoRow(prefix + QStringLiteral("Sensor type"),
                   sensor->Type == 255 ? QStringLiteral("N/A")
                                       : QString::asprintf("%s (%s)", PresentationName(sensor->Type).c_str(),
                                                           qUtf8Printable(ToQString(sensor->Description))));
        SetInfoRow(prefix + QStringLiteral("Last reported"), LastSeenText(sensor->LastSeen));
        SetInfoRow(prefix + QStringLiteral("Message count"), QString::number(sensor->MessageCount));
        SetInfoRow(prefix + QStringLiteral("Last payload"), TextOrNA(sensor->LastPayload));
    }
}
