#pragma once
// The device presets dialog.
#include "platform/gui/Form.h"

class TDeviceForm : public TForm {
public:
    explicit TDeviceForm(QWidget* parent = nullptr);
};

extern TDeviceForm* DeviceForm;
