// The interface dialog driven as a user drives it: its port list from a probe stand-in and from
// real pseudo-terminals, the open test of a chosen port, the serial and TCP layouts, the device
// a name maps to, and OK and Cancel through its own modal loop.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTemporaryDir>
#include <QTimer>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/comm/Comm.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/Text.h"
#include "terminal/Comdialog.h"
#include "tests/support/Pty.h"
#include "tests/support/PtyHolder.h"

namespace {

QStringList Items(const QComboBox* c)
{
    QStringList items;
    for (int i = 0; i < c->count(); ++i)
        items << c->itemText(i);
    return items;
}

// Picks an entry of the list, or a text that is not in it, as the user does with the mouse.
void Pick(QComboBox* c, const QString& text)
{
    const int i = c->findText(text);
    if (i >= 0)
        c->setCurrentIndex(i);
    else
        c->setCurrentText(text);
    emit c->activated(i);
}

// Types a name into the port box and ends it with Enter.
void TypeName(TCommDialog& d, const QString& text)
{
    QLineEdit* edit = d.cbName->lineEdit();
    edit->setFocus();
    edit->setText(text);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(edit, &press);
}

// Types text into the port box key by key, as the user does, without ending it.
void TypeKeys(TCommDialog& d, const QString& text)
{
    QLineEdit* edit = d.cbName->lineEdit();
    edit->setFocus();
    edit->selectAll();
    for (QChar ch : text) {
        QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(edit, &key);
    }
}

void PressEnter(TCommDialog& d)
{
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(d.cbName->lineEdit(), &enter);
}

bool Shown(const QWidget* w) { return !w->isHidden(); }

class ComdialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        d_.Probe = [this](const std::string& name) {
            ++probed_;
            const auto it = ports_.find(name);
            return it == ports_.end() ? PortAbsent : it->second;
        };
        // A chosen COMn is tried by opening it: in an empty folder of the test's own, never one
        // of the machine's ports.
        ASSERT_TRUE(devices_.isValid());
        comm::SetDeviceFolder(devices_.path().toStdString());
    }
    void TearDown() override { comm::SetDeviceFolder("/dev"); }
    // Shows the dialog and answers it with f.
    int Run(const std::function<int(TCommDialog&)>& f)
    {
        TCommDialog::ExecuteHook = f;
        const int r = d_.Execute();
        TCommDialog::ExecuteHook = nullptr;
        return r;
    }

    QTemporaryDir devices_;
    TCommDialog d_;
    Dialogs::ScriptedResponder boxes_;
    std::map<std::string, int> ports_;
    int probed_ = 0;
};

TEST_F(ComdialogTest, EachShowListsTheProbedPortsUnlessTheListIsKept)
{
    ports_ = {{"COM1", PortFree}, {"COM3", PortBusy}, {"COM12", PortBusy}};
    d_.cbName->setCurrentText(QStringLiteral("COM3"));
    QStringList items;
    Run([&](TCommDialog& d) {
        items = Items(d.cbName);
        EXPECT_TRUE(d.cbName->isEnabled());
        EXPECT_EQ(d.cbName->currentText(), QStringLiteral("COM3"));
        return int(mrCancel);
    });
    EXPECT_EQ(items, QStringList({"COM1", "COM3    *", "COM12   *", "TCP/IP Client", "TCP/IP Server"}));
    EXPECT_EQ(probed_, 255);

    // A port that cannot be opened disables OK; a show that keeps the list locks the choice,
    // probes nothing and lets OK be pressed.
    Run([](TCommDialog& d) {
        Pick(d.cbName, QStringLiteral("COM12   *"));
        return int(mrCancel);
    });
    EXPECT_FALSE(d_.btOK->isEnabled());
    probed_ = 0;
    ports_.clear();
    d_.ScanSkip = TCommDialog::NoScan;
    const int r = Run([&](TCommDialog& d) {
        EXPECT_FALSE(d.cbName->isEnabled());
        EXPECT_TRUE(d.btOK->isEnabled());
        items = Items(d.cbName);
        return int(mrOk);
    });
    EXPECT_EQ(r, mrOk);
    EXPECT_EQ(probed_, 0);
    EXPECT_EQ(items, QStringList({"COM1", "COM3    *", "COM12   *", "TCP/IP Client", "TCP/IP Server"}));
}

TEST_F(ComdialogTest, RealPortsFreeBusyAndAbsentAndTheOpenTestOfAChoice)
{
    PtyPair free, held;
    const std::map<std::string, std::string> devices = {
        {"COM4", free.SlavePath()}, {"COM7", held.SlavePath()}, {"COM9", "/dev/pts/999999"}};
    d_.Probe = [&](const std::string& name) {
        const auto it = devices.find(name);
        return CheckComPort(it == devices.end() ? "/nonexistent/tty" : it->second);
    };
    comm::HANDLE other = comm::CreateFile(held.SlavePath());
    ASSERT_TRUE(other) << "a second opener";

    struct Choice {
        QString text;
        bool opens;
        QString name; // as the message names it
    };
    const QString freePath = QString::fromStdString(free.SlavePath());
    const QString heldPath = QString::fromStdString(held.SlavePath());
    const std::vector<Choice> choices = {
        {freePath, true, freePath},
        {heldPath, false, heldPath},
        {heldPath + QStringLiteral("  *"), false, heldPath},
        {QStringLiteral("/dev/pts/999999"), false, QStringLiteral("/dev/pts/999999")},
        {QStringLiteral("COM12   *"), false, QStringLiteral("COM12")},
        {QStringLiteral("*"), false, QString()},
        {TCommDialog::ServerText, true, QString()},
    };
    Run([&](TCommDialog& d) {
        EXPECT_EQ(Items(d.cbName), QStringList({"COM4", "COM7    *", "TCP/IP Client", "TCP/IP Server"}));
        for (const Choice& c : choices) {
            SCOPED_TRACE(c.text.toStdString());
            boxes_.Clear();
            TypeName(d, c.text);
            EXPECT_EQ(d.btOK->isEnabled(), c.opens);
            if (c.opens) {
                EXPECT_TRUE(boxes_.Texts().isEmpty());
            } else {
                EXPECT_EQ(boxes_.Texts(), QStringList(QStringLiteral("So nicht!! ") + c.name +
                                                      QStringLiteral(" ist bereits belegt!")));
            }
        }
        return int(mrCancel);
    });

    // Once the other opener lets go, the port lists as free and opens.
    comm::CloseHandle(other);
    Run([&](TCommDialog& d) {
        EXPECT_EQ(Items(d.cbName), QStringList({"COM4", "COM7", "TCP/IP Client", "TCP/IP Server"}));
        boxes_.Clear();
        TypeName(d, heldPath);
        EXPECT_TRUE(d.btOK->isEnabled());
        return int(mrCancel);
    });
    EXPECT_TRUE(boxes_.Texts().isEmpty());
    // The test let go of the port again.
    comm::HANDLE mine = comm::CreateFile(held.SlavePath());
    EXPECT_TRUE(mine);
    comm::CloseHandle(mine);
}

TEST_F(ComdialogTest, TypingANameTestsItOnceWhenTheNameIsComplete)
{
    Run([&](TCommDialog& d) {
        QLineEdit* edit = d.cbName->lineEdit();
        edit->setFocus();
        edit->clear();
        for (QChar ch : QStringLiteral("COM200")) {
            QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(edit, &key);
        }
        EXPECT_EQ(d.cbName->currentText(), QStringLiteral("COM200"));
        EXPECT_TRUE(boxes_.Texts().isEmpty());
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(edit, &enter);
        return int(mrCancel);
    });
    EXPECT_EQ(boxes_.Texts(), QStringList(QStringLiteral("So nicht!! COM200 ist bereits belegt!")));
}

// A name refused while another program holds the port is tested again each time it is given
// again, typed anew or confirmed with Enter: once the holder has let go, OK comes back.
TEST_F(ComdialogTest, ARefusedNameGivenAgainIsTestedAgain)
{
    PtyPair pty;
    const QString path = QString::fromStdString(pty.SlavePath());
    const QString refused = QStringLiteral("So nicht!! ") + path + QStringLiteral(" ist bereits belegt!");
    struct Again {
        const char* name;
        bool retype; // type the name anew, else only press Enter on it
    } agains[] = {{"typed anew", true}, {"Enter again", false}};
    for (const Again& a : agains) {
        SCOPED_TRACE(a.name);
        auto holder = std::make_unique<PtyHolder>(pty.SlavePath(), "lock");
        ASSERT_TRUE(holder->Ready()) << holder->Output();
        Run([&](TCommDialog& d) {
            boxes_.Clear();
            TypeKeys(d, path);
            PressEnter(d);
            EXPECT_EQ(boxes_.Texts(), QStringList(refused));
            EXPECT_FALSE(d.btOK->isEnabled());
            // Still held: refused again.
            boxes_.Clear();
            if (a.retype)
                TypeKeys(d, path);
            PressEnter(d);
            EXPECT_EQ(boxes_.Texts(), QStringList(refused));
            EXPECT_FALSE(d.btOK->isEnabled());
            // Let go: the same name now opens.
            holder->Stop();
            boxes_.Clear();
            if (a.retype)
                TypeKeys(d, path);
            PressEnter(d);
            EXPECT_TRUE(boxes_.Texts().isEmpty()) << boxes_.Texts().join('|').toStdString();
            EXPECT_TRUE(d.btOK->isEnabled());
            return int(mrCancel);
        });
    }
}

// A port name typed while a TCP entry is shown: the serial layout comes back with the first key,
// Enter tests the name and leaves the dialog open, and only the next Enter confirms it. A name
// set while the TCP layout is shown does not take an OK given with it.
TEST_F(ComdialogTest, ANameTypedWhileTcpIsShownShowsTheSerialSettingsBeforeAnythingOpens)
{
    PtyPair pty;
    const QString path = QString::fromStdString(pty.SlavePath());
    d_.cbName->setCurrentText(TCommDialog::ClientText);
    d_.LinkResult = 1;
    bool tcpAtFirst = false, serialAfterAKey = false, openAfterEnter = false;
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        if (!d_.isVisible())
            return;
        user.stop();
        tcpAtFirst = d_.LinkChoice == 1 && Shown(d_.EditIP) && !Shown(d_.cbBaud);
        TypeKeys(d_, path.left(1));
        serialAfterAKey = d_.LinkChoice == 0 && Shown(d_.cbBaud) && Shown(d_.cbFlow) && !Shown(d_.EditIP) &&
                          d_.height() == int(std::trunc(370 * d_.LayoutFactor));
        TypeKeys(d_, path);
        PressEnter(d_);
        openAfterEnter = d_.isVisible() && d_.btOK->isEnabled();
        PressEnter(d_);
    });
    user.start(5);
    EXPECT_EQ(d_.Execute(), mrOk);
    EXPECT_TRUE(tcpAtFirst);
    EXPECT_TRUE(serialAfterAKey);
    EXPECT_TRUE(openAfterEnter) << "the first Enter only tests the name";
    EXPECT_EQ(d_.LinkResult, 0);
    EXPECT_TRUE(boxes_.Texts().isEmpty());

    d_.cbName->setCurrentText(TCommDialog::ServerText);
    d_.LinkResult = 2;
    const int r = Run([&](TCommDialog& d) {
        d.cbName->setCurrentText(path);
        return int(mrOk);
    });
    EXPECT_EQ(r, mrCancel);
    EXPECT_EQ(d_.LinkResult, 2);
    EXPECT_EQ(d_.LinkChoice, 0) << "the serial settings are in view now";
}

// A device path of any length shows whole beside the port box, wrapped within the dialog.
TEST_F(ComdialogTest, ALongDevicePathShowsWhole)
{
    const QString paths[] = {
        QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0"),
        QStringLiteral("/dev/serial/by-id/usb-Silicon_Labs_CP2102_USB_to_UART_Bridge_Controller_0001-if00-port0"),
        QStringLiteral("/dev/serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0"),
    };
    for (const QString& path : paths) {
        SCOPED_TRACE(path.toStdString());
        d_.cbName->setCurrentText(path);
        QString shown = d_.lbDevice->text();
        shown.remove(QChar(0x200B));
        EXPECT_EQ(shown, QStringLiteral("Gerät: ") + path);
        EXPECT_TRUE(d_.lbDevice->wordWrap());
        EXPECT_LE(d_.lbDevice->heightForWidth(d_.lbDevice->width()), d_.lbDevice->height());
        // Within the dialog, clear of the buffer sizes above and the buttons below.
        const QRect r = d_.lbDevice->geometry();
        EXPECT_GE(r.left(), 0);
        EXPECT_LE(r.right(), d_.width());
        EXPECT_GT(r.top(), d_.edRbuf->geometry().bottom());
        EXPECT_LT(r.bottom(), d_.btOK->geometry().top());
    }
}

TEST_F(ComdialogTest, TheTcpChoicesShowWholeInThePortBox)
{
    d_.show();
    QLineEdit* edit = d_.cbName->lineEdit();
    // Where the text starts when it is not scrolled: a short name shows from its first pixel.
    auto textStart = [&] {
        d_.grab(); // lays out and paints, which scrolls the text to the caret at its end
        edit->setCursorPosition(0);
        return edit->inputMethodQuery(Qt::ImCursorRectangle).toRect().x();
    };
    Pick(d_.cbName, QStringLiteral("COM1"));
    const int unscrolled = textStart();
    for (const QString& text : {TCommDialog::ClientText, TCommDialog::ServerText}) {
        SCOPED_TRACE(text.toStdString());
        Pick(d_.cbName, text);
        // The line edit's text area is the box's edit field less its own margin of 2 pixels
        // on either side; the caret behind the last character needs one more.
        QStyleOptionComboBox option;
        option.initFrom(d_.cbName);
        option.editable = true;
        option.frame = d_.cbName->hasFrame();
        const QRect field = d_.cbName->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                               QStyle::SC_ComboBoxEditField, d_.cbName);
        const QMargins margins = edit->textMargins();
        const int room = field.width() - margins.left() - margins.right() - 2 * 2;
        EXPECT_LT(edit->fontMetrics().horizontalAdvance(text), room);
        EXPECT_EQ(textStart(), unscrolled);
    }
    // The box still lines up with the controls of its column and keeps clear of the next.
    EXPECT_EQ(d_.cbName->geometry().left(), d_.cbBit->geometry().left());
    EXPECT_EQ(d_.cbName->width(), d_.cbBit->width());
    EXPECT_LT(d_.cbName->geometry().right(), d_.cbBaud->geometry().left());
}

TEST_F(ComdialogTest, TheLayoutFollowsTheChoice)
{
    const float f = d_.LayoutFactor;
    EXPECT_EQ(f, float(d_.cbName->width()) / float(TCommDialog::cbNameTag));
    struct Case {
        QString choice;
        int linkChoice;
        bool tcp;
        bool ipEnabled;
    } cases[] = {
        {TCommDialog::ClientText, 1, true, true},
        {TCommDialog::ServerText, 2, true, false},
        {QStringLiteral("COM1"), 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.choice.toStdString());
        Pick(d_.cbName, c.choice);
        EXPECT_EQ(d_.LinkChoice, c.linkChoice);
        const int height = int(std::trunc((c.tcp ? 180 : 370) * f));
        const int buttons = int(std::trunc((c.tcp ? 118 : 308) * f));
        EXPECT_EQ(d_.height(), height);
        EXPECT_EQ(d_.btOK->y(), buttons);
        EXPECT_EQ(d_.btAb->y(), buttons);
        EXPECT_EQ(Shown(d_.EditIP), c.tcp);
        EXPECT_EQ(Shown(d_.EditPort), c.tcp);
        EXPECT_EQ(Shown(d_.lbPort), c.tcp);
        if (c.tcp) {
            EXPECT_EQ(d_.EditIP->isEnabled(), c.ipEnabled);
        }
        for (QWidget* w : std::initializer_list<QWidget*>{d_.cbBaud, d_.cbParity, d_.cbBit, d_.cbStop, d_.cbFlow,
                                                          d_.edRbuf, d_.edTbuf, d_.cbShowError, d_.lbBuf})
            EXPECT_EQ(Shown(w), !c.tcp) << w->objectName().toStdString();
        EXPECT_EQ(d_.cbName->toolTip(), c.tcp ? QStringLiteral("Schnittstelle, COMx oder TCP/IP Client/Server auswählen")
                                              : QStringLiteral("Schnittstelle, COMx auswählen"));
    }

    // The custom rate's box: with "custom" only, and back in the serial layout only while
    // "custom" is still chosen.
    Pick(d_.cbBaud, QStringLiteral("custom"));
    EXPECT_TRUE(Shown(d_.edBaud));
    Pick(d_.cbName, TCommDialog::ClientText);
    EXPECT_FALSE(Shown(d_.edBaud));
    Pick(d_.cbName, QStringLiteral("COM1"));
    EXPECT_TRUE(Shown(d_.edBaud));
    Pick(d_.cbBaud, QStringLiteral("9600"));
    EXPECT_FALSE(Shown(d_.edBaud));
}

TEST_F(ComdialogTest, TheDeviceANameOpensIsShown)
{
    // Only the name's mapping is shown here; nothing is opened.
    comm::SetDeviceFolder("/dev");
    struct Case {
        QString text, device;
    } cases[] = {
        {QStringLiteral("COM1"), QStringLiteral("/dev/ttyS0")},
        {QStringLiteral("COM40"), QStringLiteral("/dev/ttyUSB7")},
        {QStringLiteral("COM66   *"), QStringLiteral("/dev/ttyACM1")},
        {QStringLiteral("COM200"), QStringLiteral("kein Gerät")},
        {QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10KZ-if00-port0"),
         QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10KZ-if00-port0")},
        {TCommDialog::ClientText, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        d_.cbName->setCurrentText(c.text);
        EXPECT_EQ(d_.lbDevice->toolTip(), c.device);
    }
}

TEST_F(ComdialogTest, OkTakesTheChoiceCancelLeavesTheCallersResult)
{
    struct Case {
        QString choice;
        bool ok;
        int result;
        int linkResult;
    } cases[] = {
        {TCommDialog::ServerText, true, mrOk, 2},
        {TCommDialog::ClientText, false, mrCancel, 0},
        {TCommDialog::ClientText, true, mrOk, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.choice.toStdString() + (c.ok ? " OK" : " Cancel"));
        d_.LinkResult = 0;
        d_.cbName->setCurrentText(QStringLiteral("COM1"));
        // Through the dialog's own modal loop, clicking as the user does once it is shown.
        QTimer user;
        QObject::connect(&user, &QTimer::timeout, [&] {
            if (!d_.isVisible())
                return;
            user.stop();
            Pick(d_.cbName, c.choice);
            (c.ok ? d_.btOK : d_.btAb)->click();
        });
        user.start(5);
        EXPECT_EQ(d_.Execute(), c.result);
        EXPECT_EQ(d_.LinkResult, c.linkResult);
        EXPECT_FALSE(d_.isVisible());
    }

    // Escape cancels as the cancel button does.
    d_.LinkResult = 0;
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        if (!d_.isVisible())
            return;
        user.stop();
        Pick(d_.cbName, TCommDialog::ServerText);
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(&d_, &esc);
    });
    user.start(5);
    EXPECT_EQ(d_.Execute(), mrCancel);
    EXPECT_EQ(d_.LinkResult, 0);
}

TEST_F(ComdialogTest, TheRightButtonOnTheFormShowsAndHidesTheResolution)
{
    EXPECT_TRUE(d_.lbPPI->text().endsWith(QStringLiteral(" ppi, Factor: 1"))) << d_.lbPPI->text().toStdString();
    EXPECT_TRUE(d_.lbPPI->isHidden());
    struct Click {
        Qt::MouseButton button;
        bool shown;
    } clicks[] = {{Qt::RightButton, true}, {Qt::LeftButton, true}, {Qt::RightButton, false}};
    for (const Click& c : clicks) {
        QMouseEvent e(QEvent::MouseButtonPress, QPointF(200, 300), QPointF(200, 300), c.button, c.button,
                      Qt::NoModifier);
        QApplication::sendEvent(&d_, &e);
        EXPECT_EQ(Shown(d_.lbPPI), c.shown);
    }
}

// The settings the main window hands over come back as shown; with serialFields false the serial
// controls keep what they show (the K01 port's settings stay out of the dialog).
TEST_F(ComdialogTest, SettingsComeBackAsHandedOverAndSerialFieldsOnlyWhenAsked)
{
    TInterfaceSettings s;
    s.PortName = "/dev/ttyUSB3";
    s.Baud = 26;
    s.CustomBaud = 250000;
    s.Parity = 2;
    s.DataBits = 3;
    s.StopBits = 2;
    s.Flow = 1;
    s.InBuffer = 8192;
    s.OutBuffer = 4096;
    s.Address = "host.example";
    s.Port = "5020";
    s.ShowError = true;
    d_.SetSettings(s, true);
    TInterfaceSettings r = d_.Settings();
    EXPECT_EQ(r.Link, LinkKind::Serial);
    EXPECT_EQ(r.PortName, s.PortName);
    EXPECT_EQ(r.Baud, 26);
    EXPECT_EQ(r.CustomBaud, 250000);
    EXPECT_EQ(r.Parity, 2);
    EXPECT_EQ(r.DataBits, 3);
    EXPECT_EQ(r.StopBits, 2);
    EXPECT_EQ(r.Flow, 1);
    EXPECT_EQ(r.InBuffer, 8192);
    EXPECT_EQ(r.OutBuffer, 4096);
    EXPECT_EQ(r.Address, "host.example");
    EXPECT_EQ(r.Port, "5020");
    EXPECT_EQ(r.PortNumber, 0) << "the port is a number only for a TCP line";
    EXPECT_TRUE(r.ShowError);

    TInterfaceSettings other;
    other.Link = LinkKind::TcpServer;
    other.PortName = "COM9";
    other.Baud = 5;
    other.Port = "6000";
    d_.SetSettings(other, false);
    r = d_.Settings();
    EXPECT_EQ(r.Link, LinkKind::TcpServer);
    EXPECT_EQ(r.PortNumber, 6000);
    EXPECT_EQ(r.Address, "");
    EXPECT_FALSE(r.ShowError);
    EXPECT_EQ(r.PortName, s.PortName);
    EXPECT_EQ(r.Baud, 26);
    EXPECT_EQ(r.InBuffer, 0) << "a TCP line reads no buffer sizes";
}

// A field that is no valid number for the chosen line raises the conversion error with its
// text; fields the line does not use are not read.
TEST_F(ComdialogTest, SettingsCheckTheNumbersOfTheChosenLine)
{
    struct Case {
        LinkKind link;
        const char* port;
        const char* customBaud;
        int baud;
        const char* inBuffer;
        const char* error; // "" : no error
    } cases[] = {
        {LinkKind::TcpClient, "0", "x", 26, "x", "'0' ist keine gültige Portnummer"},
        {LinkKind::TcpServer, "65536", "x", 26, "x", "'65536' ist keine gültige Portnummer"},
        {LinkKind::TcpClient, "abc", "1", 0, "1", "'abc'"},
        {LinkKind::TcpServer, "65535", "x", 26, "x", ""},
        {LinkKind::Serial, "abc", "19x", 26, "1024", "'19x'"},
        {LinkKind::Serial, "abc", "19x", 12, "1024", ""},
        {LinkKind::Serial, "abc", "1", 12, "1k", "'1k'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.port + std::string("/") + c.customBaud + "/" + c.inBuffer);
        TInterfaceSettings s;
        s.Link = c.link;
        s.Baud = c.baud;
        s.Port = c.port;
        d_.SetSettings(s, true);
        d_.edBaud->setText(QString::fromLatin1(c.customBaud));
        d_.edRbuf->setText(QString::fromLatin1(c.inBuffer));
        if (*c.error == 0) {
            EXPECT_NO_THROW(d_.Settings());
            continue;
        }
        try {
            d_.Settings();
            ADD_FAILURE() << "no error";
        } catch (const EConvertError& e) {
            EXPECT_NE(e.Message().find(c.error), std::string::npos) << e.Message();
        }
    }
}

} // namespace
