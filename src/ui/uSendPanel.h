#pragma once

#include <QGroupBox>
#include <cstdint>
#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TNodeSelection;
class TZarnet;

// The "Send Message" panel: composes one message for the selected node and sensor and hands it to
// the core's send queue.
class TSendPanel : public QGroupBox {
    Q_OBJECT
public:
    // Sent runs after every message handed to the queue.
    TSendPanel(TZarnet& core, const TNodeSelection& selection, std::function<void()> sent, QWidget* parent);

    // The type list with the command names, the subtype list with those of C_SET.
    void FillMessageTypes();
    // The destination fields: an ID, or "NA" for none.
    void ShowDestination(std::optional<uint8_t> node, std::optional<uint8_t> sensor);
    void ShowDestinationSensor(std::optional<uint8_t> sensor);
    void SetSendEnabled(bool enabled);

    void cbMsgTypeChange();
    void btSendClick();
    void edPayloadKeyDown(int key);

private:
    void BindControls();

    TZarnet& Core;
    const TNodeSelection& Selection;
    std::function<void()> Sent;
    QLabel* lbDestNode;
    QLineEdit* edDestNode;
    QLabel* lbDestSensor;
    QLineEdit* edDestSensor;
    QLabel* lbMsgType;
    QComboBox* cbMsgType;
    QLabel* lbMsgSubType;
    QComboBox* cbMsgSubType;
    QLabel* lbACK;
    QComboBox* cbACK;
    QLabel* lbPayload;
    QLineEdit* edPayload;
    QLabel* lnMsgTrigger;
    QComboBox* cbSendMode;
    QPushButton* btSend;
};
