/*
 * Counts how many telegrams pass and fail the terminal's receive check while the window is open,
 * using the verdicts handed to this window's receive tap, and shows both counts in two labels. The
 * constructor registers the tap at the packet stage and filters mouse presses on the terminal's
 * status bar. A right click there resets the counts and shows the window, and showEvent then sets
 * the open mark and zeroes the labels. closeEvent, or a hide the program causes, clears the mark
 * so that later verdicts are dropped. The destructor removes the tap.
 */
#include "tools/Formstatist.h"

#include <QMouseEvent>

#include "tools/ToolPort.h"
#include "ui_Formstatist.h"

TFormCRC* FormCRC = nullptr;

TFormCRC::TFormCRC(QWidget* parent)
    : TForm(QStringLiteral("CRC/BCC Statistik"), parent), ui(std::make_unique<Ui::TFormCRC>())
{
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    ui->setupUi(this);
    Label1 = ui->Label1;
    Label2 = ui->Label2;
    lbCRCwrong = ui->lbCRCwrong;
    lbCRCok = ui->lbCRCok;
    // Without a terminal port there is no tap and no status bar filter, so the window never counts
    // and a right click cannot open it.
    if (TerminalPort) {
        TerminalPort->AddReceiveTap(this, TapStage::Packet);
        // The terminal's status bar opens the window with a right click.
        if (QWidget* main = TerminalPort->MainWindow()) {
            statusBar_ = main->findChild<QWidget*>(QStringLiteral("StatusBar"));
            if (statusBar_)
                statusBar_->installEventFilter(this);
        }
    }
}

TFormCRC::~TFormCRC()
{
    if (TerminalPort)
        TerminalPort->RemoveReceiveTap(this);
}

void TFormCRC::FormShow()
{
    Tag = OpenMark;
    lbCRCwrong->setText(QStringLiteral("0"));
    lbCRCok->setText(QStringLiteral("0"));
}

void TFormCRC::FormClose() { Tag = 0; }

void TFormCRC::StatusBarMouseDown(Qt::MouseButton button)
{
    if (button != Qt::RightButton || !TerminalPort || !TerminalPort->RxCheckOn() || Tag != 0)
        return;
    CrcErrorCount = 0;
    CrcOkCount = 0;
    if (QWidget* main = TerminalPort->MainWindow())
        move(main->x() + main->width() / 3, main->y());
    show();
}

void TFormCRC::CheckVerdict(bool ok)
{
    if (Tag == 0)
        return;
    if (ok)
        lbCRCok->setText(QString::number(++CrcOkCount));
    else
        lbCRCwrong->setText(QString::number(++CrcErrorCount));
}

void TFormCRC::showEvent(QShowEvent* event)
{
    TForm::showEvent(event);
    Guarded([this] { FormShow(); });
}

void TFormCRC::closeEvent(QCloseEvent* event)
{
    // Tag is cleared before the base class handles the close.
    Guarded([this] { FormClose(); });
    TForm::closeEvent(event);
}

// A window hidden by the program or by Escape (neither passes closeEvent) is closed as far as
// counting goes; one the window system hides (minimised) is not.
void TFormCRC::hideEvent(QHideEvent* event)
{
    if (!event->spontaneous())
        Tag = 0;
    TForm::hideEvent(event);
}

bool TFormCRC::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == statusBar_ && event->type() == QEvent::MouseButtonPress) {
        const Qt::MouseButton button = static_cast<QMouseEvent*>(event)->button();
        // The button is read before the guarded call, and the press is passed on below in every
        // case, so the status bar still receives it.
        Guarded([&] { StatusBarMouseDown(button); });
    }
    return TForm::eventFilter(watched, event);
}
