/*
 * Feeds a message filter from a text field, a node list and a sensor list. Typing restarts a short
 * timer; its end, the Enter key or a newly chosen sensor leads to Apply, which hands all three
 * values over together. Choosing a node refills the sensor list before applying, so the filter
 * does not get a sensor the node lacks. The sensor list is also refilled whenever it opens, to
 * pick up sensors added since.
 */
#include "ui/uSearchBar.h"

#include "core/uZarnetCore.h"
#include "ui/uMessageFilter.h"
#include "ui/uNodeLists.h"
#include "ui/uNodeTexts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <algorithm>

namespace {

// This entry carries -1 as its data, below any real ID, which Chosen reads as no choice.
const QString AnyEntry = QStringLiteral("(all)");

} // namespace

// The refill comes first so that the popup opens with the new entries.
void TFreshComboBox::showPopup() {
    Refill();
    QComboBox::showPopup();
}

TSearchBar::TSearchBar(const TZarnet& core, TMessageFilter& filter, QWidget* parent)
    : QWidget(parent), Core(core), Filter(filter) {
    setObjectName(QStringLiteral("pnlSearch"));
    edSearch = new QLineEdit(this);
    edSearch->setObjectName(QStringLiteral("edSearch"));
    edSearch->setPlaceholderText(QStringLiteral("Text in any column (Ctrl+F)"));
    edSearch->setClearButtonEnabled(true);
    cbSearchNode = new QComboBox(this);
    cbSearchNode->setObjectName(QStringLiteral("cbSearchNode"));
    cbSearchNode->setMinimumWidth(180);
    // The first entries go in before the signals are connected, so building the bar applies no
    // filter.
    cbSearchNode->addItem(AnyEntry, -1);
    cbSearchSensor = new TFreshComboBox([this] { FillSensors(); }, this);
    cbSearchSensor->setObjectName(QStringLiteral("cbSearchSensor"));
    cbSearchSensor->setMinimumWidth(180);
    cbSearchSensor->addItem(AnyEntry, -1);
    cbSearchSensor->setEnabled(false);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 3, 4, 3);
    layout->addWidget(new QLabel(QStringLiteral("Search"), this));
    layout->addWidget(edSearch, 1);
    layout->addSpacing(8);
    layout->addWidget(new QLabel(QStringLiteral("Node"), this));
    layout->addWidget(cbSearchNode);
    layout->addWidget(new QLabel(QStringLiteral("Sensor"), this));
    layout->addWidget(cbSearchSensor);

    TypingPause.setSingleShot(true);
    TypingPause.setInterval(TypingDelayMs);
    connect(&TypingPause, &QTimer::timeout, this, &TSearchBar::Apply);
    // Starting a running timer begins its interval again, so a burst of typing leads to one search
    // after the last change.
    connect(edSearch, &QLineEdit::textChanged, &TypingPause, qOverload<>(&QTimer::start));
    connect(edSearch, &QLineEdit::returnPressed, this, &TSearchBar::Apply);
    connect(cbSearchNode, &QComboBox::currentIndexChanged, this, &TSearchBar::NodeChosen);
    connect(cbSearchSensor, &QComboBox::currentIndexChanged, this, &TSearchBar::Apply);
}

void TSearchBar::FocusSearch() {
    edSearch->setFocus(Qt::ShortcutFocusReason);
    edSearch->selectAll();
}

void TSearchBar::AddNode(uint8_t nodeID, const QString& caption) {
    AddNodeEntry(*cbSearchNode, nodeID, caption);
}

void TSearchBar::RemoveNode(uint8_t nodeID) {
    RemoveNodeEntry(*cbSearchNode, nodeID);
}

// FillSensors keeps the list's signals quiet, so the new node reaches the filter through the
// explicit Apply, after the sensor choice has settled.
void TSearchBar::NodeChosen() {
    cbSearchSensor->setEnabled(Chosen(*cbSearchNode).has_value());
    FillSensors();
    Apply();
}

// The chosen node's sensors in ID order; the chosen sensor stays chosen while the node has it.
void TSearchBar::FillSensors() {
    // Both choices are read before the list is cleared, which would lose the sensor.
    const std::optional<uint8_t> sensor = Chosen(*cbSearchSensor);
    const std::optional<uint8_t> nodeID = Chosen(*cbSearchNode);
    const TNode* node = nodeID ? Core.FindNode(*nodeID) : nullptr;
    std::vector<const TSensor*> sensors;
    if (node)
        for (const auto& own : node->Sensors)
            sensors.push_back(own.get());
    std::sort(sensors.begin(), sensors.end(),
              [](const TSensor* a, const TSensor* b) { return a->ID < b->ID; });

    // Clearing and refilling change the current index, and each change would otherwise run Apply
    // with a half-built list.
    const QSignalBlocker quiet(cbSearchSensor);
    cbSearchSensor->clear();
    cbSearchSensor->addItem(AnyEntry, -1);
    for (const TSensor* own : sensors)
        cbSearchSensor->addItem(ChildCaption(*own), own->ID);
    // With sensor 4 chosen and no longer present, findData gives -1: the list falls back to entry
    // 0 and Apply runs, because the filter still holds 4. With no sensor chosen, kept is 0 and the
    // filter needs no update.
    const int kept = sensor ? cbSearchSensor->findData(*sensor) : 0;
    cbSearchSensor->setCurrentIndex(std::max(kept, 0));
    if (kept < 0)
        Apply();
}

std::optional<uint8_t> TSearchBar::Chosen(const QComboBox& list) const {
    const int id = list.currentData().toInt();
    return id >= 0 ? std::optional<uint8_t>(static_cast<uint8_t>(id)) : std::nullopt;
}

// Stopping the timer keeps a search started by Enter from running again when the typing pause
// ends.
void TSearchBar::Apply() {
    TypingPause.stop();
    Filter.SetSearch(edSearch->text(), Chosen(*cbSearchNode), Chosen(*cbSearchSensor));
}
