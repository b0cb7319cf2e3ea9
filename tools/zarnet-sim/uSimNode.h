#pragma once

#include "uSimEnvironment.h"
#include "uSimNetworkPlan.h"

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class TSimBootloader;

// One simulated node: its application (boot, presentation, reports, answers) and, for boards
// with the network's bootloader, the bootloader in front of it.
class TSimNode {
public:
    TSimNode(TSimNodePlan plan, TSimEnvironment& environment);
    ~TSimNode();
    TSimNode(const TSimNode&) = delete;
    TSimNode& operator=(const TSimNode&) = delete;

    void PowerOn();
    void Reboot();
    // A message the radio brought to this node.
    void Deliver(const TSimMessage& message);

    // 255 while the node has no ID.
    uint8_t ID() const { return FID.value_or(255); }
    uint8_t Parent() const { return FParent; }
    bool Repeater() const { return FPlan.Repeater; }
    // Battery nodes hear the radio only in a short window after they transmitted.
    bool Listening() const;
    bool Running() const { return FPhase == TPhase::Running; }
    // A repeater forwards from power-on, also while its own sketch reboots.
    bool Powered() const { return FPowered; }
    // Out of reach (see TSimSilence): the gateway neither hears it nor reaches it.
    bool Silent() const;

    // Used by the bootloader.
    void Send(TSimMessage message);
    // An action that is dropped when the node reboots in the meantime.
    void Later(TSimTime delay, std::function<void()> action);
    void StartApplication();
    // The application stops at once and the bootloader takes over (a Fennick board updating).
    void EnterBootloader();
    void ForgetID();
    void ChangeID(uint8_t id);
    void ChangeParent(uint8_t parent);
    void FirmwareInstalled(uint16_t version, int updates);
    TSimEnvironment& Environment() { return FEnvironment; }
    const TSimNodePlan& Plan() const { return FPlan; }

private:
    enum class TPhase { Off, Bootloader, WaitingForID, Running };
    struct TChildState {
        double Value = 0;
    };

    void ScheduleSilence();
    void Boot();
    void RequestID();
    void Present();
    void PresentChildren();
    void RequestTime();
    void ReportAll();
    void ScheduleRound();
    void Round();
    void ReportChild(size_t index);
    std::string ValueText(size_t index) const;
    void DrainOutbox();
    void SendInternal(uint8_t type, std::string payload, uint8_t child = 255);

    void HandleInternal(const TSimMessage& message);
    void HandleSetOrRequest(const TSimMessage& message);
    void TakeID(const std::string& payload);
    void AnswerDebug(const std::string& request);
    int FindChild(uint8_t id) const;

    TSimNodePlan FPlan;
    TSimEnvironment& FEnvironment;
    std::unique_ptr<TSimBootloader> FBootloader;
    TPhase FPhase = TPhase::Off;
    bool FPowered = false;
    uint64_t FEpoch = 0;
    std::optional<uint8_t> FID;       // what the node runs with
    std::optional<uint8_t> FStoredID; // what its EEPROM holds
    uint8_t FParent = 0;
    bool FMetric = true;
    double FBatteryLevel = 100;
    int FRounds = 0;
    int FHeartbeats = 0;
    std::optional<long long> FClockSeconds; // the controller's time at FClockSetAt
    TSimTime FClockSetAt = 0;
    TSimTime FListenUntil = 0;
    TSimTime FSilentFrom = 0;
    TSimTime FSilentUntil = 0; // the silence is [from, until)
    std::vector<TChildState> FChildren;
    std::deque<TSimMessage> FOutbox;
    bool FDraining = false;
};
