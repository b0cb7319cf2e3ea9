#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <optional>

class QTableWidget;
class QTableWidgetItem;
class QTimer;
class TInfoStatistics;
class TNode;
class TZarnet;

// Everything known about one node as a list of labels and values, kept up once a second while shown.
// It knows its node by ID and looks it up in the core at each refresh, so a deleted node reads as none.
// A tool window of its owner: it stays above the main window while the user clicks other nodes there.
class TfrmInfo : public QWidget {
    Q_OBJECT

public:
    explicit TfrmInfo(const TZarnet& core, QWidget* owner = nullptr);

    TNode* InfoNode() const;
    void SetInfoNode(const TNode* node);
    // The "Statistics" group follows the node's own rows; without it the window has none.
    void SetStatistics(TInfoStatistics* statistics);
    // Drops every reference to a node that is about to be destroyed.
    void ForgetNode(const TNode* node);
    void RefreshInfo();
    void SetInfoRow(const QString& label, const QString& value);
    void timerAutoUpdateTimer();

    QTableWidget* vledNode = nullptr;
    QTimer* timerAutoUpdate = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();
    void CentreOnOwner();
    void ShowNoNode();
    QTableWidgetItem* ValueItem(const QString& label);
    void SetIdentityRows(const TNode& node);
    void SetHardwareRows(const TNode& node);
    void SetStateRows(const TNode& node);
    void SetFirmwareRows(const TNode& node);
    void SetChildRows(const TNode& node);

    const TZarnet& Core;
    QPointer<TInfoStatistics> Statistics;
    std::optional<uint8_t> InfoNodeID;
    int32_t ShownNodeID = -1;
    bool Centred = false;
};
