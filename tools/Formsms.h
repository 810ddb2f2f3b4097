#pragma once
// The SMS reader.
#include "platform/gui/Form.h"
#include "tools/ToolPort.h"

class TSMSform : public TForm, public IToolSettings {
public:
    explicit TSMSform(QWidget* parent = nullptr);
    ~TSMSform() override;

    // The fields the settings file keeps: the chosen item of the message selection and the
    // PDU mode.
    int SmsSelectIndex = 4;
    bool SmsPdu = false;

    // Section "SMS": Art, PDU.
    void ReadToolSettings(TIniFile& ini) override;
    void WriteToolSettings(TIniFile& ini) override;
};

extern TSMSform* SMSform;
