/*
 * Shows device packets that arrive on the terminal's line, collected byte by byte through a
 * receive tap at the packet stage. RxByte runs a small state machine over PacketCaptureState and
 * PacketBuffer. Each complete packet is listed raw and then decoded. The tap asks for bytes only
 * while capture is on, which the checkbox switches. A right click clears the list.
 */
#include "tools/Formpacket.h"

#include <QMouseEvent>

#include <string>
#include <vector>

#include "tools/DeviceText.h"
#include "tools/ListView.h"
#include "tools/ToolPort.h"
#include "ui_Formpacket.h"

TPacketForm* PacketForm = nullptr;

namespace {
// Framing bytes that open and close a packet.
constexpr uint8_t STX = 0x02, ETX = 0x03;
}

TPacketForm::TPacketForm(QWidget* parent)
    : TForm(QStringLiteral("Packet evaluation"), parent), ui(std::make_unique<Ui::TPacketForm>())
{
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    ui->setupUi(this);
    GroupBox1 = ui->GroupBox1;
    cbShow = ui->cbShow;
    Label2 = ui->Label2;
    REdit = ui->REdit;
    btStore = ui->btStore;

    REdit->viewport()->installEventFilter(this);
    ConnectGuarded(cbShow, &QCheckBox::clicked, this, [this] { cbShowClick(); });
    ConnectGuarded(btStore, &QPushButton::clicked, this, [this] { btStoreClick(); });
    FormCreate();
    if (TerminalPort)
        TerminalPort->AddReceiveTap(this, TapStage::Packet);
}

TPacketForm::~TPacketForm()
{
    if (TerminalPort)
        TerminalPort->RemoveReceiveTap(this);
}

void TPacketForm::FormCreate()
{
    // Capture starts off until the checkbox is clicked.
    PacketCaptureState = CaptureOff;
    PacketLength = 0;
}

void TPacketForm::ShowPacket(const char* text)
{
    // The raw packet comes first, DecodeDeviceText appends its decoded lines, and an empty line
    // separates packets.
    std::vector<std::string> lines{text};
    DecodeDeviceText(text, lines);
    lines.emplace_back();
    listview::AddLines(REdit, lines);
}

void TPacketForm::FormShow() { REdit->setFocus(); }

void TPacketForm::cbShowClick()
{
    // Ticking restarts at WaitingForStx, so a packet half collected earlier is dropped.
    PacketCaptureState = cbShow->isChecked() ? WaitingForStx : CaptureOff;
    REdit->setFocus();
}

void TPacketForm::btStoreClick() { listview::RunSaveDialog(REdit); }

void TPacketForm::REditMouseDown(Qt::MouseButton button)
{
    if (button == Qt::RightButton)
        REdit->clear();
}

void TPacketForm::RxByte(uint8_t b)
{
    // The bytes 02 'q' 'A' 'B' 03 yield the buffer "qAB", which is then shown. An STX followed by
    // a byte outside 'p' to 'z', such as 'a', goes back to waiting.
    switch (PacketCaptureState) {
    case WaitingForStx:
        if (b == STX)
            PacketCaptureState = AfterStx;
        break;
    case AfterStx:
        if (b >= 'p' && b <= 'z') {
            PacketBuffer[0] = char(b);
            PacketLength = 1;
            PacketCaptureState = Collecting;
        } else {
            PacketCaptureState = WaitingForStx;
        }
        break;
    case Collecting:
        if (b != ETX) {
            // The +1 keeps room for the terminating NUL, so at most 1023 characters are kept.
            if (PacketLength + 1 < PacketBufferSize) {
                PacketBuffer[PacketLength++] = char(b);
            } else {
                // Longer than the buffer holds: no device sends such a packet; it is dropped.
                PacketCaptureState = WaitingForStx;
                PacketLength = 0;
            }
            break;
        }
        // ETX ends the packet. The buffer is terminated, capture goes back to waiting and the text
        // is listed.
        PacketBuffer[PacketLength] = '\0';
        PacketCaptureState = WaitingForStx;
        ShowPacket(PacketBuffer);
        break;
    default:
        break;
    }
}

void TPacketForm::showEvent(QShowEvent* event)
{
    TForm::showEvent(event);
    Guarded([this] { FormShow(); });
}

bool TPacketForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == REdit->viewport() && event->type() == QEvent::MouseButtonPress) {
        const Qt::MouseButton button = static_cast<QMouseEvent*>(event)->button();
        Guarded([&] { REditMouseDown(button); });
        // Only the right press, which clears the list, is consumed. Other presses reach the edit.
        return button == Qt::RightButton;
    }
    return TForm::eventFilter(watched, event);
}
