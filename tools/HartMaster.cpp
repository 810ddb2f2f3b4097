/*
 * Runs the bus scan, burst start and stop, and command send through IHartMasterHost. While it
 * waits, it watches the link layer's frame table, read index, tick counter and burst flag. Each
 * wait is a loop of WaitStep calls, which lets events run, so Scan and Burst use busy_ to ignore a
 * second click during a wait. A scan fills HartDeviceTable and lists the results. Select turns a
 * chosen result line into HartSelectedAddress, which Send and burst start use. The tick counter is
 * reset to 0 before each timed wait and compared with the class's wait limits.
 */
#include "tools/HartMaster.h"

#include <optional>

using hart::LongAddress;

namespace {

// Marks an operation as running for as long as it is on the stack.
struct BusyMark {
    // The destructor clears the flag on every way out, early returns and exceptions included.
    explicit BusyMark(bool& flag) : flag_(flag) { flag_ = true; }
    ~BusyMark() { flag_ = false; }
    bool& flag_;
};

} // namespace

const uint8_t* HartMaster::NewestListed()
{
    HartLink& link = host_.Link();
    // The read index points to the next free slot, so the newest record is the one before it,
    // wrapping from 0 to TableSize − 1.
    const uint32_t i = link.HartFrameReadIndex == 0 ? HartLink::TableSize - 1 : link.HartFrameReadIndex - 1;
    return link.HartFrameTable[i];
}

void HartMaster::Scan()
{
    // WaitStep runs events, so a click can arrive while an operation waits; this check stops it
    // from starting a second one.
    if (busy_)
        return;
    BusyMark mark(busy_);
    RunScan();
}

void HartMaster::Burst()
{
    if (busy_)
        return;
    BusyMark mark(busy_);
    RunBurst();
}

// The stop is not sent from here. It is placed in HartPendingTelegram for the link layer to send,
// and the wait ends after StopWaitTicks.
HartMaster::WaitEnd HartMaster::QueueBurstStop(uint8_t masterBit)
{
    HartLink& link = host_.Link();
    link.HartTickCount.store(0);
    const uint8_t* record = nullptr;
    for (;;) {
        host_.WaitStep();
        if (host_.WaitAborted())
            return WaitEnd::Aborted;
        // The stop goes behind a burst frame meant for the other master: the gap after it is
        // ours. Only a long burst frame carries the address the stop needs.
        const uint8_t* newest = NewestListed();
        // newest[1] & 0x80 is the master bit in the burst frame's address. For example, as primary
        // (0x80), a burst frame addressed with 0 is accepted.
        if (hart::IsLongFrame(newest) && hart::IsBurstFrame(newest) && (newest[1] & 0x80) != masterBit) {
            record = newest;
            break;
        }
        if (link.HartTickCount.load() >= StopWaitTicks) {
            host_.ShowMessage(NoBurstFrameText);
            return WaitEnd::TimedOut;
        }
    }
    link.HartPendingTelegram = hart::BurstFrame(hart::AddressOfLongFrame(record), masterBit, false);
    return WaitEnd::Done;
}

bool HartMaster::RunBurst()
{
    // Both buttons stay disabled while this runs. After a timeout only Analyse is turned back on,
    // and after an abort neither is.
    host_.EnableBurst(false);
    host_.EnableAnalyse(false);
    const uint8_t m = host_.MasterBit();
    HartLink& link = host_.Link();
    if (link.HartBurstActive) {
        switch (QueueBurstStop(m)) {
        case WaitEnd::Aborted:
            return false;
        case WaitEnd::TimedOut:
            host_.EnableAnalyse(true);
            return true;
        case WaitEnd::Done:
            break;
        }
    } else {
        LongAddress address = HartSelectedAddress;
        // With no device chosen, the newest listed long frame supplies the address. An address
        // byte 0 of 0 there counts as no device, as in the device table.
        if (address[0] == 0) {
            const uint8_t* newest = NewestListed();
            if (!hart::IsLongFrame(newest) || newest[1] == 0) {
                host_.ShowMessage(NoDeviceText);
                host_.EnableAnalyse(true);
                return true;
            }
            address = hart::AddressOfLongFrame(newest);
        }
        // Unlike the stop, the start frame is sent at once.
        host_.SendFrame(hart::BurstFrame(address, m, true));
    }
    host_.EnableBurst(true);
    host_.EnableAnalyse(true);
    return true;
}

bool HartMaster::RunScan()
{
    HartLink& link = host_.Link();
    // The selection is cleared first, so no old address is used while the scan runs.
    HartSelectedAddress[0] = 0;
    host_.SetAddressCaption("");
    host_.AddLine("Starte Bus-Analyse. Suche HART-Geräte.");

    if (link.HartBurstActive) {
        host_.AddLine("Beende Burst-Modus!");
        if (!RunBurst())
            return false;
        // The slave answers the stop and the burst state follows its frames; a slave that keeps
        // bursting ends the scan instead of holding it forever.
        link.HartTickCount.store(0);
        while (link.HartBurstActive) {
            if (host_.WaitAborted())
                return false;
            host_.WaitStep();
            // Ends the scan, not just this wait, and reports it in the list.
            if (link.HartBurstActive && link.HartTickCount.load() >= BurstEndWaitTicks) {
                host_.AddLine(BurstNotEndedText);
                host_.EnableAnalyse(true);
                return true;
            }
        }
    }

    host_.EnableBurst(false);
    host_.EnableAnalyse(false);
    const uint8_t m = host_.MasterBit();
    int found = 0;
    for (uint8_t p = 0; p < PollingAddresses; ++p) {
        HartDeviceTable[p][0] = 0;
        // Any record listed after the poll ends the wait. If that record is not a matching reply,
        // this slot stays empty and the scan moves on.
        const uint32_t start = link.HartFrameReadIndex;
        link.HartTickCount.store(0);
        host_.SendFrame(hart::ScanFrame(p, m));
        for (;;) {
            if (host_.WaitAborted())
                return false;
            host_.WaitStep();
            if (link.HartFrameReadIndex != start) {
                if (const std::optional<LongAddress> a = hart::MatchScanReply(NewestListed(), p)) {
                    HartDeviceTable[p] = *a;
                    ++found;
                }
                break;
            }
            if (link.HartTickCount.load() >= ScanWaitTicks)
                break;
        }
    }

    if (found == 0) {
        host_.AddLine("Kein Gerät gefunden!");
        host_.EnableAnalyse(true);
        return true;
    }
    host_.AddLine("Gefundene Geräte (kurze-, lange-Adresse):");
    // Results come out in polling-address order, filled slots only.
    for (uint8_t p = 0; p < PollingAddresses; ++p)
        if (HartDeviceTable[p][0] != 0)
            host_.AddLine(hart::ScanResultLine(p, HartDeviceTable[p]));
    host_.AddLine("Doppelklick auf Eintrag wählt Gerät aus!");
    host_.EnableAnalyse(true);
    return true;
}

bool HartMaster::Select(const std::string& line)
{
    // A line that is not in scan-result format returns false and leaves the selection unchanged.
    const std::optional<LongAddress> a = hart::ParseScanResultLine(line);
    if (!a)
        return false;
    HartSelectedAddress = *a;
    host_.SetAddressCaption("Gerät " + line);
    host_.EnableBurst(true);
    return true;
}

void HartMaster::Send(std::string& entry)
{
    if (HartSelectedAddress[0] == 0) {
        host_.ShowMessage(NoDeviceText);
        return;
    }
    // A blank or empty entry becomes "01", so command 1 is sent with no data, and the caller's
    // text shows it.
    if (entry.find_first_not_of(' ') == std::string::npos)
        entry = "01";
    const std::optional<hart::EntryCommand> c = hart::ParseEntry(entry);
    if (!c) {
        host_.ShowMessage(NoCommandText);
        return;
    }
    host_.SendFrame(hart::LongFrame(HartSelectedAddress, host_.MasterBit(), c->command, c->data));
}
