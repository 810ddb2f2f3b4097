#include "tools/Formmqme.h"

#include "platform/gui/IniFile.h"
#include "platform/gui/Text.h"

TMQMe_Form* RAZe_Form = nullptr;

namespace {
constexpr const char* kSection = "RAZe";
}

TMQMe_Form::TMQMe_Form(QWidget* parent) : TForm(QStringLiteral("RAZe"), parent)
{
    if (TerminalPort)
        TerminalPort->AddSettingsClient(this);
}

TMQMe_Form::~TMQMe_Form()
{
    if (TerminalPort)
        TerminalPort->RemoveSettingsClient(this);
}

void TMQMe_Form::ReadToolSettings(TIniFile& ini)
{
    RazeAddressText = QString::fromStdString(IntToStr(ini.ReadInteger(kSection, "Adresse", 2)));
    RazeTimeoutText = QString::fromStdString(IntToStr(ini.ReadInteger(kSection, "Timeout", 3000)));
    RazeRecTimeoutText = QString::fromStdString(IntToStr(ini.ReadInteger(kSection, "RecTimeout", 200)));
}

void TMQMe_Form::WriteToolSettings(TIniFile& ini)
{
    // A box that holds no whole number keeps the key's default rather than ending the save.
    ini.WriteInteger(kSection, "Adresse", StrToIntDef(RazeAddressText.toStdString(), 2));
    ini.WriteInteger(kSection, "Timeout", StrToIntDef(RazeTimeoutText.toStdString(), 3000));
    ini.WriteInteger(kSection, "RecTimeout", StrToIntDef(RazeRecTimeoutText.toStdString(), 200));
}
