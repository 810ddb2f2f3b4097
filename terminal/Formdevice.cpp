#include "terminal/Formdevice.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "platform/gui/Dialogs.h"

TDeviceForm* DeviceForm = nullptr;

namespace {

template <class W>
W* Named(W* w, const char* name)
{
    w->setObjectName(QLatin1String(name));
    return w;
}

} // namespace

TDeviceForm::TDeviceForm(QWidget* parent) : TForm(QStringLiteral("Geräte Auswahl"), parent)
{
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);

    cbDevice = Named(new QComboBox(this), "cbDevice");
    cbDevice->addItems({QStringLiteral("Direkt, 9600, 8N1"), QStringLiteral("FTL, 4800, 8N1"),
                        QStringLiteral("IEC, 4800, 7E1"), QStringLiteral("RAZe"), QStringLiteral("VER910"),
                        QStringLiteral("VER910, Modem"), QStringLiteral("MRG2200"), QStringLiteral("DSfG-DFÜ"),
                        QStringLiteral("DSfG-DFÜ, Modem"), QStringLiteral("DSfG-DFÜ, DDK"), QStringLiteral("LAKS"),
                        QStringLiteral("FUP"), QStringLiteral("HART"), QStringLiteral("CardReader")});
    cbDevice->setCurrentIndex(0);
    Label1 = Named(new QLabel(QStringLiteral("Hier können Geräte direkt ausgewählt"), this), "Label1");
    Label2 = Named(new QLabel(QStringLiteral("werden.. Geschwindigkeit, Format etc."), this), "Label2");
    Label3 = Named(new QLabel(QStringLiteral("werden so gleich richtig eingestellt."), this), "Label3");

    btOK = Named(new QPushButton(QStringLiteral("OK"), this), "btOK");
    btAbbruch = Named(new QPushButton(QStringLiteral("Abbruch"), this), "btAbbruch");
    btAbbruch->setDefault(true);
    btOK->setAutoDefault(false);
    QObject::connect(btOK, &QPushButton::clicked, this, [this] { done(mrOk); });
    QObject::connect(btAbbruch, &QPushButton::clicked, this, [this] { done(mrCancel); });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btOK);
    buttons->addWidget(btAbbruch);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(Label2);
    layout->addWidget(Label3);
    layout->addWidget(cbDevice);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void TDeviceForm::SetDeviceIndex(int index)
{
    cbDevice->setCurrentIndex(index >= 0 && index < cbDevice->count() ? index : -1);
}

int TDeviceForm::ChosenDevice(int current) const
{
    int index = cbDevice->currentIndex();
    return index >= 0 ? index : current;
}
