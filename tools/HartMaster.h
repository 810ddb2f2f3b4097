#pragma once
// The HART master's operations without windows: the bus scan, burst start and stop, and the
// command send. They run on the main thread and wait as loops of short steps in which the
// terminal keeps receiving, so the link layer fills its frame table while they wait.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/HartLink.h"
#include "tools/HartCommands.h"

// What the operations need around them: the link layer, a way to send and to wait, and the
// window's controls.
class IHartMasterHost {
public:
    virtual ~IHartMasterHost() = default;
    virtual HartLink& Link() = 0;
    // A master frame without its check byte.
    virtual void SendFrame(const std::vector<uint8_t>& frame) = 0;
    // One step of a wait: lets pending events run (received bytes among them) for a moment.
    virtual void WaitStep() = 0;
    // True once the program ends: every wait ends at once.
    virtual bool WaitAborted() = 0;
    // Master bit of the "Primary Master" box: 0x80 or 0.
    virtual uint8_t MasterBit() = 0;
    virtual void AddLine(const std::string& line) = 0;       // the frame list
    virtual void ShowMessage(const std::string& text) = 0;   // a box with an OK button
    virtual void SetAddressCaption(const std::string& text) = 0;
    virtual void EnableBurst(bool on) = 0;
    virtual void EnableAnalyse(bool on) = 0;
};

class HartMaster {
public:
    static constexpr uint32_t ScanWaitTicks = 25;     // 500 ms for a reply to a poll
    static constexpr uint32_t StopWaitTicks = 50;     // 1 s for a burst frame to stop behind
    static constexpr uint32_t BurstEndWaitTicks = 100; // 2 s for the burst to end before a scan
    static constexpr uint8_t PollingAddresses = 16;

    explicit HartMaster(IHartMasterHost& host) : host_(host) {}

    // Bus scan over polling addresses 0 to 15. Ignored while a scan or burst operation runs.
    void Scan();
    // Burst stop while a slave bursts, else burst start. Ignored while an operation runs.
    void Burst();
    // Sends the entry to the selected device; the entry text may be changed ("01" for an empty
    // one).
    void Send(std::string& entry);
    // A double-clicked list line: a scan result line selects its device.
    bool Select(const std::string& line);

    bool Busy() const { return busy_; }

    // The long address of the device each scan found at a polling address (the slot index);
    // byte 0 = 0 marks an empty slot.
    hart::LongAddress HartDeviceTable[PollingAddresses] = {};
    // The device chosen from the scan result; byte 0 = 0 while none is.
    hart::LongAddress HartSelectedAddress = {};

    static constexpr const char* NoDeviceText = "Kein Gerät ausgewählt oder da!\nBus-Analyse aufrufen!";
    static constexpr const char* NoBurstFrameText = "Es kommt kein Bursttelegramm mit korrektem Adressbit!";
    static constexpr const char* BurstNotEndedText = "Burst-Modus endet nicht! Bus-Analyse abgebrochen.";
    static constexpr const char* NoCommandText = "Das Telegramm muss mit dem Befehl (hexadezimal) beginnen!";

private:
    enum class WaitEnd { Done, TimedOut, Aborted };
    // The frame list's newest record (the one before the read index).
    const uint8_t* NewestListed();
    // Burst stop: queues the stop frame behind the next burst frame for the other master.
    // TimedOut after the message that no such frame came, Aborted at shutdown.
    WaitEnd QueueBurstStop(uint8_t masterBit);
    // Both return false when shutdown ended a wait (the buttons then stay as they are).
    bool RunBurst();
    bool RunScan();

    IHartMasterHost& host_;
    bool busy_ = false;
};
