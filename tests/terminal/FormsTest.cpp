/*
 * Tests the global window registry that CreateForms fills and DestroyForms empties. Forms() lists
 * every window in start-up order, and the captions, types and hidden state are checked against
 * that order. Further tests cover the main window's fixed size and title-bar buttons, and how
 * closing windows ends the event loop. The last test checks how RunGuardedMain turns exceptions
 * into stop boxes. The fixture creates the windows before each test and destroys them after it, so
 * every test starts from freshly built forms.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QMainWindow>
#include <QMetaObject>
#include <QTimer>

#include "platform/gui/Dialogs.h"
#include "platform/gui/Form.h"
#include "terminal/Forms.h"
#include "net/Formupdate.h"
#include "net/Udpclientu.h"
#include "terminal/About.h"
#include "terminal/Aboutjov.h"
#include "terminal/Comdialog.h"
#include "terminal/Formauto.h"
#include "terminal/Formbetriebsartu.h"
#include "terminal/Formcom.h"
#include "terminal/Formdevice.h"
#include "terminal/Formeditcontrolu.h"
#include "terminal/Formfilesend.h"
#include "terminal/Formk01.h"
#include "terminal/Formscan.h"
#include "terminal/Termu.h"
#include "terminal/Unixkonverteru.h"
#include "tools/Formftl.h"
#include "tools/Formftlpw.h"
#include "tools/Formhart.h"
#include "tools/Formhartinhalt.h"
#include "tools/Formmqme.h"
#include "tools/Formpacket.h"
#include "tools/Formsms.h"
#include "tools/Formstatist.h"

namespace {

class FormsTest : public ::testing::Test {
protected:
    void SetUp() override { CreateForms(); }
    void TearDown() override { DestroyForms(); }
};

TEST_F(FormsTest, EveryWindowExistsOnceInStartUpOrder)
{
    // One row per window, in the order Forms() must return them; the row's position is its
    // expected index.
    struct Expected {
        QWidget* instance;
        const char* caption;
    } table[] = {
        {FormComPort, "Veltrum"},
        {FormBArt, "Betriebsart einstellen"},
        {DeviceForm, "Geräte Auswahl"},
        {AutoForm, "Automatik"},
        {FormEditControl, "Editzeile"},
        {SMSform, "SMS"},
        {HARTform, "HART"},
        {HARTinhalt, "HART-Inhalt"},
        {FileSendForm, "Datei senden"},
        {PacketForm, "Packet evaluation"},
        {UNIXkonverter, "Unix-Konverter"},
        {CommDialog, "Schnittstelleneinstellungen"},
        {JovAboutBox, "About this marvelous program"},
        {AboutJovBox, "More about Jov"},
        {UpdateForm, "Update"},
        {ComForm, "COM-Status"},
        {SNTPForm, "Simple (S)NTP-Client"},
        {FormCRC, "CRC/BCC Statistik"},
        {FTL_Form, "FTL-Funktion"},
        {FormSearch, "FormSearch"},
        {K01Form, "K01 Initialisierung"},
        {FTLpwForm, "FTL-Passwort"},
        {RAZe_Form, "RAZe"},
    };
    const auto& forms = Forms();
    // Any window added to or dropped from the registry changes the count and stops the test before
    // the per-index checks.
    ASSERT_EQ(forms.size(), std::size(table));
    for (size_t i = 0; i < forms.size(); ++i) {
        ASSERT_NE(table[i].instance, nullptr) << i;
        EXPECT_EQ(forms[i], table[i].instance) << i;
        EXPECT_EQ(forms[i]->windowTitle(), QString::fromUtf8(table[i].caption)) << i;
        EXPECT_TRUE(forms[i]->isWindow()) << i;
        EXPECT_FALSE(forms[i]->isVisible()) << i;
        // Index 0 is the main window, which the other tests treat as a QMainWindow, so only the
        // later entries must be TForm with Tag 0.
        if (i > 0) {
            EXPECT_NE(dynamic_cast<TForm*>(forms[i]), nullptr) << i;
            EXPECT_EQ(dynamic_cast<TForm*>(forms[i])->Tag, 0) << i;
        }
    }
}

TEST_F(FormsTest, MainWindowHasAFixedClientAreaAndNoMaximise)
{
    FormComPort->show();
    QApplication::processEvents();
    EXPECT_EQ(FormComPort->windowTitle(), "Veltrum");
    // The client area is the part below the menu bar; the window keeps its size.
    EXPECT_EQ(FormComPort->centralWidget()->size(), QSize(681, 563));
    // Equal minimum, maximum and current sizes keep the user from resizing the window.
    EXPECT_EQ(FormComPort->minimumSize(), FormComPort->size());
    EXPECT_EQ(FormComPort->maximumSize(), FormComPort->size());
    Qt::WindowFlags f = FormComPort->windowFlags();
    EXPECT_TRUE(f & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(f & Qt::WindowSystemMenuHint);
    EXPECT_FALSE(f & Qt::WindowMaximizeButtonHint);
}

TEST_F(FormsTest, ClosingTheMainWindowEndsTheLoopEvenWithAToolWindowOpen)
{
    FormComPort->show();
    ComForm->show();
    bool ended = false;
    // Zero-delay timers run only once exec() below has started the loop.
    QTimer::singleShot(0, [] { FormComPort->close(); });
    // This timer ends the loop with 1 after two seconds, so a loop that survives the close fails
    // the check instead of hanging.
    QTimer::singleShot(2000, [] { QApplication::exit(1); }); // the fault: the loop would go on
    // exec() returns 0 only if closing the main window ended the loop before the two-second timer
    // fired.
    ended = QApplication::exec() == 0;
    EXPECT_TRUE(ended);
    // A tool window closing alone does not end it.
    ComForm->show();
    QTimer::singleShot(0, [] { ComForm->close(); });
    QTimer::singleShot(200, [] { QApplication::exit(7); });
    // A loop still running after the tool window closes is ended by the 200 ms timer, so 7 comes
    // back.
    EXPECT_EQ(QApplication::exec(), 7);
}

// Not a fixture test: it pairs CreateForms and DestroyForms itself and checks that the global
// pointers are reset to null.
TEST(FormsLifetimeTest, DestroyClearsEveryInstance)
{
    CreateForms();
    DestroyForms();
    EXPECT_TRUE(Forms().empty());
    EXPECT_EQ(FormComPort, nullptr);
    EXPECT_EQ(CommDialog, nullptr);
    EXPECT_EQ(RAZe_Form, nullptr);
}

TEST(ProgramMainTest, AnExceptionReachingMainIsShownInAStopBoxAndMainReturnsZero)
{
    struct Case {
        std::function<void()> body;
        QStringList shown;
    } cases[] = {
        {[] {}, {}},
        {[] { throw Exception("Cannot create /home/x/.config/Jov/"); }, {"Cannot create /home/x/.config/Jov/"}},
        {[] { throw std::runtime_error("Ungültige Portnummer"); }, {"Ungültige Portnummer"}},
        {[] { Abort(); }, {}},
        {[] { throw 42; }, {"Unbekannter Fehler"}},
    };
    for (auto& c : cases) {
        // A fresh responder for each case records only the boxes that case raises.
        Dialogs::ScriptedResponder boxes;
        // Every case returns 0: a normal return, thrown Exception, std::runtime_error, Abort() and
        // a thrown int alike.
        EXPECT_EQ(RunGuardedMain(c.body), 0);
        EXPECT_EQ(boxes.Texts(), c.shown);
        for (auto& r : boxes.Requests())
            EXPECT_EQ(r.kind, Dialogs::Kind::StopBox);
    }
}

} // namespace
