#pragma once
// The file send window: loads a file whole and sends it byte by byte, unchanged, through the
// main window's typed-byte road, so it takes the active link and is counted like typing. While
// the window is open the main window's check mode is suspended unless the user ticks cbCRC.
//
// Wiring: the main window fills Terminal with its SendTypedByte, SuspendCheckMode and
// RestoreCheckMode, shows the window (not modal), and before it saves its settings on closing
// it closes this window (FileSendForm->close()): a running send stops and the user's check mode
// is back before it is saved.
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/gui/Form.h"

namespace Ui {
class TFileSendForm;
}

// The main window's side of a file send.
struct TFileSendTerminal {
    std::function<void(uint8_t)> SendTypedByte; // one byte with the running check
    std::function<void()> SuspendCheckMode;     // keep CheckMode, set it to 0
    std::function<void()> RestoreCheckMode;     // put the kept CheckMode back
};

class TFileSendForm : public TForm {
public:
    explicit TFileSendForm(QWidget* parent = nullptr);
    ~TFileSendForm() override;

    TFileSendTerminal Terminal;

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
