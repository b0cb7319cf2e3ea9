/*
 * Lays out one row of controls and turns what they hold into a message for the core's queue. Two
 * row numbers carry the meaning: the index in the type list is used as the command number, and the
 * index in the subtype list picks a row of the table that SubtypeTable names for that command. The
 * lists must therefore be filled in table order and refilled together with the type. The
 * constructor leaves both lists empty and the button disabled, so FillMessageTypes and
 * SetSendEnabled have to follow before anything can be sent.
 */
#include "ui/uSendPanel.h"

#include "core/uTypeTables.h"
#include "core/uZarnetCore.h"
#include "services/uQtText.h"
#include "ui/uNodeSelection.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

constexpr int PanelHeight = 77;
// The panel's places count from below the box's caption.
constexpr int CaptionOffset = 8;

// A labelled control: caption at 8, control at 24 pixels below the box's top.
template <typename TControl>
TControl* PlaceControl(QGroupBox* box, QLabel*& label, const QString& caption, int left, int width,
                       const char* labelName, const char* controlName) {
    // The label comes back through the reference parameter and the control as the return value.
    // Both are children of the box, which deletes them.
    label = new QLabel(caption, box);
    label->setObjectName(QLatin1String(labelName));
    label->move(left, CaptionOffset + 8);
    auto* control = new TControl(box);
    control->setObjectName(QLatin1String(controlName));
    control->setGeometry(left, CaptionOffset + 24, width, 23);
    label->setBuddy(control);
    return control;
}

void MakeDestinationField(QLineEdit* field, const QString& hint) {
    field->setReadOnly(true);
    QFont bold = field->font();
    bold.setBold(true);
    field->setFont(bold);
    field->setToolTip(hint);
    // The field takes the button colour as its background, so it looks like a display rather than
    // something to type in, while it stays enabled and its text readable.
    QPalette palette = field->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Button));
    field->setPalette(palette);
}

// The optional is tested, not the number, so ID 0 shows as "0" and only a missing ID as "NA".
QString IDText(std::optional<uint8_t> id) {
    return id ? QString::number(*id) : QStringLiteral("NA");
}

// The table whose names fill the subtype list of a command, in the order of the type list.
std::optional<TTypeTable> SubtypeTable(int command) {
    // The index of the type list is compared with the C_ constants directly, so the command table
    // must list its rows in their numeric order. An index of -1, with nothing chosen, ends in the
    // default case.
    switch (command) {
    case C_PRESENTATION:
        return PresentationTable();
    case C_SET:
    case C_REQ:
        return VariableTable();
    case C_INTERNAL:
        return InternalTable();
    case C_STREAM:
        return StreamTable();
    default:
        return std::nullopt;
    }
}

// Appends without clearing, so a caller that refills a list must clear it first. Row n of the
// table becomes item n, which btSendClick relies on.
void AddNames(QComboBox* list, TTypeTable table) {
    for (int row = 0; row < table.Count; ++row)
        list->addItem(table.Rows[row].Name);
}

} // namespace

TSendPanel::TSendPanel(TZarnet& core, const TNodeSelection& selection, std::function<void()> sent,
                       QWidget* parent)
    : QGroupBox("Send Message", parent), Core(core), Selection(selection), Sent(std::move(sent)) {
    setObjectName(QStringLiteral("pnlSendMsg"));
    setFixedHeight(PanelHeight);

    edDestNode = PlaceControl<QLineEdit>(this, lbDestNode, "Node", 8, 40, "lbDestNode", "edDestNode");
    MakeDestinationField(edDestNode, "Select node in node panel");
    edDestSensor =
        PlaceControl<QLineEdit>(this, lbDestSensor, "Sensor", 56, 40, "lbDestSensor", "edDestSensor");
    MakeDestinationField(edDestSensor, "Select sensor in node panel");
    cbMsgType = PlaceControl<QComboBox>(this, lbMsgType, "Type", 104, 104, "lbMsgType", "cbMsgType");
    cbMsgSubType =
        PlaceControl<QComboBox>(this, lbMsgSubType, "Subtype", 216, 144, "lbMsgSubType", "cbMsgSubType");
    cbMsgSubType->setMaxVisibleItems(20);
    // Styles that open a list as a menu, such as Fusion, ignore the row count unless told.
    cbMsgSubType->setStyleSheet(QStringLiteral("combobox-popup: 0;"));
    cbACK = PlaceControl<QComboBox>(this, lbACK, "ACK", 368, 48, "lbACK", "cbACK");
    cbACK->addItems({"NO", "YES"});
    edPayload = PlaceControl<QLineEdit>(this, lbPayload, "Payload", 424, 224, "lbPayload", "edPayload");
    cbSendMode =
        PlaceControl<QComboBox>(this, lnMsgTrigger, "Trigger", 656, 92, "lnMsgTrigger", "cbSendMode");
    cbSendMode->addItems({"Immediate", "Upon RX"});
    btSend = new QPushButton("Send", this);
    btSend->setObjectName(QStringLiteral("btSend"));
    // The rectangle's right() is 752 + 75 - 1 = 826, so the minimum width set below comes to 826 +
    // 1 + 8 = 835.
    btSend->setGeometry(752, CaptionOffset + 22, 75, 25);
    btSend->setEnabled(false);
    // The controls have fixed places: the box is never narrower than the last of them, so the
    // window keeps them all within reach.
    setMinimumWidth(btSend->geometry().right() + 1 + 8);
}

void TSendPanel::FillMessageTypes() {
    AddNames(cbMsgType, CommandTable());
    // Row 1 must be a command whose subtypes are the variables, or the two lists would disagree
    // until the type is next changed.
    cbMsgType->setCurrentIndex(1);
    AddNames(cbMsgSubType, VariableTable());
    cbMsgSubType->setCurrentIndex(0);
}

void TSendPanel::ShowDestination(std::optional<uint8_t> node, std::optional<uint8_t> sensor) {
    edDestNode->setText(IDText(node));
    ShowDestinationSensor(sensor);
}

void TSendPanel::ShowDestinationSensor(std::optional<uint8_t> sensor) {
    edDestSensor->setText(IDText(sensor));
}

void TSendPanel::SetSendEnabled(bool enabled) {
    btSend->setEnabled(enabled);
}

QList<QLineEdit*> TSendPanel::EnterFields() const {
    return {edPayload, edDestNode, edDestSensor};
}

void TSendPanel::cbMsgTypeChange() {
    cbMsgSubType->clear();
    if (const std::optional<TTypeTable> table = SubtypeTable(cbMsgType->currentIndex()))
        AddNames(cbMsgSubType, *table);
    // For a command without a table the list is empty, and the index stays at -1, which
    // btSendClick refuses.
    cbMsgSubType->setCurrentIndex(0);
}

void TSendPanel::btSendClick() {
    TNode* node = Selection.Node();
    if (!node)
        return;
    const int command = cbMsgType->currentIndex();
    const std::optional<TTypeTable> table = SubtypeTable(command);
    const int subtype = cbMsgSubType->currentIndex();
    // Checked before the row is read: -1 means an empty list, and an index past the table would
    // read beyond its rows.
    if (!table || subtype < 0 || subtype >= table->Count)
        return;
    // Several names share one value, so the value comes from the table, never from the index.
    const uint8_t type = table->Rows[subtype].Value;
    // Both choices are recognised by their text, so these words must stay the same as the items
    // added in the constructor.
    const bool ack = cbACK->currentText() == QStringLiteral("YES");
    const int mode = cbSendMode->currentText() == QStringLiteral("Upon RX") ? 1 : 0;
    Core.QueueMessage(mode, node, Selection.Sensor(), static_cast<uint8_t>(command), ack, type,
                      ToBytes(edPayload->text()));
    Core.FlushQueue();
    Sent();
}

void TSendPanel::edPayloadKeyDown(int key) {
    // The call goes round the button, so its enabled state has to be checked here. Return is the
    // main key and Enter the one on the keypad.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && btSend->isEnabled())
        btSendClick();
}
