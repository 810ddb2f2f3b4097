/*
 * Probes serial ports by name and turns results into list entries and back. ScanComPorts calls the
 * given probe per name and keeps PortListEntry's non-empty results; PortNameOfEntry strips a busy
 * mark so PortDevice can map the entry to a device.
 */
#include "terminal/PortScan.h"

#include "platform/comm/Comm.h"
#include "platform/comm/CommBackend.h"

int CheckComPort(const std::string& name)
{
    // A name DevicePath cannot map is absent.
    const std::string path = comm::DevicePath(name);
    if (path.empty())
        return PortAbsent;
    // Paths without the "sim:" prefix are probed as a tty; "sim:" paths go through the config and
    // open/close calls below.
    if (path.rfind("sim:", 0) != 0) {
        switch (comm::ProbeTty(path)) {
        case comm::TtyProbe::Free: return PortFree;
        case comm::TtyProbe::Absent: return PortAbsent;
        // Any other probe result counts as busy.
        default: return PortBusy;
        }
    }
    comm::COMMCONFIG cc;
    comm::DWORD size = sizeof(cc);
    if (!comm::GetDefaultCommConfig(name, &cc, &size))
        return PortAbsent;
    comm::HANDLE h = comm::CreateFile(name);
    if (!h)
        return PortBusy;
    comm::CloseHandle(h);
    return PortFree;
}

std::string PortListEntry(const std::string& name, int probeResult)
{
    switch (probeResult) {
    case PortFree:
        return name;
    case PortBusy: {
        std::string entry = name;
        if (entry.size() < 8)
            entry.resize(8, ' ');
        // "COM3" becomes "COM3    *" and "COM123" "COM123  *"; a name of 8 or more characters gets
        // the "*" directly.
        return entry + "*";
    }
    default:
        return {};
    }
}

std::vector<std::string> ScanComPorts(const TPortProbe& probe)
{
    std::vector<std::string> list;
    for (int n = FirstScannedPort; n <= LastScannedPort; ++n) {
        const std::string name = "COM" + std::to_string(n);
        std::string entry = PortListEntry(name, probe(name));
        if (!entry.empty())
            list.push_back(std::move(entry));
    }
    return list;
}

std::string PortNameOfEntry(const std::string& entry)
{
    std::string name = entry;
    if (name.empty() || name.back() != '*')
        return name;
    // "COM3    *" loses the star and the blanks and gives "COM3"; a name without a digit is
    // emptied entirely.
    while (!name.empty() && !(name.back() >= '0' && name.back() <= '9'))
        name.pop_back();
    return name;
}

std::string PortDevice(const std::string& entry)
{
    const std::string name = PortNameOfEntry(entry);
    return name.empty() ? std::string() : comm::DevicePath(name);
}
