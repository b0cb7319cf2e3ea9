// The node IDs the network uses, which Auto ID does not hand out: a node that booted before the
// controller listened is in the history or the node file, not yet in the registry.
#include "controller/uController.h"
#include "core/uNodeFile.h"
#include "core/uTypeTables.h"
#include "core/uZarnetCore.h"
#include "history/uHistoryRow.h"
#include "history/uHistoryStore.h"
#include "services/uQtText.h"

namespace {

// A history server that is away is asked again after this long.
constexpr std::chrono::seconds HistoryRetry{5};

} // namespace

void TController::WatchNodeIDs() {
    Zarnet->IDInUse = [this](uint8_t id) { return IDsInUse.test(id); };
    connect(this, &TController::NodeAdded, this, [this](TNode* node) {
        if (node)
            IDsInUse.set(node->ID);
    });
    connect(this, &TController::TelegramSent, this, [this](const TZARTelegram& telegram, bool written) {
        if (written)
            NoteHandedOutID(telegram);
    });
}

// An ID handed out is taken before its node first speaks under it.
void TController::NoteHandedOutID(const TZARTelegram& telegram) {
    if (telegram.Command != C_INTERNAL || telegram.MsgType != I_ID_RESPONSE)
        return;
    if (const std::optional<uint8_t> id = ReadByteField(telegram.Payload))
        IDsInUse.set(*id);
}

// Until the history has answered, ID requests wait.
void TController::ReadHistoryNodeIDs() {
    Zarnet->SetIDsInUseKnown(false);
    std::optional<int64_t> since;
    if (Current.HistoryRetentionDays > 0)
        since = UtcMillisecondsNow() - Current.HistoryRetentionDays * MillisecondsPerDay;
    HistoryStore->ReadNodeIDs(
        since, this, [this](std::vector<uint8_t> ids, std::string error) { HistoryNodeIDsRead(ids, error); });
}

// A history that is off tells nothing more; one whose server is away is asked again.
void TController::HistoryNodeIDsRead(const std::vector<uint8_t>& ids, const std::string& error) {
    for (const uint8_t id : ids)
        IDsInUse.set(id);
    if (!error.empty() && HistoryStore->Active()) {
        QTimer::singleShot(HistoryRetry, this, &TController::ReadHistoryNodeIDs);
        return;
    }
    Zarnet->SetIDsInUseKnown(true);
}

// A node file the settings do not load still names nodes of this network. Read into a registry of
// its own, it tells its IDs and nothing else.
void TController::ReadNodeFileIDs() {
    TZarnet scratch(nullptr, nullptr, nullptr);
    static_cast<void>(TNodeFile(scratch).LoadNodes(ToBytes(ProgramFiles.NodeFile)));
    for (const auto& node : scratch.Nodes)
        IDsInUse.set(node->ID);
}
