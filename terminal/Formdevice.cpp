#include "terminal/Formdevice.h"

TDeviceForm* DeviceForm = nullptr;

TDeviceForm::TDeviceForm(QWidget* parent) : TForm(QStringLiteral("Geräte Auswahl"), parent) {}
