// The K01 command in the real main window over a pseudo-terminal: after OK the line is opened
// again with the dialog's port and parameters, and every open of that port sends the control
// string to the converter.
#include "terminal/Formk01.h"
#include "tests/terminal/TermuCommandsFixture.h"

namespace {

class K01Test : public TermuCommandsFixture {
protected:
    // Runs the K01 command; the user picks the pty and the choices given.
    void RunK01(QRadioButton* type, int bits, int parity, int stop, int baud)
    {
        Answer(K01Form, [&] {
            K01Form->edCOM->setText(QString::fromStdString(pty_.SlavePath()));
            K01Form->cbBits->setCurrentIndex(bits);
            K01Form->cbParity->setCurrentIndex(parity);
            K01Form->cbStop->setCurrentIndex(stop);
            type->click();
            K01Form->cbBaud->setCurrentIndex(baud);
            K01Form->rbIRDAClick();
            K01Form->btOK->click();
            return K01Form->result();
        });
        FormComPort->smK01Click();
    }
    PtyPair pty_;
};

TEST_F(K01Test, TheControlStringGoesToTheConverterAfterEveryOpenOfItsPort)
{
    Start("[Verbindung]\nCOM=" + pty_.SlavePath() + "\n");
    ASSERT_TRUE(FormComPort->ComPort->Active());
    pty_.Drain(50);
    // ZVEI, 7 data bits, no parity, 1 stop bit, 300 baud.
    RunK01(K01Form->rbZVEI, 0, 0, 0, 0);
    const std::string expected = "\xFE\xFE" "BLUE07N10\xFF";
    EXPECT_EQ(pty_.Receive(expected.size(), 2000), expected);
    EXPECT_TRUE(FormComPort->ComPort->Active());
    EXPECT_EQ(FormComPort->ComPort->DeviceName(), pty_.SlavePath());
    EXPECT_EQ(FormComPort->ComPort->BaudRate(), br300);
    EXPECT_EQ(FormComPort->ComPort->DataBits(), db7);
    EXPECT_EQ(pty_.Baud(), 300u);

    // Each later open of the port sends it again, and only it.
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        FormComPort->OpenComPort();
        EXPECT_EQ(pty_.Receive(expected.size(), 2000), expected);
        EXPECT_EQ(pty_.Drain(100), "");
    }
}

TEST_F(K01Test, WithoutAConverterNothingIsSentButTheLineTakesTheDialogsParameters)
{
    Start("[Verbindung]\nCOM=" + pty_.SlavePath() + "\n");
    pty_.Drain(50);
    // "Not K01", 8 data bits, even parity, 2 stop bits, 38400 baud.
    RunK01(K01Form->rbNot, 1, 2, 1, 5);
    EXPECT_EQ(FormComPort->ComPort->BaudRate(), br38400);
    EXPECT_EQ(FormComPort->ComPort->Parity(), paEven);
    EXPECT_EQ(FormComPort->ComPort->StopBits(), sb2);
    EXPECT_TRUE(FormComPort->ComPort->Active());
    EXPECT_EQ(pty_.Baud(), 38400u);
    EXPECT_TRUE(pty_.TwoStopBits());
    EXPECT_EQ(pty_.Drain(700), "");
}

TEST_F(K01Test, CancelLeavesTheLineAsItWas)
{
    Start("[Verbindung]\nCOM=" + pty_.SlavePath() + "\nBaud=14\n");
    pty_.Drain(50);
    Answer(K01Form, [this] {
        K01Form->edCOM->setText(QString::fromStdString(pty_.SlavePath()));
        K01Form->rbZVEI->click();
        K01Form->btAbbruch->click();
        return K01Form->result();
    });
    FormComPort->smK01Click();
    EXPECT_TRUE(K01Form->K01Port.empty());
    EXPECT_EQ(FormComPort->ComPort->BaudRate(), br9600);
    EXPECT_TRUE(FormComPort->ComPort->Active());
    FormComPort->OpenComPort();
    EXPECT_EQ(pty_.Drain(700), "");
}

TEST_F(K01Test, AnotherPortNeverGetsTheControlString)
{
    PtyPair other;
    Start("[Verbindung]\nCOM=" + pty_.SlavePath() + "\n");
    RunK01(K01Form->rbZVEI, 0, 0, 0, 0);
    ASSERT_EQ(pty_.Receive(12, 2000).size(), 12u);
    FormComPort->ComPort->Close();
    FormComPort->ComPort->SetDeviceName(other.SlavePath());
    FormComPort->OpenComPort();
    EXPECT_EQ(other.Drain(700), "");
    EXPECT_EQ(pty_.Drain(100), "");
}

} // namespace
