/*
 * Builds the auto-send dialog from its designed form and carries the send time and the trigger
 * byte between the caller's integers and the two edits as decimal text. Both buttons end the modal
 * run through done, so ShowModal returns mrOk or mrCancel.
 */
#include "terminal/Formauto.h"

#include "platform/gui/Dialogs.h"
#include "platform/gui/Text.h"
#include "ui_Formauto.h"

TAutoForm* AutoForm = nullptr;

TAutoForm::TAutoForm(QWidget* parent)
    : TForm(QStringLiteral("Automatik"), parent), ui(std::make_unique<Ui::TAutoForm>())
{
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    ui->setupUi(this);
    Edit1 = ui->Edit1;
    Edit2 = ui->Edit2;
    BitBtn1 = ui->BitBtn1;
    Button2 = ui->Button2;

    QObject::connect(BitBtn1, &QPushButton::clicked, this, [this] { done(mrOk); });
    QObject::connect(Button2, &QPushButton::clicked, this, [this] { done(mrCancel); });
}

TAutoForm::~TAutoForm() = default;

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
    // The range test keeps the cast from wrapping: "300" would otherwise become 44, so it leaves
    // autoStartChar as it was instead.
    if (TryStrToInt(Edit2->text().toStdString(), value) && value >= 0 && value <= 255)
        autoStartChar = static_cast<uint8_t>(value);
}
