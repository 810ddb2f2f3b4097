#pragma once
// The list of serial ports offered in the interface dialog: COM1 to COM255 probed in order,
// free ports by name, busy ones marked, absent ones left out.
#include <functional>
#include <string>
#include <vector>

// Probe results: the port can be opened, does not exist, or another opener holds it.
constexpr int PortFree = 0;
constexpr int PortAbsent = 1;
constexpr int PortBusy = 2;

// Probes one port by name ("COMn" or a device path): PortAbsent when no serial device answers
// to it, PortBusy when it cannot be opened (another opener holds it, or this user may not open
// it), else PortFree. A device is looked at without being held; another program's probe of the
// same device, or a failure that passes at once, is looked through.
int CheckComPort(const std::string& name);

// Probes one port by name ("COMn" or a device path) and answers PortFree, PortAbsent or PortBusy.
using TPortProbe = std::function<int(const std::string& name)>;

constexpr int FirstScannedPort = 1;
constexpr int LastScannedPort = 255;

// The list entry of a probed port: the name when free, the name padded with blanks to 8
// characters followed by "*" when busy ("COM3    *"), empty when absent.
std::string PortListEntry(const std::string& name, int probeResult);

// Probes "COM1" to "COM255" in that order, once each, and returns the entries of the ports
// that exist.
std::vector<std::string> ScanComPorts(const TPortProbe& probe);

// The port name of a list entry or a typed text: a text ending in "*" loses the mark and the
// blanks before it (everything after its last digit). A marked text without any digit gives "".
std::string PortNameOfEntry(const std::string& entry);

// The device that an entry's port name opens ("COM1" -> "/dev/ttyS0", a path as it stands);
// empty when the name maps to no device.
std::string PortDevice(const std::string& entry);
