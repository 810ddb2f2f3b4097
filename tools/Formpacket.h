#pragma once
// The packet view: device packets that arrive on the terminal's line (STX, a first character
// 'p' to 'z', the text, ETX) listed raw and decoded. The window collects the packets itself
// through a receive tap while "Packets auswerten" is ticked.
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include <cstdint>
#include <memory>

#include "engine/ReceiveTap.h"
#include "platform/gui/Form.h"

namespace Ui {
class TPacketForm;
}

class TPacketForm : public TForm, public IReceiveTap {
public:
    // PacketCaptureState values.
    static constexpr uint8_t CaptureOff = 0, WaitingForStx = 1, AfterStx = 2, Collecting = 3;
    static constexpr size_t PacketBufferSize = 1024;

    explicit TPacketForm(QWidget* parent = nullptr);
    ~TPacketForm() override;

    QGroupBox* GroupBox1;
    QCheckBox* cbShow;
    QLabel* Label2;
    QPlainTextEdit* REdit;
    QPushButton* btStore;

    uint8_t PacketCaptureState = CaptureOff;
    // The packet being collected, NUL-terminated when complete.
    char PacketBuffer[PacketBufferSize] = {};
    uint32_t PacketLength = 0;

    // Lists the packet text, its decoded lines and an empty line.
    void ShowPacket(const char* text);
    void FormCreate();
    void FormShow();
    void cbShowClick();
    void btStoreClick();
    void REditMouseDown(Qt::MouseButton button);

    // IReceiveTap: the packet capture.
    void RxByte(uint8_t b) override;
    bool WantsBytes() const override { return PacketCaptureState != CaptureOff; }

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::unique_ptr<Ui::TPacketForm> ui;
};

extern TPacketForm* PacketForm;
