#pragma once
// The HART master window: bus scan, device selection, burst start and stop, command entry and
// the list of the frames the link layer receives. It reaches the terminal only through the
// tool port; the operations themselves are HartMaster's, the frame breakdown HartDecoder's.
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <cstdint>
#include <memory>
#include <string>

#include "platform/gui/Form.h"
#include "tools/HartMaster.h"
#include "tools/ToolPort.h"

namespace Ui {
class THARTform;
}

class THARTform : public TForm, public IHartWindow {
public:
    explicit THARTform(QWidget* parent = nullptr);
    ~THARTform() override;

    QPushButton* btBurst;
    QListWidget* lstHART;
    QLabel* Label1;
    QPushButton* btAnalyse;
    QLabel* lbAddress;
    QCheckBox* cbMaster;
    QLineEdit* edCom;
    QPushButton* btSend;
    QLabel* Label2;
    QFrame* Bevel1;

    // The byte count of the frame line decoded last.
    int32_t ByteCount = 0;
    // The command entry is inside a "{...}" group.
    bool HartPackedEntryOpen = false;

    void FormShow();
    void FormClose();
    void btAnalyseClick();
    void lstHARTDblClick();
    void btBurstClick();
    // The entry's key filter: true when the key was taken (inserted or dropped).
    bool edComKeyPress(uint8_t key);
    void btSendClick();
    void lstHARTMouseDown(Qt::MouseButton button);
    void edComMouseDown(Qt::MouseButton button);
    void lstHARTClick();

    // IHartWindow: the link layer's frame lines and burst state.
    void AddListLine(const std::string& line) override;
    void ShowBurst(bool active) override;

    HartMaster& Master() { return master_; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // Escape ends the window as closing it does.
    void reject() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The operations' view of the terminal and of this window's controls.
    class Host : public IHartMasterHost {
    public:
        explicit Host(THARTform& form) : form_(form) {}
        HartLink& Link() override;
        void SendFrame(const std::vector<uint8_t>& frame) override;
        void WaitStep() override;
        bool WaitAborted() override;
        uint8_t MasterBit() override;
        void AddLine(const std::string& line) override;
        void ShowMessage(const std::string& text) override;
        void SetAddressCaption(const std::string& text) override;
        void EnableBurst(bool on) override;
        void EnableAnalyse(bool on) override;

    private:
        THARTform& form_;
    };

    std::unique_ptr<Ui::THARTform> ui;
    Host host_{*this};
    HartMaster master_{host_};
};

extern THARTform* HARTform;
