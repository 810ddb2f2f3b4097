#include "terminal/Formauto.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "platform/gui/Dialogs.h"
#include "platform/gui/Text.h"

TAutoForm* AutoForm = nullptr;

namespace {

template <class W>
W* Named(W* w, const char* name)
{
    w->setObjectName(QLatin1String(name));
    return w;
}

} // namespace

TAutoForm::TAutoForm(QWidget* parent) : TForm(QStringLiteral("Automatik"), parent)
{
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);

    Edit1 = Named(new QLineEdit(QStringLiteral("001000"), this), "Edit1");
    Edit2 = Named(new QLineEdit(QStringLiteral("003"), this), "Edit2");
    BitBtn1 = Named(new QPushButton(QStringLiteral("OK"), this), "BitBtn1");
    Button2 = Named(new QPushButton(QStringLiteral("Abbruch"), this), "Button2");
    Button2->setDefault(true);
    BitBtn1->setAutoDefault(false);
    QObject::connect(BitBtn1, &QPushButton::clicked, this, [this] { done(mrOk); });
    QObject::connect(Button2, &QPushButton::clicked, this, [this] { done(mrCancel); });

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Zeit bis zum Senden"), this), 0, 0);
    grid->addWidget(Edit1, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("mSek"), this), 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("'Triggerzeichen'"), this), 1, 0);
    grid->addWidget(Edit2, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("dezimal!"), this), 1, 2);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    buttons->addWidget(Button2);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(new QLabel(QStringLiteral("Der Timer wird gestartet wenn das Triggerzeichen"), this));
    layout->addWidget(new QLabel(QStringLiteral("empfangen wurde."), this));
    layout->addWidget(new QLabel(QStringLiteral("Triggerzeichen =0: Es wird im Zeitraster gesendet"), this));
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void TAutoForm::WriteValues(int32_t autoTime, uint8_t autoStartChar)
{
    Edit1->setText(QString::fromStdString(IntToStr(autoTime)));
    Edit2->setText(QString::fromStdString(IntToStr(autoStartChar)));
}

void TAutoForm::ReadValues(int32_t& autoTime, uint8_t& autoStartChar) const
{
    int value = 0;
    if (TryStrToInt(Edit1->text().toStdString(), value))
        autoTime = value;
    if (TryStrToInt(Edit2->text().toStdString(), value) && value >= 0 && value <= 255)
        autoStartChar = static_cast<uint8_t>(value);
}
