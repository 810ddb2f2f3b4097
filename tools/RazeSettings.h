#pragma once
// Writing one RAZe setting and reading the parameters, without widgets: the settings table, the
// encoding of a typed value into the request's data, the echo and save acknowledgement, the
// stepwise parameter read and the parameter export as CSV.
//
// Texts are code page 1252 ("±" is 0xB1).
#include <cstdint>
#include <functional>
#include <string>

#include "tools/RazeSession.h"

namespace raze {

struct RazeSettingRow {
    uint32_t Code;
    int IntDigits;
    int DecDigits;
    bool Signed;
    const char* Item;
    const char* Hint;
};
constexpr int SettingRowCount = 50;
const RazeSettingRow& SettingRowAt(int index);

constexpr uint8_t CodeTime = 0x39;
constexpr uint8_t CodeAddress = 0x33;
constexpr uint8_t CodeSave = 0x88;

// The template of a row's value: "±" when signed, its integer digits as "0", then "," and its
// decimal digits as "0".
std::string SettingTemplate(const RazeSettingRow& row);

struct Encoding {
    enum Kind {
        Encoded,  // Data holds the encoded value
        AsTyped,  // the value goes out as it was typed
        Refused,  // Message says why; nothing may be sent
    } kind;
    std::string Data;
    std::string Message;
};
// Encodes a typed value for a row (the time row's "Now" is the caller's). A value whose
// encoding would put a number other than the typed one into the device is refused.
Encoding EncodeSetting(const RazeSettingRow& row, const std::string& value);

// The parameter export: the header and one line per shown parameter, each value taken from
// the label it is shown in.
std::string ParameterCsv(const std::function<std::string(const std::string& label)>& captionOf);

} // namespace raze

// The settings group and the parameter button as the settings core sees them. Fields are
// named as the window's controls: edNew, edFunction, edData, edAddress, lbCMessage, lbHilfe.
class IRazeSettingsView {
public:
    virtual ~IRazeSettingsView() = default;
    virtual std::string Text(const std::string& field) = 0;
    virtual void SetText(const std::string& field, const std::string& text) = 0;
    virtual void SetNewMaxLength(int length) = 0;
    virtual bool SaveChecked() = 0;
    virtual void SetSaveChecked(bool on) = 0;
    virtual void ShowNowButton(bool on) = 0;
    virtual void EnableTransmit() = 0;
    // The PC time as "yymmddhhmmss".
    virtual std::string PcTime() = 0;
    virtual bool TestGroupShown() = 0;
};

class RazeSettingsCore : public IRazeSettingHooks {
public:
    static constexpr const char* SendingText = "Sende";
    static constexpr const char* SetText = "Eingestellt";

    RazeSettingsCore(RazeSession& session, IRazeSettingsView& view) : session_(session), view_(view) {}

    int32_t ValuesTag = -1;  // the row chosen last
    int32_t NowTag = 0;      // "Now" was pressed
    std::string SavedFunctionText;

    // A row chosen in the list: its template and hint; nothing is pending yet.
    void cbValuesChange(int index);
    void ShowSettingRow(int index);
    void btNowClick();
    // Encodes and sends the value of the chosen row; a refused value is reported and not sent.
    void btTransmitClick();

    // IRazeSettingHooks
    bool SettingEcho(const uint8_t* reply, size_t n) override;
    void ResetSettingEntry(const std::string& text) override;
    void btParameterClick() override;

private:
    RazeSession& session_;
    IRazeSettingsView& view_;
};
