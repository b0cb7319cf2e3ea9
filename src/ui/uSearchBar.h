#pragma once

#include <QComboBox>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>

class QLineEdit;
class TMessageFilter;
class TZarnet;

// A drop-down list that reads its entries afresh each time it opens.
class TFreshComboBox : public QComboBox {
public:
    TFreshComboBox(std::function<void()> refill, QWidget* parent)
        : QComboBox(parent), Refill(std::move(refill)) {}
    void showPopup() override;

private:
    std::function<void()> Refill;
};

// The search above a traffic grid: a text to find in any cell, a node and a sensor of it.
class TSearchBar : public QWidget {
public:
    // Typing waits this long for the next key before every row is looked at again.
    static constexpr int TypingDelayMs = 150;

    TSearchBar(const TZarnet& core, TMessageFilter& filter, QWidget* parent);

    // The text field, with its text selected for typing over.
    void FocusSearch();
    // The node list follows the network.
    void AddNode(uint8_t nodeID, const QString& caption);
    void RemoveNode(uint8_t nodeID);

private:
    void NodeChosen();
    void FillSensors();
    std::optional<uint8_t> Chosen(const QComboBox& list) const;
    void Apply();

    const TZarnet& Core;
    TMessageFilter& Filter;
    QLineEdit* edSearch;
    QComboBox* cbSearchNode;
    TFreshComboBox* cbSearchSensor;
    QTimer TypingPause;
};
