/*
 * Builds the device dialog and converts between a device index and the list's selection.
 * SetDeviceIndex clears the selection for an index the list lacks, and ChosenDevice falls back to
 * the caller's current index when nothing is selected, so an unknown index passes through a run
 * unchanged.
 */
#include "terminal/Formdevice.h"

#include "platform/gui/Dialogs.h"
#include "ui_Formdevice.h"

TDeviceForm* DeviceForm = nullptr;

TDeviceForm::TDeviceForm(QWidget* parent)
    : TForm(QStringLiteral("Geräte Auswahl"), parent), ui(std::make_unique<Ui::TDeviceForm>())
{
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    ui->setupUi(this);
    cbDevice = ui->cbDevice;
    Label1 = ui->Label1;
    Label2 = ui->Label2;
    Label3 = ui->Label3;
    btOK = ui->btOK;
    btAbbruch = ui->btAbbruch;

    QObject::connect(btOK, &QPushButton::clicked, this, [this] { done(mrOk); });
    QObject::connect(btAbbruch, &QPushButton::clicked, this, [this] { done(mrCancel); });
}

TDeviceForm::~TDeviceForm() = default;

void TDeviceForm::SetDeviceIndex(int index)
{
    cbDevice->setCurrentIndex(index >= 0 && index < cbDevice->count() ? index : -1);
}

int TDeviceForm::ChosenDevice(int current) const
{
    int index = cbDevice->currentIndex();
    return index >= 0 ? index : current;
}
