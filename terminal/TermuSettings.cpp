// The settings file: read once when the window is first shown, written once at shutdown.
#include <QDir>

#include <sys/stat.h>

#include "platform/gui/IniFile.h"
#include "platform/gui/Text.h"
#include "platform/sys/Paths.h"
#include "terminal/Comdialog.h"
#include "terminal/Formk01.h"
#include "terminal/Termu.h"

namespace {
// A value outside its range (a damaged or hand-edited file) takes the key's default: the
// values index lists and enumerations, and the file is not written again before a start
// succeeds.
int InRange(int value, int low, int high, int def) { return value >= low && value <= high ? value : def; }

// The four section names that ReadSettings and WriteSettings share, so each key is written back to
// the section it is read from.
constexpr const char* kForm = "Form";
constexpr const char* kDevice = "Device";
constexpr const char* kLink = "Verbindung";
constexpr const char* kControl = "Kontroll";

// A private LAN address as the first TCP address.
constexpr const char* kDefaultIP = "192.168.1.100";
} // namespace

// Builds the path "<app data>/Jov/<program name>.INI" and creates the Jov folder if needed. It
// throws when the folder cannot be made or the path is taken by something that is not a folder.
std::string TFormComPort::BuildSettingsPath()
{
    const std::string folder = Paths::AppDataFolder() + "/Jov/";
    struct stat st {};
    // When stat fails, the parent folder is made with mkpath first, because mkdir creates only the
    // last part of the path.
    if (::stat(folder.c_str(), &st) != 0) {
        // A fresh account may not even have the configuration folder yet.
        QDir().mkpath(QString::fromStdString(Paths::AppDataFolder()));
        if (::mkdir(folder.c_str(), 0755) != 0)
            throw Exception("Cannot create " + folder);
    } else if (!S_ISDIR(st.st_mode)) {
        throw Exception("Cannot create " + folder);
    }
    std::string name = Paths::ProgramFileName();
    const size_t dot = name.rfind('.');
    // Only the last extension is cut, so "termu.exe" gives "termu.INI". A dot at position 0 is
    // kept, so ".termu" stays whole.
    if (dot != std::string::npos && dot > 0)
        name.erase(dot);
    return folder + name + ".INI";
}

// Every key has a default for a missing entry. The two window coordinates are applied by separate
// moves, and the flow control and the interface dialog follow only after the serial values are
// set.
void TFormComPort::ReadSettings()
{
    TIniFile SettingsFile(settingsPath_);

    const int top = SettingsFile.ReadInteger(kForm, "Top", 100);
    move(x(), top);
    const int left = SettingsFile.ReadInteger(kForm, "Left", 100);
    move(left, y());

    // Out-of-range device indices fall back to 0.
    DeviceIndex = InRange(SettingsFile.ReadInteger(kDevice, "Device", 0), 0, 13, 0);

    ComPort->SetDeviceName(SettingsFile.ReadString(kLink, "COM", "COM1"));
    // The baud index is limited to 0..brCustom. CustomBaudValue is always kept, but the port uses
    // it only when the index is brCustom.
    ComPort->SetBaudRate(TBaudRate(InRange(SettingsFile.ReadInteger(kLink, "Baud", br9600), 0, brCustom, br9600)));
    CustomBaudValue = SettingsFile.ReadInteger(kLink, "CustomBaud", 187500);
    if (ComPort->BaudRate() == brCustom)
        ComPort->SetCustomBaudRate(CustomBaudValue);
    ComPort->SetParity(TParity(InRange(SettingsFile.ReadInteger(kLink, "Parity", paNone), 0, paSpace, paNone)));
    ComPort->SetDataBits(TDataBits(InRange(SettingsFile.ReadInteger(kLink, "Bits", db8), 0, db8, db8)));
    ComPort->SetStopBits(TStopBits(InRange(SettingsFile.ReadInteger(kLink, "Stop", sb1), 0, sb2, sb1)));
    // Buffer sizes, Flow, AutoTime and Monitor go on as read, without a range check here. A
    // negative AutoTime becomes an interval of 0 (no ticks) through TimerInterval when auto
    // sending rearms.
    ComPort->BufferSizes().SetInput(SettingsFile.ReadInteger(kLink, "Rbuffer", 16384));
    ComPort->BufferSizes().SetOutput(SettingsFile.ReadInteger(kLink, "Tbuffer", 16384));
    FlowMode = SettingsFile.ReadInteger(kLink, "Flow", 0);

    ApplyFlowControl();
    FillInterfaceDialog(true);

    SetLink(LinkKind(InRange(SettingsFile.ReadInteger(kLink, "Ethernet", 0), 0, 2, 0)));
    TcpAddress = SettingsFile.ReadString(kLink, "IP", kDefaultIP);
    TcpPortText = SettingsFile.ReadString(kLink, "Port", "8000");
    ShowLineErrors = SettingsFile.ReadBool(kLink, "Error", false);
    FillInterfaceDialog(false);

    Engine.AutoTime = SettingsFile.ReadInteger(kControl, "AutoTime", 1000);
    // Only the low byte is kept. WriteSettings stores it as a signed byte, so 200 is written as
    // -56, and reading -56 back gives 200 again.
    Engine.AutoStartChar = uint8_t(SettingsFile.ReadInteger(kControl, "AutoStart", 0));
    Display().SetMonitorMode(SettingsFile.ReadInteger(kControl, "Monitor", 0));
    Display().LocalEcho = SettingsFile.ReadInteger(kControl, "Local", 0) != 0;
    // Check modes 0..6; anything else reads as 0.
    Engine.CheckMode = InRange(SettingsFile.ReadInteger(kControl, "CRC", 0), 0, 6, 0);
    Engine.RxCheckOn = SettingsFile.ReadInteger(kControl, "Space", 0) != 0;
    Engine.FupMode = SettingsFile.ReadInteger(kControl, "FUP", 0) != 0;
    FastDisplay = SettingsFile.ReadInteger(kControl, "O1", 1) != 0;

    // The tools' own sections, after the terminal's.
    for (IToolSettings* tool : std::vector<IToolSettings*>(settingsClients_))
        tool->ReadToolSettings(SettingsFile);
}

// Writes the same keys that ReadSettings reads, except that the serial block can be skipped.
void TFormComPort::WriteSettings()
{
    // A file that could not be read was reported at start-up and is left alone.
    if (!settingsUsable_)
        return;
    TIniFile SettingsFile(settingsPath_);

    SettingsFile.WriteInteger(kForm, "Top", y());
    SettingsFile.WriteInteger(kForm, "Left", x());

    SettingsFile.WriteInteger(kDevice, "Device", DeviceIndex);

    // The K01 port's settings are the K01 dialog's; the serial block keeps the user's own.
    if (!K01Form || K01Form->K01Port.empty() || ComPort->DeviceName() != K01Form->K01Port) {
        // Written only when the port is not the K01 dialog's port, so the K01 settings never
        // replace the user's own serial block.
        SettingsFile.WriteString(kLink, "COM", ComPort->DeviceName());
        SettingsFile.WriteInteger(kLink, "Baud", ComPort->BaudRate());
        // CustomBaud holds the rate in use. For a standard index this is that index's value from
        // BaudRateValues, so ReadSettings later gets that rate as CustomBaudValue.
        const int32_t effective = ComPort->BaudRate() == brCustom ? ComPort->CustomBaudRate()
                                                                  : int32_t(BaudRateValues[ComPort->BaudRate()]);
        SettingsFile.WriteInteger(kLink, "CustomBaud", effective);
        SettingsFile.WriteInteger(kLink, "Parity", ComPort->Parity());
        SettingsFile.WriteInteger(kLink, "Bits", ComPort->DataBits());
        SettingsFile.WriteInteger(kLink, "Stop", ComPort->StopBits());
        SettingsFile.WriteInteger(kLink, "Flow", FlowMode);
        SettingsFile.WriteInteger(kLink, "Rbuffer", ComPort->BufferSizes().Input());
        SettingsFile.WriteInteger(kLink, "Tbuffer", ComPort->BufferSizes().Output());
    }

    // The link kind is written as the 0..2 number that ReadSettings checks.
    SettingsFile.WriteInteger(kLink, "Ethernet", int(Link()));
    SettingsFile.WriteString(kLink, "IP", TcpAddress);
    SettingsFile.WriteString(kLink, "Port", TcpPortText);
    SettingsFile.WriteBool(kLink, "Error", ShowLineErrors);

    SettingsFile.WriteInteger(kControl, "AutoTime", Engine.AutoTime);
    SettingsFile.WriteInteger(kControl, "AutoStart", int(int8_t(Engine.AutoStartChar)));
    SettingsFile.WriteInteger(kControl, "Monitor", Display().MonitorMode());
    SettingsFile.WriteInteger(kControl, "Local", Display().LocalEcho ? 1 : 0);
    SettingsFile.WriteInteger(kControl, "CRC", Engine.CheckMode);
    SettingsFile.WriteInteger(kControl, "Space", Engine.RxCheckOn ? 1 : 0);
    SettingsFile.WriteInteger(kControl, "FUP", Engine.FupMode ? 1 : 0);
    SettingsFile.WriteInteger(kControl, "O1", FastDisplay ? 1 : 0);

    // The tools are walked over a copy of the list, so a tool that removes itself from
    // settingsClients_ during the call does not break the loop.
    for (IToolSettings* tool : std::vector<IToolSettings*>(settingsClients_))
        tool->WriteToolSettings(SettingsFile);
}
