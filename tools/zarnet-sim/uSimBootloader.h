#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct TSimMessage;
class TSimNode;

// The network's bootloader on a board: asks for its firmware configuration at every boot, carries
// out bootloader commands, and downloads, checks and installs a new image over the air.
class TSimBootloader {
public:
    explicit TSimBootloader(TSimNode& node);

    void Start();
    void OnStream(const TSimMessage& message);

private:
    enum class TPhase { Idle, Config, Download, Validate };
    struct TImage {
        uint16_t Type = 0;
        uint16_t Version = 0;
        uint16_t Blocks = 0;
        uint16_t CRC = 0;
    };
    using TBytes = std::array<uint8_t, 25>;

    void RequestConfig();
    void ConfigTimedOut();
    void OnConfigResponse(const TBytes& bytes);
    void RunCommand(uint16_t command, uint16_t argument);
    void BeginUpdate(const TImage& image);
    void RequestBlock();
    void OnBlock(const TBytes& bytes);
    void Validate();
    void OnValidation(const TBytes& bytes);
    void Finish(bool installed);
    void SendStream(uint8_t type, const std::vector<uint8_t>& bytes);
    // Starts a wait for the controller's answer; a later request or answer makes it void.
    void Expect(long long simulatedMs, void (TSimBootloader::*onTimeout)());
    void BlockTimedOut();
    void ValidationTimedOut();
    std::string Name() const;

    TSimNode& FNode;
    TImage FRunning; // CRC 0xFFFF after a failed upload
    uint8_t FMajor;
    uint8_t FMinor;
    TPhase FPhase = TPhase::Idle;
    int FTries = 0;
    uint64_t FRequest = 0;
    TImage FNew;
    std::vector<uint8_t> FData;
    int FBlock = 0;
    int FUpdates = 0;
};
