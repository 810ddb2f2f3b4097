/*
 * Builds the edit-line options dialog from its designed form and wires each of its four clickable
 * controls to a handler that ends the modal run with that control's own result code, which the
 * caller then turns into an action.
 */
#include "terminal/Formeditcontrolu.h"

#include "platform/gui/Dialogs.h"
#include "ui_Formeditcontrolu.h"

TFormEditControl* FormEditControl = nullptr;

TFormEditControl::TFormEditControl(QWidget* parent)
    : TForm(QStringLiteral("Editzeile"), parent), ui(std::make_unique<Ui::TFormEditControl>())
{
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    ui->setupUi(this);
    GroupBox1 = ui->GroupBox1;
    rbASCII = ui->rbASCII;
    rbHEX = ui->rbHEX;
    GroupBox2 = ui->GroupBox2;
    Button1 = ui->Button1;
    Button2 = ui->Button2;

    // Only the user's clicks close the dialog; the main window ticks the choices in code.
    QObject::connect(rbASCII, &QRadioButton::clicked, this, [this] { rbASCIIClick(); });
    QObject::connect(rbHEX, &QRadioButton::clicked, this, [this] { rbHEXClick(); });
    QObject::connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    QObject::connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    // Until the first run ends, result() reads mrNone rather than any of the codes the controls
    // give.
    setResult(mrNone);
}

TFormEditControl::~TFormEditControl() = default;
