#pragma once

#include <QString>
#include <QWidget>

class QTableWidget;
class QTableWidgetItem;
class QTimer;
class TNode;

// Everything known about one node as a list of labels and values, kept up once a second while shown.
class TfrmInfo : public QWidget {
    Q_OBJECT

public:
    explicit TfrmInfo(QWidget* parent = nullptr);

    TNode* InfoNode() const { return FInfoNode; }
    void SetInfoNode(TNode* node);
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
    void ClearRows();
    QTableWidgetItem* ValueItem(const QString& label);
    void SetIdentityRows();
    void SetHardwareRows();
    void SetStateRows();
    void SetFirmwareRows();
    void SetChildRows();

    TNode* FInfoNode = nullptr;
    int32_t ShownNodeID = -1;
    bool Centred = false;
};
