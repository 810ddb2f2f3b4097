#pragma once
// The RAZe tool.
#include <QString>

#include "platform/gui/Form.h"
#include "tools/ToolPort.h"

class TMQMe_Form : public TForm, public IToolSettings {
public:
    explicit TMQMe_Form(QWidget* parent = nullptr);
    ~TMQMe_Form() override;

    // The fields the settings file keeps, as the window's edit boxes show them.
    QString RazeAddressText = QStringLiteral("2");
    QString RazeTimeoutText = QStringLiteral("3000");
    QString RazeRecTimeoutText = QStringLiteral("200");

    // Section "RAZe": Adresse, Timeout, RecTimeout.
    void ReadToolSettings(TIniFile& ini) override;
    void WriteToolSettings(TIniFile& ini) override;
};

extern TMQMe_Form* RAZe_Form;
