#pragma once

#include "ui/uDebugSink.h"
#include "ui/uGridModel.h"
#include "ui/uTelegramObserver.h"
#include "ui/uTrafficRows.h"

#include <QTabWidget>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QComboBox;
class QMenu;
class THistoryStore;
class TImageList;
class TMessageFilter;
class TNode;
class TNodesGridModel;
class TSearchBar;
class TSensor;
class TStringGrid;
class TZarnet;
struct TAppSettings;
struct TGridColumnWidths;
struct THistoryRow;

using TTelegramModel = TAppendModel<TTelegramColumns>;
using TGatewayDebugModel = TAppendModel<TGatewayDebugColumns>;
using TDebugModel = TAppendModel<TDebugColumns>;

// The grids a telegram row can go to.
enum class TTelegramGrid { Messages, FilterNode };

// A node and one of its sensors, by ID.
using TNodeSensorIDs = std::pair<uint8_t, uint8_t>;

// The page control with the traffic grids (Messages, Nodes, Filter Node, Zarnet Debug) and the
// program's own debug list, the search above the Messages grid and each grid's CSV export. It
// names nodes and sensors by ID only.
class TTrafficView : public QTabWidget, public TTelegramObserver {
    Q_OBJECT
public:
    // Rows beyond these go, the oldest first.
    static constexpr int FollowingLimit = 499; // while the grids follow the newest row
    static constexpr int ReadingLimit = 100'000;
    // Beyond the reading limit this many more go at once: a view of that many rows takes a while
    // to be told of any removal, so it is told seldom.
    static constexpr int ReadingTrim = 1'000;
    static constexpr int DebugLimit = 500;

    TTrafficView(const TZarnet& core, const TAppSettings& settings, const TImageList& images, TDebugSink log,
                 QWidget* parent);

    // Where the Filter Node grid finds a node's earlier traffic when the node is picked.
    void SetHistory(THistoryStore* store) { History = store; }

    void TelegramReceived(const TZARTelegram& telegram, TDateTime time) override;
    void TelegramSent(const TZARTelegram& telegram, TDateTime time, bool written) override;
    void AddTelegramRow(TTelegramGrid grid, bool scroll, THistoryDirection direction,
                        const TZARTelegram& telegram, TDateTime time);
    void UpdateNodesGridRow(const TZARTelegram& telegram);
    void AddGatewayDebugRow(bool scroll, const TZARTelegram& telegram, TDateTime time);
    // The grid half of the debug sink; the list keeps its lines whether its tab shows or not.
    void AddDebugRow(const std::string& category, const std::string& text, TDateTime time);

    void RenameNodeRows(const TNode& node);
    void RenameSensorRows(uint8_t nodeID, const TSensor& sensor);
    void RemoveNodeRows(uint8_t nodeID);
    void RemoveSensorRows(uint8_t nodeID, uint8_t sensorID);
    TStringGrid* NodesGrid() const { return sgNodes; }
    // The node and sensor of the topmost selected Nodes row, and of any shown one.
    std::optional<TNodeSensorIDs> SelectedNodesRow() const;
    std::optional<TNodeSensorIDs> NodesRowAt(int row) const;

    // The node lists of the Filter Node tab and the search: entries in node order after the first.
    void AddFilterEntry(uint8_t nodeID, const QString& caption);
    void RemoveFilterEntry(uint8_t nodeID);

    // The widths of every grid's shown columns.
    TGridColumnWidths ColumnWidths() const;
    void SetColumnWidths(const TGridColumnWidths& widths);

    // "Clear" of Messages, Filter Node, Zarnet Debug and ZARController Debug.
    void MenuItem1Click();
    void MenuItem4Click();
    void MenuItem11Click();
    void miClearDebugMemoClick();

    // Set by the "Scrolling" button: the grids follow the newest row.
    void SetScrolling(bool follow) { Scrolling = follow; }
    bool DebugTabVisible() const;
    void SetDebugTabVisible(bool visible);
    // The setting "Tab: ZARController Debug": the tab follows it when it changes, so that a tab
    // the user opened stays while other settings change.
    void FollowDebugTabSetting(bool shown);
    // The debug list in front, its tab shown.
    void ShowDebugList();
    bool ZarnetDebugTabVisible() const;
    void SetZarnetDebugTabVisible(bool visible);
    void ShowMessagesPage();
    // A page of another view, after the traffic grids and before the debug lists.
    void AddViewPage(QWidget* page, const QString& caption);
    // Ctrl+F: the Messages page with the search field ready for typing.
    void FocusSearch();

    // "Export CSV…": the grid's rows as shown, to a file the user picks; a failure is told.
    void ExportCsv(TStringGrid* grid, const QString& suggestedName);
    void ExportNodesCsv();

signals:
    // An ERROR line came while the debug tab was hidden; its text as the list shows it.
    void UnseenError(const QString& text);
    // The debug list came to the front: the user sees its errors.
    void DebugListOpened();

private:
    QWidget* AddPage(TStringGrid* grid, const char* gridName, const char* pageName, const QString& caption);
    void CreateGridMenu(TStringGrid* grid, const char* menuName, const char* clearName,
                        const char* exportName, const QString& csvName);
    void CreateFilterPanel(QWidget* page);
    void FilterNodeChosen();
    void ShowEarlierTraffic(uint8_t nodeID);
    void EarlierTrafficRead(uint8_t nodeID, std::vector<THistoryRow> rows, const std::string& error);
    // The grid's bound for the way it scrolls, and the newest row current when it follows.
    void KeepBound(TTelegramGrid grid, bool scroll);
    TStringGrid* Grid(TTelegramGrid grid) const;
    // Each grid with its entry in the column widths.
    std::vector<std::pair<TStringGrid*, std::vector<int> TGridColumnWidths::*>> ColumnGrids() const;
    TTelegramModel* Model(TTelegramGrid grid) const;
    bool IsFilterNode(const TNode* node) const;

    const TZarnet& Core;
    const TAppSettings& Settings;
    const TImageList& Images;
    TDebugSink Log;
    THistoryStore* History = nullptr;
    bool Scrolling = true;

    TTelegramModel* MessagesModel;
    TMessageFilter* MessagesFilter;
    TSearchBar* SearchBar = nullptr;
    TNodesGridModel* NodesModel;
    TTelegramModel* FilterNodeModel;
    TGatewayDebugModel* ZarnetDebugModel;
    TDebugModel* DebugModel;
    TStringGrid* sgInput;
    TStringGrid* sgNodes;
    TStringGrid* sgFilterNode;
    TStringGrid* sgZarnetNode;
    TStringGrid* sgZARControllerDebug;
    QWidget* tsMessages;
    QWidget* tsNodes;
    QWidget* tsFilterNode;
    QWidget* tsZarnetDebug;
    QWidget* tsDebug;
    QComboBox* cbFilterNode = nullptr;
    std::optional<bool> DebugTabSetting;
    int FilterNodeID = -1;       // -1 for "(off)"
    int EarlierTrafficAsked = 0; // only the answer to the latest pick counts
};
