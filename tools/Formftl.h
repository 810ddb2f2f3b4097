#pragma once
// The FTL readout window: signs a device on through its optical or serial readout and polls its
// date and time and its temperature until the user stops it or closes the window. It runs
// modally from the main window's menu; while it is up it holds the terminal's check mode at 0
// and taps the received bytes into its reply ring. The loop itself is FtlReadout's.
#include <QLabel>
#include <QPushButton>

#include <cstdint>
#include <memory>
#include <string>

#include "platform/gui/Form.h"
#include "tools/FtlReadout.h"
#include "tools/ToolPort.h"

namespace Ui {
class TFTL_Form;
}

class TFTL_Form : public TForm {
public:
    explicit TFTL_Form(QWidget* parent = nullptr);
    ~TFTL_Form() override;

    QPushButton* btStart;
    QLabel* lbAnswer;
    QPushButton* btStop;
    QLabel* lbStat;
    QLabel* lbTemp;
    // lbStat's tag: the statistics are shown.
    int lbStatTag = 0;

    // The receive path stores every byte in the reply ring while this is set (the window is up).
    bool FtlCaptureOn = false;

    void FormShow();
    void FormClose();
    void btStartClick();
    void btStopClick();
    void lbStatClick();

    FtlReadout& Readout() { return readout_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Host : public IFtlReadoutHost {
    public:
        explicit Host(TFTL_Form& form) : form_(form) {}
        void SendTelegram(const std::vector<uint8_t>& bytes) override;
        void Wait(uint32_t ms) override;
        bool Ended() override;
        bool ParityBits() override;
        void ClearReceiveWindow() override;
        void ShowCaption(const std::string& text) override;
        void ShowAnswer(const std::string& text) override;
        void ShowTemp(const std::string& text) override;
        void CountersChanged() override;

    private:
        TFTL_Form& form_;
    };
    class Tap : public IReceiveTap {
    public:
        explicit Tap(TFTL_Form& form) : form_(form) {}
        void RxByte(uint8_t b) override;
        bool WantsBytes() const override { return form_.FtlCaptureOn; }

    private:
        TFTL_Form& form_;
    };

    void ShowStatistics();
    void StartCapture();
    void StopCapture();

    std::unique_ptr<Ui::TFTL_Form> ui;
    Host host_{*this};
    Tap tap_{*this};
    FtlReadout readout_{host_};
    bool loopRunning_ = false;
};

extern TFTL_Form* FTL_Form;
