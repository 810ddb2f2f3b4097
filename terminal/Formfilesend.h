#pragma once
// The file send window: loads a file whole and sends it byte by byte, unchanged, through the
// terminal's typed-byte road (TerminalPort->SendTypedByte), so it takes the active link and is
// counted like typing. While the window is open the terminal's check mode is suspended unless
// the user ticks cbCRC.
//
// The main window shows the window (not modal), and before it saves its settings on closing it
// closes this window (FileSendForm->close()): a running send stops and the user's check mode is
// back before it is saved.
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gui/Form.h"

namespace Ui {
class TFileSendForm;
}

class TFileSendForm : public TForm {
public:
    explicit TFileSendForm(QWidget* parent = nullptr);
    ~TFileSendForm() override;

    QPushButton* btOpen;
    QPushButton* btSend;
    QLabel* Label1;
    QLabel* lbDatei;    // file name
    QLabel* lbGesendet; // "Bytes gesendet: "
    QLabel* lbBytes;    // bytes sent
    QCheckBox* cbCRC;   // keep the check mode while sending
    QLabel* Label2;
    QLabel* Label3;
    QFrame* Bevel1;

    // Size of the loaded file; 0 = nothing loaded.
    int32_t SendFileSize = 0;
    // Bytes read into the buffer: the number that is sent.
    int32_t SendFileCount = 0;
    // The file content.
    std::vector<uint8_t> SendFileBuffer;
    // 0 running; 1 stop requested by closing; 2 the send loop has seen the request and stopped.
    int32_t SendStop = 0;

    // The largest file that is loaded; a larger one gives the file error box.
    static constexpr int64_t MaxFileSize = 0x7FFFFFFE;

    void FormShow();
    void btOpenClick();
    void btSendClick();
    void cbCRCClick();
    void FormClose();

    // True while the check mode is suspended by this window.
    bool CheckModeSuspended() const { return suspended_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    std::unique_ptr<Ui::TFileSendForm> ui;
    void Suspend();
    void Restore();
    void Unload();

    bool suspended_ = false;
    bool closed_ = true;
};

extern TFileSendForm* FileSendForm;
