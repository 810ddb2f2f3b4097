/*
 * Reads and deletes SMS messages on a modem over the terminal's line using AT commands. A read
 * sets the modem to PDU or text mode, lists the messages of the chosen status and parses the
 * answer, then lists each message's header, text and decoded lines. A delete sends one delete
 * command per message number in a range and stops at the first answer that ends deleting. busy_
 * keeps both buttons from starting a second run, and Finally restores the window whichever way a
 * run ends. The status choice and the PDU flag are kept in the "SMS" section.
 */
#include "tools/Formsms.h"

#include <QMouseEvent>

#include <vector>

#include "platform/gui/Application.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/IniFile.h"
#include "platform/gui/Text.h"
#include "tools/DeviceText.h"
#include "tools/ListView.h"
#include "tools/SmsList.h"
#include "ui_Formsms.h"

TSMSform* SMSform = nullptr;

namespace {

constexpr const char* kSection = "SMS";
constexpr int32_t kCommandTicks = 20; // 100 ms ticks for a command's answer
// Deleting waits 50 ticks per message, longer than the 20 for a command.
constexpr int32_t kDeleteTicks = 50;
// The upper message number used when "all" is ticked.
constexpr int kAllLast = 9999;

// Runs when the scope ends, however it ends.
template <class F>
struct Finally {
    // The callable runs in the destructor, so the cleanup also happens on an early return.
    F f;
    ~Finally() { f(); }
};
template <class F>
Finally(F) -> Finally<F>;

// The modem's answer to a command that is only awaited.
int Await(int32_t ticks)
{
    // The answer text is discarded. Only the result is returned, and callers here ignore even
    // that.
    char answer[256];
    return TerminalPort->WaitAtAnswer(ticks, answer, sizeof answer);
}

} // namespace

TSMSform::TSMSform(QWidget* parent) : TForm(QStringLiteral("SMS"), parent), ui(std::make_unique<Ui::TSMSform>())
{
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    ui->setupUi(this);
    gbSelect = ui->gbSelect;
    cbSelect = ui->cbSelect;
    cbPDU = ui->cbPDU;
    btSMSread = ui->btSMSread;
    REdit = ui->REdit;
    btStore = ui->btStore;
    gbClear = ui->gbClear;
    cbAll = ui->cbAll;
    lbVon = ui->lbVon;
    lbBis = ui->lbBis;
    edVon = ui->edVon;
    edBis = ui->edBis;
    btSMSclear = ui->btSMSclear;

    // Index 4 is the default status choice, also used when the stored value is out of range.
    cbSelect->setCurrentIndex(4);
    edVon->SetTextAlignment(taRightJustify);
    edBis->SetTextAlignment(taRightJustify);
    REdit->viewport()->installEventFilter(this);
    ConnectGuarded(btSMSread, &QPushButton::clicked, this, [this] { btSMSreadClick(); });
    ConnectGuarded(btSMSclear, &QPushButton::clicked, this, [this] { btSMSclearClick(); });
    ConnectGuarded(cbAll, &QCheckBox::clicked, this, [this] { cbAllClick(); });
    ConnectGuarded(btStore, &QPushButton::clicked, this, [this] { btStoreClick(); });
    if (TerminalPort)
        TerminalPort->AddSettingsClient(this);
}

TSMSform::~TSMSform()
{
    if (TerminalPort)
        TerminalPort->RemoveSettingsClient(this);
}

int TSMSform::SelectIndex() const
{
    const int i = cbSelect->currentIndex();
    // Any index outside 0 to 4, such as -1 with nothing selected, is treated as 4.
    return i >= 0 && i <= 4 ? i : 4;
}

void TSMSform::SetBusy(bool busy)
{
    busy_ = busy;
    btSMSread->setEnabled(!busy);
    btSMSclear->setEnabled(!busy);
}

void TSMSform::btSMSreadClick()
{
    if (busy_ || !TerminalPort)
        return;
    SetBusy(true);
    // The window is hidden while the modem is read. The Finally block shows it again and clears
    // busy_, including on the "Keine SMS" path.
    hide();
    Finally restore{[this] {
        show();
        SetBusy(false);
    }};

    const int index = SelectIndex();
    const bool pdu = cbPDU->isChecked();
    std::string list;
    // PDU mode lists by the numeric index. Text mode first selects the GSM character set and then
    // lists by the status name at the same index.
    if (pdu) {
        TerminalPort->SendAtCommand("+cmgf=0");
        list = Format("+cmgl=%1d", index);
    } else {
        TerminalPort->SendAtCommand("+cscs=\"GSM\"");
        Await(kCommandTicks);
        TerminalPort->SendAtCommand("+cmgf=1");
        list = std::string("+cmgl=\"") + sms::SmsStatusNames[index] + "\"";
    }
    Await(kCommandTicks);
    TerminalPort->SendAtCommand(list);
    std::vector<char> answer(AnswerSize);
    const int result = TerminalPort->WaitAtAnswer(kCommandTicks, answer.data(), answer.size());
    // An answer shorter than 11 characters is taken as no messages.
    if (result < 11) {
        listview::AddLines(REdit, {"Keine SMS empfangen!", ""});
        return;
    }
    // The answer may hold NUL characters (the '@' of text mode): its length is the result.
    const std::string_view text(answer.data(), std::min(size_t(result), answer.size() - 1));
    const std::vector<sms::Entry> entries = pdu ? sms::ParsePduList(text) : sms::ParseTextList(text);
    for (const sms::Entry& e : entries) {
        std::vector<std::string> lines{e.header, e.text};
        DecodeDeviceText(e.text, lines);
        lines.emplace_back();
        listview::AddLines(REdit, lines);
    }
}

void TSMSform::btSMSclearClick()
{
    if (busy_ || !TerminalPort)
        return;
    // With "all" ticked, numbers 1 to 9999 are deleted.
    int first = 1, last = kAllLast;
    if (!cbAll->isChecked()) {
        // A range the modem cannot take is reported before anything is sent.
        const bool ok = TryStrToInt(Text::ToCp1252(edVon->text()), first) &&
                        TryStrToInt(Text::ToCp1252(edBis->text()), last) && first >= 0 && last >= 0;
        if (!ok) {
            Dialogs::ShowMessage(QStringLiteral("Bitte bei \"Von\" und \"bis\" die Nummern der ersten und der letzten "
                                                "SMS angeben (ganze Zahlen ab 0)."));
            return;
        }
    }
    SetBusy(true);
    Finally restore{[this] { SetBusy(false); }};
    char answer[256];
    // Each number gets its own delete command and a wait of up to kDeleteTicks.
    for (int n = first; n <= last; ++n) {
        TerminalPort->SendAtCommand(Format("+cmgd=%d", n));
        const int result = TerminalPort->WaitAtAnswer(kDeleteTicks, answer, sizeof answer);
        // No answer (no modem on the line), or a modem error: the rest would fail alike.
        if (sms::EndsDeleting(result, answer) || Application::Terminated())
            break;
    }
}

void TSMSform::cbAllClick()
{
    // The range boxes are usable only while "all" is unticked.
    edVon->setEnabled(!cbAll->isChecked());
    edBis->setEnabled(!cbAll->isChecked());
}

void TSMSform::btStoreClick() { listview::RunSaveDialog(REdit); }

void TSMSform::REditMouseDown(Qt::MouseButton button)
{
    if (button == Qt::RightButton)
        REdit->clear();
}

// Reads exactly two characters from two.
uint8_t TSMSform::HexPairToByte(const char* two) { return sms::HexPairToByte(two[0], two[1]); }

void TSMSform::ReadToolSettings(TIniFile& ini)
{
    const int art = ini.ReadInteger(kSection, "Art", 4);
    // A stored value outside 0 to 4 falls back to 4. PDU defaults to off.
    cbSelect->setCurrentIndex(art >= 0 && art <= 4 ? art : 4);
    cbPDU->setChecked(ini.ReadBool(kSection, "PDU", false));
}

void TSMSform::WriteToolSettings(TIniFile& ini)
{
    ini.WriteInteger(kSection, "Art", SelectIndex());
    ini.WriteBool(kSection, "PDU", cbPDU->isChecked());
}

bool TSMSform::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == REdit->viewport() && event->type() == QEvent::MouseButtonPress) {
        const Qt::MouseButton button = static_cast<QMouseEvent*>(event)->button();
        Guarded([&] { REditMouseDown(button); });
        // Only the right press, which clears the list, is consumed.
        return button == Qt::RightButton;
    }
    return TForm::eventFilter(watched, event);
}
