#pragma once
// The device dialog: one of the fourteen device presets. The main window preselects its
// DeviceIndex, shows the dialog and, on OK, takes the chosen entry and applies that preset.
#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include <memory>

#include "platform/gui/Dialogs.h"
#include "platform/gui/Form.h"

namespace Ui {
class TDeviceForm;
}

class TDeviceForm : public TForm {
public:
    explicit TDeviceForm(QWidget* parent = nullptr);
    ~TDeviceForm() override;

    QComboBox* cbDevice; // index = DeviceIndex
    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    QPushButton* btOK;
    QPushButton* btAbbruch; // cancel, default button

    // Modal run: mrOk or mrCancel (also for Esc and the close box).
    int ShowModal() { return exec(); }

    // Preselects a device; an index without an entry leaves the list without a selection.
    void SetDeviceIndex(int index);
    // The chosen device after OK; with no selection the current index stays.
    int ChosenDevice(int current) const;

protected:
    void reject() override { done(mrCancel); }

private:
    std::unique_ptr<Ui::TDeviceForm> ui;
};

extern TDeviceForm* DeviceForm;
