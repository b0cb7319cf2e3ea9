/*
 * Fills the lists of the send panel and queues the message they describe. A change of command
 * refills the subtype list from that command's table. Sending looks the chosen row up in the same
 * table to get the type value, then passes it to the core with the payload and flushes the queue.
 * The target is the shared SelectedNode and SelectedSensor, not the text of the destination edits.
 */
#include "core/uTypeTables.h"
#include "core/uZarnetCore.h"
#include "ui/uMain.h"
#include "ui/uQtText.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <optional>

namespace {

// The table whose names fill the subtype list of a command, in the order of the type list.
std::optional<TTypeTable> SubtypeTable(int command) {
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
    // This also takes index -1, the value of an empty command list; the subtype list then stays
    // empty and btSendClick returns.
    default:
        return std::nullopt;
    }
}

} // namespace

void TfrmMain::ConnectSendPanel() {
    connect(cbMsgType, &QComboBox::currentIndexChanged, this, &TfrmMain::cbMsgTypeChange);
    connect(btSend, &QPushButton::clicked, this, &TfrmMain::btSendClick);
    for (QLineEdit* edit : {edPayload, edDestNode, edDestSensor})
        connect(edit, &QLineEdit::returnPressed, this, [this] { edPayloadKeyDown(Qt::Key_Return); });
}

void TfrmMain::cbMsgTypeChange() {
    cbMsgSubType->clear();
    if (const std::optional<TTypeTable> table = SubtypeTable(cbMsgType->currentIndex()))
        for (int row = 0; row < table->Count; ++row)
            cbMsgSubType->addItem(table->Rows[row].Name);
    cbMsgSubType->setCurrentIndex(0);
}

void TfrmMain::btSendClick() {
    if (!SelectedNode)
        return;
    // The row index itself goes out as the command, so the rows must stand in the order of the C_
    // values.
    const int command = cbMsgType->currentIndex();
    const std::optional<TTypeTable> table = SubtypeTable(command);
    const int subtype = cbMsgSubType->currentIndex();
    // An empty subtype list gives -1, which must not reach Rows.
    if (!table || subtype < 0 || subtype >= table->Count)
        return;
    // Several names share one value, so the value comes from the table, never from the index.
    const uint8_t type = table->Rows[subtype].Value;
    const bool ack = cbACK->currentText() == QStringLiteral("YES");
    const int mode = cbSendMode->currentText() == QStringLiteral("Upon RX") ? 1 : 0;
    Zarnet->QueueMessage(mode, SelectedNode, SelectedSensor, static_cast<uint8_t>(command), ack, type,
                         ToBytes(edPayload->text()));
    Zarnet->FlushQueue();
    UpdateCounters();
}

void TfrmMain::edPayloadKeyDown(int key) {
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && btSend->isEnabled())
        btSendClick();
}
