/*
 * Turns the user's entry for one setting into the data field of a setting request, and drives the
 * setting and parameter-read steps on top of RazeSession. Each row of the settings table gives a
 * code, a digit count for the integer and decimal parts, a sign flag, a label and a hint.
 * SettingTemplate and EncodeSetting build the edit template and the digits to send from those
 * counts. RazeSettingsCore sends a setting by putting its code into the session's TransmitTag and
 * the function field. SettingEcho and ResetSettingEntry end that cycle, and btParameterClick runs
 * the parameter read as steps counted by ParameterTag, which RazeSession::Close advances after
 * each request. ParameterCsv writes the shown parameters as semicolon-separated rows.
 */
#include "tools/RazeSettings.h"

#include <cctype>

#include "engine/Routines.h"

namespace raze {

namespace {

// The settings table; "±" is 0xB1 and the umlauts are code page 1252.
const RazeSettingRow kRows[SettingRowCount] = {
    {0x39, 12, 0, false, "Uhrzeit", "JJMMTThhmmss"},
    {0x32, 8, 0, false, "PW 1", "0x0x0x0x"},
    {0x45, 8, 0, false, "PW 2", "0x0x0x0x"},
    {0x33, 6, 0, false, "Adresse", "0x0x0x"},
    {0x82, 8, 0, false, "Sekund\xE4r Adresse", "LLNNMMHH"},
    {0x44, 2, 0, false, "Kommunikationsmodul", "00 - 02"},
    {0x48, 2, 0, false, "Nennweite DN", "2, 5-7: 25/50/60/80/100/150mm"},
    {0x34, 2, 0, false, "K-Berechnung", "00/01"},
    {0x35, 2, 4, false, "Relative Dichte", "00,5500 - 01,7000"},
    {0x36, 2, 2, false, "N mol", "00,00 - 15,00"},
    {0x37, 2, 2, false, "CO2 mol", "00,00 - 15,00"},
    {0x38, 2, 4, false, "z", "00,0000 - 09,9990"},
    {0x46, 10, 4, false, "Vn Gesamt", "00,0 - 0999999999,9999"},
    {0x47, 10, 4, false, "Vb  Gesamt", "00,0 - 0999999999,9999"},
    {0x71, 2, 2, true, "t-Offset", "\xB1" "01,00"},
    {0x72, 2, 2, true, "p-Offset", "\xB1" "10,00"},
    {0x73, 2, 2, false, "t-Standard", "00,00 - 99,90"},
    {0x74, 4, 4, false, "p-Standard", "0000,0000 - 0999,9990"},
    {0x49, 6, 2, false, "KV-Z\xE4hler", "000000,00 - 999999,99"},
    {0x42, 2, 0, false, "Modus Impulsausgang", "0 - 3"},
    {0x43, 2, 0, false, "Impulsfaktor", "0 - 3"},
    {0x80, 2, 0, false, "Modus Stromausgang", "0 - 1, QVb/QVn"},
    {0x40, 6, 0, false, "Vmax 20mA", "0 - 999999m\xB3"},
    {0x41, 2, 4, false, "Strom-Faktor", "0,9 - 1,2000"},
    {0x75, 2, 0, false, "t/p-Korrektur", "0 - 3"},
    {0x76, 2, 2, true, "t-Korrekturwert", "\xB1" "99,90"},
    {0x77, 4, 1, false, "p-Korrekturwert", "0 - 999,9"},
    {0x50, 2, 0, false, "Korrektur aktiv", "0/1, J/N"},
    {0x51, 2, 0, false, "Korrektur Index", "1 - 9"},
    {0x52, 4, 2, false, "Vb-Korrektur 1", "0 - 9999,90"},
    {0x53, 2, 2, true, "Fehler-Korrektur1", "\xB1" "99,90"},
    {0x54, 4, 2, false, "Vb-Korrektur 2", "0 - 9999,90"},
    {0x55, 2, 2, true, "Fehler-Korrektur2", "\xB1" "99,90"},
    {0x56, 4, 2, false, "Vb-Korrektur 3", "0 - 9999,90"},
    {0x57, 2, 2, true, "Fehler-Korrektur3", "\xB1" "99,90"},
    {0x58, 4, 2, false, "Vb-Korrektur 4", "0 - 9999,90"},
    {0x59, 2, 2, true, "Fehler-Korrektur4", "\xB1" "99,90"},
    {0x60, 4, 2, false, "Vb-Korrektur 5", "0 - 9999,90"},
    {0x61, 2, 2, true, "Fehler-Korrektur5", "\xB1" "99,90"},
    {0x62, 4, 2, false, "Vb-Korrektur 6", "0 - 9999,90"},
    {0x63, 2, 2, true, "Fehler-Korrektur6", "\xB1" "99,90"},
    {0x64, 4, 2, false, "Vb-Korrektur 7", "0 - 9999,90"},
    {0x65, 2, 2, true, "Fehler-Korrektur17", "\xB1" "99,90"},
    {0x66, 4, 2, false, "Vb-Korrektur 8", "0 - 9999,90"},
    {0x67, 2, 2, true, "Fehler-Korrektur8", "\xB1" "99,90"},
    {0x68, 4, 2, false, "Vb-Korrektur 9", "0 - 9999,90"},
    {0x69, 2, 2, true, "Fehler-Korrektur9", "\xB1" "99,90"},
    {0x79, 4, 0, false, "HW-Version", "HvNv"},
    {0x83, 2, 0, false, "Baudrate", "00 - 03, 300/1200/2400/9600"},
    {0x84, 2, 0, false, "Parity", "00 - 01, none/even"},
};

// The cast keeps bytes above 0x7F, such as the umlauts, from reaching isxdigit as negative values,
// which the C library does not accept.
bool IsHexDigit(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// Characters 1 to `slots` long go right-aligned into every second position of a field of
// zeros ("7" for three slots gives "000007").
bool Spread(const std::string& value, size_t slots, std::string& out)
{
    // An empty value or one longer than the slots is refused, and the caller then sends the text
    // as typed.
    if (value.empty() || value.size() > slots)
        return false;
    // Example: "12" with 4 slots starts from "00000000", first is 2, and the digits land at
    // positions 5 and 7, giving "00000102".
    out.assign(slots * 2, '0');
    const size_t first = slots - value.size();
    for (size_t i = 0; i < value.size(); ++i)
        out[2 * (first + i) + 1] = value[i];
    return true;
}

// One exported parameter: the name written to the CSV, the label whose caption gives the value,
// the function and number written as its reference, and its unit.
struct ParameterRow {
    const char* name;
    const char* label;
    int function; // 30, 93, or 0 for a Modbus register
    int number;
    const char* unit;
};

// The rows of the parameter export, one per shown parameter.
const ParameterRow PARANO[] = {
    {"Datum", "lbDatum", 30, 6, ""},
    {"Zeit", "lbZeit", 30, 10, ""},
    {"PW 1", "lbKennwort", 93, 8, ""},
    {"PW2", "lbKW2", 93, 41, ""},
    {"Adresse", "lbAdresse", 93, 12, ""},
    {"SekAdresse", "lbSekAdr", 93, 149, ""},
    {"Modul", "lbModul", 93, 40, ""},
    {"FW", "lbFW", 93, 144, ""},
    {"HW", "lbHW", 93, 146, ""},
    {"Alarm", "lbError", 30, 31, ""},
    {"Spannung", "lbPower", 30, 33, ""},
    {"Vn gesamt", "lbVges", 0, 2, "m\xB3"},
    {"QVn", "lbQVn", 0, 6, "m\xB3/h"},
    {"QVb", "lbQVb", 0, 8, "m\xB3/h"},
    {"t", "lbT", 0, 10, "\xB0" "C"},
    {"p", "lbP", 0, 12, "kPa"},
    {"DN[mm]", "lbDN", 93, 59, "mm"},
    {"K-Bildung", "lbBerechnung", 93, 15, ""},
    {"Rel.Dichte", "lbDichte", 93, 16, "kg/m3"},
    {"N2", "lbNmol", 93, 19, "Mol%"},
    {"CO2", "lbCmol", 93, 21, "Mol%"},
    {"1/K", "lbKF", 93, 23, ""},
    {"Vn gesamt", "lbVnGes", 93, 45, "m\xB3"},
    {"Vb gesamt", "lbVbGes", 93, 52, "m\xB3"},
    {"t-Offset", "lbToffset", 93, 124, "\xB0" "C"},
    {"p-Offset", "lbPoffset", 93, 127, "kPa"},
    {"tN", "lbTstd", 93, 130, "\xB0" "C"},
    {"pN", "lbPstd", 93, 132, "kPa"},
    {"KV-Z\xE4hler", "lbKVcnt", 93, 60, "Pulse/m\xB3"},
    {"Mod.ImpAus", "lbModImpAus", 93, 38, ""},
    {"Imp.Faktor", "lbImpFaktor", 93, 39, "m\xB3/Puls"},
    {"Mod.StromAus", "lbModIaus", 93, 148, ""},
    {"QVmax 20mA", "lbVmax", 93, 32, "m\xB3/h"},
    {"StromFaktor", "lbIFaktor", 93, 35, ""},
    {"t/p Korr.", "lbTPkor", 93, 136, ""},
    {"t-Korr", "lbTkor", 93, 137, "\xB0" "C"},
    {"p-Korr", "lbPkor", 93, 140, "kPa"},
    {"Korr.Akti.", "lbKorMode", 93, 64, ""},
    {"Index", "lbKorIndex", 93, 65, ""},
    {"QVb-Korr1", "lbKorVb1", 93, 66, "m\xB3/h"},
    {"Fehler1", "lbKorEr1", 93, 69, "%"},
    {"QVb-Korr2", "lbKorVb2", 93, 72, "m\xB3/h"},
    {"Fehler2", "lbKorEr2", 93, 75, "%"},
    {"QVb-Korr3", "lbKorVb3", 93, 78, "m\xB3/h"},
    {"Fehler3", "lbKorEr3", 93, 81, "%"},
    {"QVb-Korr4", "lbKorVb4", 93, 84, "m\xB3/h"},
    {"Fehler4", "lbKorEr4", 93, 87, "%"},
    {"QVb-Korr5", "lbKorVb5", 93, 90, "m\xB3/h"},
    {"Fehler5", "lbKorEr5", 93, 93, "%"},
    {"QVb-Korr6", "lbKorVb6", 93, 96, "m\xB3/h"},
    {"Fehler6", "lbKorEr6", 93, 99, "%"},
    {"QVb-Korr7", "lbKorVb7", 93, 102, "m\xB3/h"},
    {"Fehler7", "lbKorEr7", 93, 105, "%"},
    {"QVb-Korr8", "lbKorVb8", 93, 108, "m\xB3/h"},
    {"Fehler8", "lbKorEr8", 93, 111, "%"},
    {"QVb-Korr9", "lbKorVb9", 93, 114, "m\xB3/h"},
    {"Fehler9", "lbKorEr9", 93, 117, "%"},
    {"Baudrate", "lbBR", 93, 153, ""},
    {"Parity", "lbParity", 93, 154, ""},
};

} // namespace

// The index must be within 0..SettingRowCount-1; cbValuesChange stores only indices in that range.
const RazeSettingRow& SettingRowAt(int index) { return kRows[index]; }

// Builds the pattern shown in the entry box: a signed row with 2 integer and 2 decimal digits
// gives "±00,00", and a row with 6 integer digits and none after the comma gives "000000". Its
// length also becomes the box's maximum length.
std::string SettingTemplate(const RazeSettingRow& row)
{
    std::string t = row.Signed ? "\xB1" : "";
    t.append(size_t(row.IntDigits), '0');
    if (row.DecDigits > 0) {
        t += ',';
        t.append(size_t(row.DecDigits), '0');
    }
    return t;
}

Encoding EncodeSetting(const RazeSettingRow& row, const std::string& value)
{
    std::string spread;
    // Passwords and the address are spread when they fit, and the time is sent as typed. Every
    // other row is parsed below.
    switch (row.Code) {
    case 0x32:
    case 0x45:
        // Passwords of another length than 1 to 4 go out as they were typed.
        if (Spread(value, 4, spread))
            return {Encoding::Encoded, spread, {}};
        return {Encoding::AsTyped, value, {}};
    case CodeAddress:
        if (Spread(value, 3, spread))
            return {Encoding::Encoded, spread, {}};
        return {Encoding::AsTyped, value, {}};
    case CodeTime:
        return {Encoding::AsTyped, value, {}};
    }

    std::string prefix, digits;
    int intCount = 0, decCount = 0;
    bool comma = false;
    // The loop accepts one sign only as the first character of a signed row, treats '.' as ',',
    // allows one comma, and collects hex digits while counting those before and after the comma.
    for (size_t i = 0; i < value.size(); ++i) {
        char c = value[i];
        if (uint8_t(c) == 0xB1)
            return {Encoding::Refused, {}, "Vorzeichen + oder - eingeben!"};
        if (c == '+' || c == '-') {
            if (!row.Signed || i != 0)
                return {Encoding::Refused, {}, "Vorzeichen hier nicht erlaubt!"};
            // The sign is sent as a two-digit prefix: "01" for minus and "00" for plus.
            prefix = c == '-' ? "01" : "00";
            continue;
        }
        if (c == '.')
            c = ',';
        if (c == ',') {
            // The box holds no more characters than the template, so a fraction typed into a
            // row without decimals stands there cut short ("1,5" as "1,"): refuse it rather
            // than send the integer part alone.
            if (row.DecDigits == 0)
                return {Encoding::Refused, {}, "Komma hier nicht erlaubt!"};
            if (comma)
                return {Encoding::Refused, {}, "Nur ein Komma erlaubt!"};
            comma = true;
            continue;
        }
        if (!IsHexDigit(c))
            return {Encoding::Refused, {}, "Ung\xFCltiges Zeichen im Wert!"};
        digits += c;
        (comma ? decCount : intCount) += 1;
    }
    if (digits.empty())
        return {Encoding::Refused, {}, "Kein Wert eingegeben!"};
    // The counts are checked against the row only after the whole text has been read, so the first
    // bad character wins over a length error.
    if (intCount > row.IntDigits)
        return {Encoding::Refused, {}, "Zu viele Vorkommastellen!"};
    if (decCount > row.DecDigits)
        return {Encoding::Refused, {}, "Zu viele Nachkommastellen!"};
    // A signed row typed without a sign is sent as positive.
    if (row.Signed && prefix.empty())
        prefix = "00";
    // Only the integer part is padded on the left. Example: a signed row with 2 integer and 2
    // decimal digits and the entry "-1,5" gives prefix "01", one padding zero and the digits "15",
    // so "01015" is sent.
    return {Encoding::Encoded, prefix + std::string(size_t(row.IntDigits - intCount), '0') + digits, {}};
}

std::string ParameterCsv(const std::function<std::string(const std::string& label)>& captionOf)
{
    // The header is followed by one row per parameter: name, caption, unit and reference, each
    // closed by ';', with CRLF line ends.
    std::string csv = "Parameter\r\nBezeichner;Wert;Einheit;Nummer;\r\n";
    int row = 0;
    for (const ParameterRow& p : PARANO) {
        std::string rest = captionOf(p.label) + ";" + p.unit + ";";
        // The decimal point of a value becomes a comma, except in the date and the versions.
        if (row != 0 && row != 7 && row != 8) {
            const size_t dot = rest.find('.');
            if (dot != std::string::npos)
                rest[dot] = ',';
        }
        // Modbus registers are written as "MB.002", and other entries as function.number, e.g.
        // "93.008".
        const std::string number =
            p.function == 0 ? FormatText("MB.%03d", p.number) : FormatText("%02d.%03d", p.function, p.number);
        csv += std::string(p.name) + ";" + rest + number + "\r\n";
        ++row;
    }
    return csv;
}

} // namespace raze

using namespace raze;

void RazeSettingsCore::cbValuesChange(int index)
{
    // Indices outside the table are ignored, and nothing changes.
    if (index < 0 || index >= SettingRowCount)
        return;
    view_.SetText("lbCMessage", " ");
    ValuesTag = index;
    view_.EnableTransmit();
    ShowSettingRow(index);
}

void RazeSettingsCore::ShowSettingRow(int index)
{
    const RazeSettingRow& row = SettingRowAt(index);
    // While a setting is under way its code stands in the function field; the text to give
    // back is the one saved when it was sent.
    if (session_.TransmitTag == 0)
        SavedFunctionText = view_.Text("edFunction");
    view_.ShowNowButton(row.Code == CodeTime);
    // An empty hint is replaced by one 'X' per digit, e.g. "XXXXXX" for 2 integer and 4 decimal
    // digits.
    view_.SetText("lbHilfe", *row.Hint ? std::string(row.Hint) : std::string(size_t(row.IntDigits + row.DecDigits), 'X'));
    const std::string t = SettingTemplate(row);
    view_.SetText("edNew", t);
    // Limiting the box to the template length is why EncodeSetting may see a fraction cut short.
    view_.SetNewMaxLength(int(t.size()));
    // Choosing a row drops an earlier Now click, so the time is read again only after a new click.
    NowTag = 0;
}

void RazeSettingsCore::btNowClick()
{
    view_.SetText("edNew", view_.PcTime());
    // With NowTag set, btTransmitClick reads the PC time again at the moment of sending.
    NowTag = 1;
}

void RazeSettingsCore::btTransmitClick()
{
    // Nothing happens while a request is outstanding or before a row has been chosen.
    if (session_.Outstanding() || ValuesTag < 0)
        return;
    const RazeSettingRow& row = SettingRowAt(ValuesTag);
    std::string value = view_.Text("edNew");
    Encoding enc{Encoding::AsTyped, value, {}};
    if (row.Code == CodeTime) {
        // The time of the moment of sending, not of the click.
        if (NowTag != 0) {
            NowTag = 0;
            value = view_.PcTime();
            view_.SetText("edNew", value);
        }
    } else {
        enc = EncodeSetting(row, value);
    }
    // A refused entry only shows its message. The function field, TransmitTag and the data field
    // stay as they were.
    if (enc.kind == Encoding::Refused) {
        view_.SetText("lbCMessage", enc.Message);
        return;
    }

    // The function text is saved before it is overwritten, so ResetSettingEntry can restore it.
    SavedFunctionText = view_.Text("edFunction");
    view_.SetText("lbCMessage", SendingText);
    // TransmitTag is set before the send so that EvaluateOwn recognises the echo. The function
    // field takes the code in hex, e.g. 0x35 becomes "35".
    session_.TransmitTag = int32_t(row.Code);
    view_.SetText("edFunction", FormatText("%02X", row.Code));
    if (enc.kind == Encoding::Encoded) {
        value = enc.Data;
        // The encoded form is shown in the box, and SettingEcho decodes the address from there.
        view_.SetText("edNew", value);
    }
    // The data field is filled to 28 characters with '0'. For example, "000007" gets 22 zeros.
    if (value.size() < 28)
        value.append(28 - value.size(), '0');
    view_.SetText("edData", value);
    try {
        // If a field fails to convert, the exception comes before anything is sent. The entry is
        // therefore reset and the exception passed on to the window.
        session_.btSendClick(false);
    } catch (...) {
        // Nothing went out: the setting is not pending.
        ResetSettingEntry(" ");
        throw;
    }
}

bool RazeSettingsCore::SettingEcho(const uint8_t* reply, size_t)
{
    // The echo of the save command. Returning false lets Close run, and since TransmitTag is now
    // 0, Close counts no setting error.
    if (session_.TransmitTag == CodeSave) {
        ResetSettingEntry(view_.Text("lbCMessage") + ", gesichert");
        return false;
    }
    view_.SetText("lbCMessage", SetText);
    if (reply[2] == CodeAddress) {
        // The encoded address is "0h0t0u"; anything else leaves the address field alone.
        const std::string v = view_.Text("edNew");
        if (v.size() == 6 && std::isdigit(uint8_t(v[1])) && std::isdigit(uint8_t(v[3])) && std::isdigit(uint8_t(v[5]))) {
            // The digits sit at odd positions, and '&15' turns an ASCII digit into its value. For
            // example, "010203" gives 123.
            const int address = (v[1] & 15) * 100 + (v[3] & 15) * 10 + (v[5] & 15);
            // Values above 255, e.g. "090909" giving 999, leave the address field unchanged.
            if (address <= 255)
                view_.SetText("edAddress", std::to_string(address));
        }
    }
    // When saving is requested, the save command goes out at the next tick. Returning true makes
    // Evaluate skip Close, which keeps the buttons locked for that request.
    if (view_.SaveChecked()) {
        view_.SetSaveChecked(false);
        view_.SetText("edFunction", "88");
        session_.TransmitTag = CodeSave;
        session_.Defer(RazeSession::DeferredSend);
        return true;
    }
    ResetSettingEntry(std::string(SetText) + ", nicht gesichert");
    return false;
}

void RazeSettingsCore::ResetSettingEntry(const std::string& text)
{
    view_.SetText("lbCMessage", text);
    view_.SetText("edData", std::string(28, '0'));
    view_.SetText("edFunction", SavedFunctionText);
    // Clearing TransmitTag ends the pending setting, so Close will not count it as failed.
    session_.TransmitTag = 0;
    view_.ShowNowButton(false);
}

void RazeSettingsCore::btParameterClick()
{
    // Step 0 clears the display and defers step 1. Steps 1 and 2 send functions 93 and 30, and
    // step 3 makes a Modbus read, but only while the test group is shown. Close advances the step
    // after each request, so the Modbus read's Close moves to 4, where the default case ends the
    // read.
    switch (session_.ParameterTag) {
    case 0:
        session_.ClearDisplay();
        session_.ParameterTag = 1;
        session_.Defer(RazeSession::DeferredParameterStep);
        break;
    case 1:
        view_.SetText("edFunction", "93");
        session_.btSendClick(false);
        break;
    case 2:
        view_.SetText("edFunction", "30");
        session_.btSendClick(false);
        break;
    case 3:
        if (view_.TestGroupShown()) {
            session_.ModbusRead(false);
        } else {
            // No request is sent here, so Close does not run and no further step is deferred.
            session_.ParameterTag = 0;
        }
        break;
    default:
        session_.ParameterTag = 0;
        break;
    }
}
