// What the user reads on the screen: the forms' fonts, the status panels' texts against the
// panels' widths, the receive window's scroll bars and wrapping, Qt's own dialogs in German.
#include <QAbstractButton>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFontInfo>
#include <QHelpEvent>
#include <QLabel>
#include <QMessageBox>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QToolTip>

#include "platform/gui/Look.h"
#include "terminal/Comdialog.h"
#include "tests/terminal/TermuFixture.h"

namespace {

// The faces that stand in for the fonts the forms were laid out with.
bool IsFormFace(const QString& family) { return family == "Arial" || family == "Liberation Sans"; }
bool IsReceiveFace(const QString& family) { return family == "Courier New" || family == "Liberation Mono"; }

TEST(LookTest, FormsAndReceiveWindowUseMetricCompatibleFaces)
{
    const QFontInfo forms(QApplication::font());
    EXPECT_TRUE(IsFormFace(forms.family())) << forms.family().toStdString();
    EXPECT_EQ(forms.pointSize(), 8);
    TReceiveMemo memo;
    const QFontInfo receive(memo.font());
    EXPECT_TRUE(IsReceiveFace(receive.family())) << receive.family().toStdString();
    EXPECT_TRUE(receive.fixedPitch());
}

// Qt's standard buttons, the file dialog's overwrite question and its labels come in German.
TEST(LookTest, QtsOwnDialogsSpeakGerman)
{
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Veltrum"), QStringLiteral("?"),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    const auto textOf = [&](QMessageBox::StandardButton b) { return box.button(b)->text().remove('&'); };
    EXPECT_EQ(textOf(QMessageBox::Yes), QStringLiteral("Ja"));
    EXPECT_EQ(textOf(QMessageBox::No), QStringLiteral("Nein"));
    EXPECT_EQ(textOf(QMessageBox::Cancel), QStringLiteral("Abbrechen"));
    const char* english[][2] = {
        {"QFileDialog", "%1 already exists.\nDo you want to replace it?"},
        {"QFileDialog", "Save As"},
        {"QFileDialog", "&Open"},
        {"QFileDialog", "File &name:"},
    };
    for (const auto& e : english) {
        SCOPED_TRACE(e[1]);
        const QString german = QCoreApplication::translate(e[0], e[1]);
        EXPECT_FALSE(german.isEmpty());
        EXPECT_NE(german, QString::fromUtf8(e[1]));
    }
}

class StatusPanelTextTest : public TermuFixture {
protected:
    // The window as the user sees it, laid out, before its first show handler runs.
    void SetUp() override
    {
        TermuFixture::SetUp();
        FormComPort->show();
        QApplication::processEvents();
    }
    // Every panel's text fits inside its frame, else the trace names it.
    static void ExpectAllFit(const std::string& what)
    {
        const TPanelStatusBar* bar = FormComPort->StatusBar;
        const QFontMetrics fm = bar->fontMetrics();
        for (int i = 0; i < bar->PanelCount(); ++i) {
            const QString text = bar->PanelText(i);
            EXPECT_LE(fm.horizontalAdvance(text), bar->TextRoom(i))
                << what << ": panel " << i << " \"" << text.toStdString() << "\" is cut";
            EXPECT_TRUE(bar->PanelHint(i).isEmpty()) << what << ": panel " << i;
        }
    }
};

// The client area below the menu bar has its laid-out size; the status bar spans its width, and
// its seven panels lie side by side within it at the widths they were laid out with, the last
// one reaching to the end.
TEST_F(StatusPanelTextTest, PanelsLieWithinTheWindowAtTheirWidths)
{
    const TPanelStatusBar* bar = FormComPort->StatusBar;
    EXPECT_EQ(FormComPort->centralWidget()->size(), QSize(TFormComPort::kClientWidth, TFormComPort::kClientHeight))
        << "the client area below the menu bar";
    EXPECT_EQ(bar->width(), TFormComPort::kClientWidth);
    EXPECT_EQ(bar->mapTo(FormComPort, QPoint(0, 0)).x(), 0);
    const int widths[] = {140, 140, 50, 130, 70, 100, 50};
    ASSERT_EQ(bar->PanelCount(), int(std::size(widths)));
    int x = 0;
    for (int i = 0; i < bar->PanelCount(); ++i) {
        SCOPED_TRACE(i);
        const QRect r = bar->PanelRect(i);
        EXPECT_EQ(r.left(), x);
        EXPECT_GE(r.width(), widths[i] - 2);
        if (i + 1 < bar->PanelCount()) {
            EXPECT_LE(r.width(), widths[i]);
        } else {
            EXPECT_EQ(r.right(), bar->width() - 1);
        }
        x += widths[i];
    }
}

// Panels 2 to 6 for every link kind, check mode, monitor mode and flag, and every frame state.
TEST_F(StatusPanelTextTest, NoPanelTextOfAnyLinkModeOrFlagIsCut)
{
    TFormComPort* w = FormComPort;
    ASSERT_TRUE(IsFormFace(QFontInfo(w->StatusBar->font()).family()));
    CommDialog->EditIP->setText(QStringLiteral("192.168.100.200"));
    CommDialog->EditPort->setText(QStringLiteral("65535"));
    w->ComPort->SetDeviceName("COM255");
    w->ComPort->SetBaudRate(br256000);
    w->ComPort->SetStopBits(sb1_5);
    w->ComPort->SetParity(paSpace);
    const char* frameStates[] = {"STX",    "ETX",    "XOR ok", "XOR!!!", "CRC ok",  "CRC!!!",
                                 "SUM ok", "SUM!!!", "AC-STX", "AC-ETX", "MCI-STX", "MCI-ETX"};
    int combinations = 0;
    for (int link = 0; link < 3; ++link)
        for (int check = 0; check <= 6; ++check)
            for (int monitor = 0; monitor < 5; ++monitor)
                for (int flags = 0; flags < 8; ++flags) {
                    w->SetLink(LinkKind(link));
                    w->Engine.CheckMode = check;
                    w->Display().SetMonitorMode(monitor);
                    w->Display().LocalEcho = flags & 1;
                    w->Engine.RxCheckOn = flags & 2;
                    w->Engine.FupMode = flags & 4;
                    w->ShowFrameState(frameStates[combinations++ % std::size(frameStates)]);
                    w->UpdateStatusBar();
                    ExpectAllFit("link " + std::to_string(link) + " check " + std::to_string(check) + " M" +
                                 std::to_string(monitor) + " flags " + std::to_string(flags));
                }
    for (const char* state : frameStates) {
        w->ShowFrameState(state);
        ExpectAllFit(state);
    }
    // The counters at their largest, with line errors.
    w->ReceivedCount = 4294967295u - 1;
    w->LineErrorCount = 999999;
    w->AddReceivedCount(1);
    w->SentCount = 4294967295u;
    w->ShowSentCount();
    EXPECT_EQ(w->StatusBar->PanelText(0), QStringLiteral("Rec: 4294967295, 999999"));
    ExpectAllFit("counters");
}

// Panel 3 of the serial link for every rate, data bits, stop bits and parity: each fits, or (the
// long "default" texts) shows whole in the panel's hint.
TEST_F(StatusPanelTextTest, SerialLineParametersFitOrShowWholeInTheHint)
{
    TFormComPort* w = FormComPort;
    const TPanelStatusBar* bar = w->StatusBar;
    const QFontMetrics fm = bar->fontMetrics();
    w->SetLink(LinkKind::Serial);
    w->ComPort->SetCustomBaudRate(187500);
    int fitting = 0;
    for (int baud = 0; baud <= int(brCustom); ++baud)
        for (int bits = 0; bits <= int(db8); ++bits)
            for (int stop = 0; stop <= int(sb2); ++stop)
                for (int parity = 0; parity <= int(paSpace); ++parity) {
                    w->ComPort->SetBaudRate(TBaudRate(baud));
                    w->ComPort->SetDataBits(TDataBits(bits));
                    w->ComPort->SetStopBits(TStopBits(stop));
                    w->ComPort->SetParity(TParity(parity));
                    w->UpdateStatusBar();
                    const QString text = bar->PanelText(3);
                    const bool fits = fm.horizontalAdvance(text) <= bar->TextRoom(3);
                    if (!text.contains(QStringLiteral("default"))) {
                        EXPECT_TRUE(fits) << text.toStdString();
                    }
                    EXPECT_EQ(bar->PanelHint(3), fits ? QString() : text) << text.toStdString();
                    fitting += fits;
                }
    EXPECT_GT(fitting, 0);
    w->ComPort->SetBaudRate(brCustom);
    w->ComPort->SetDataBits(db8);
    w->ComPort->SetStopBits(sb1);
    w->ComPort->SetParity(paNone);
    w->UpdateStatusBar();
    EXPECT_EQ(bar->PanelText(3), QStringLiteral("187500 8 1 none"));
}

// A device path longer than its panel: the panel shortens it with an ellipsis and its hint, as
// the user hovers over it, shows the whole path.
TEST_F(StatusPanelTextTest, LongDevicePathShowsWholeInThePanelsHint)
{
    TFormComPort* w = FormComPort;
    const QString path = QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0");
    w->SetLink(LinkKind::Serial);
    w->ComPort->SetDeviceName(path.toStdString());
    w->UpdateStatusBar();
    TPanelStatusBar* bar = w->StatusBar;
    EXPECT_EQ(bar->PanelText(2), path);
    EXPECT_EQ(bar->PanelHint(2), path);
    const QRect box = bar->PanelRect(2);
    QHelpEvent help(QEvent::ToolTip, box.center(), bar->mapToGlobal(box.center()));
    QApplication::sendEvent(bar, &help);
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), path);
    QToolTip::hideText();
    // A panel whose text fits has no hint.
    const QRect fits = bar->PanelRect(4);
    QHelpEvent plain(QEvent::ToolTip, fits.center(), bar->mapToGlobal(fits.center()));
    QApplication::sendEvent(bar, &plain);
    EXPECT_FALSE(plain.isAccepted());
}

// The main window's receive window holds a whole display line (80 characters) in one row, with a
// vertical scroll bar only.
TEST_F(StatusPanelTextTest, ReceiveWindowHoldsADisplayLineInOneRow)
{
    TReceiveMemo* memo = FormComPort->Memo;
    EXPECT_GE(memo->Columns(), 80u);
    EXPECT_FALSE(memo->horizontalScrollBar()->isVisible());
    EXPECT_TRUE(memo->verticalScrollBar()->isVisible());
    for (int i = 0; i < 3; ++i)
        memo->Append(std::string(80, char('A' + i)) + "\r\n", {0, 0, 255});
    EXPECT_EQ(memo->RowCount(), memo->LineCount());
}

// The interface dialog's and the main window's fixed-size captions fit their controls.
TEST_F(StatusPanelTextTest, DialogAndLampCaptionsFitTheirControls)
{
    QList<QWidget*> controls;
    for (QLabel* l : CommDialog->findChildren<QLabel*>())
        if (l != CommDialog->lbPPI && l != CommDialog->lbDevice)
            controls << l;
    for (QCheckBox* c : CommDialog->findChildren<QCheckBox*>())
        controls << c;
    for (TLampPanel* lamp : FormComPort->findChildren<TLampPanel*>())
        controls << lamp;
    ASSERT_FALSE(controls.isEmpty());
    for (QWidget* c : controls) {
        SCOPED_TRACE(c->objectName().toStdString());
        QString text;
        int room = c->width();
        if (auto* label = qobject_cast<QLabel*>(c))
            text = label->text();
        if (auto* box = qobject_cast<QCheckBox*>(c)) {
            text = box->text();
            room = c->width() - c->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, c) -
                   c->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, c);
        }
        if (auto* lamp = dynamic_cast<TLampPanel*>(c)) {
            for (const QString& caption : {QStringLiteral("Client"), QStringLiteral("Server"), lamp->text()})
                EXPECT_LE(c->fontMetrics().horizontalAdvance(caption), room - 2) << caption.toStdString();
            continue;
        }
        EXPECT_LE(c->fontMetrics().horizontalAdvance(text), room) << text.toStdString();
    }
    // Every list entry fits its box, beside the arrow.
    for (QComboBox* box : {CommDialog->cbBaud, CommDialog->cbBit, CommDialog->cbParity, CommDialog->cbStop,
                           CommDialog->cbFlow}) {
        SCOPED_TRACE(box->objectName().toStdString());
        QStyleOptionComboBox option;
        option.initFrom(box);
        option.editable = box->isEditable();
        option.frame = box->hasFrame();
        const int room =
            box->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, box).width();
        for (int i = 0; i < box->count(); ++i)
            EXPECT_LE(box->fontMetrics().horizontalAdvance(box->itemText(i)), room) << box->itemText(i).toStdString();
    }
}

} // namespace
