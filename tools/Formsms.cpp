#include "tools/Formsms.h"

#include "platform/gui/IniFile.h"

TSMSform* SMSform = nullptr;

namespace {
constexpr const char* kSection = "SMS";
}

TSMSform::TSMSform(QWidget* parent) : TForm(QStringLiteral("SMS"), parent)
{
    if (TerminalPort)
        TerminalPort->AddSettingsClient(this);
}

TSMSform::~TSMSform()
{
    if (TerminalPort)
        TerminalPort->RemoveSettingsClient(this);
}

void TSMSform::ReadToolSettings(TIniFile& ini)
{
    SmsSelectIndex = ini.ReadInteger(kSection, "Art", 4);
    SmsPdu = ini.ReadBool(kSection, "PDU", false);
}

void TSMSform::WriteToolSettings(TIniFile& ini)
{
    ini.WriteInteger(kSection, "Art", SmsSelectIndex);
    ini.WriteBool(kSection, "PDU", SmsPdu);
}
