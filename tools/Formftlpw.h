#pragma once
// The FTL password and rights window: shows which password levels of a device are open (four
// lamps), sends the passwords the user types, ends the ES level, reads the device's
// identification into its caption and a block of 16 rights bits into 16 labels. It speaks FTL
// line telegrams through the tool port; the protocol itself is FtlLineLink's.
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "components/IAgaloLED.h"
#include "platform/gui/Form.h"
#include "tools/FtlLine.h"
#include "tools/ToolPort.h"

namespace Ui {
class TFTLpwForm;
}

class TFTLpwForm : public TForm {
public:
    explicit TFTLpwForm(QWidget* parent = nullptr);
    ~TFTLpwForm() override;

    QGroupBox* gbPassword;
    QLineEdit* edLief;
    QPushButton* btRead;
    TIAgaloLED* ledKunde;
    TIAgaloLED* ledLief;
    TIAgaloLED* ledFTL;
    TIAgaloLED* ledES;
    QPushButton* btSend;
    QLineEdit* edKunde;
    QLineEdit* edFTL;
    QLabel* Label2;
    QLabel* lbLief;
    QLabel* lbFTL;
    QLabel* lbEich;
    QGroupBox* gbRights;
    QLineEdit* edBNO;
    QPushButton* brRights;
    std::array<QLabel*, 16> lbB{};
    QLabel* lbBNO;

    void FormCreate();
    void FormShow();
    void FormClose();
    void FormClick();
    void btReadClick();
    void btSendClick();
    void ledESClick(TObject* Sender = nullptr);
    void brRightsClick();

    FtlLineLink& Link() { return link_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    class Host : public IFtlLineHost {
    public:
        void SendLine(const std::string& line) override;
        void Wait(uint32_t ms) override;
    };
    class Tap : public IReceiveTap {
    public:
        explicit Tap(TFTLpwForm& form) : form_(form) {}
        void RxByte(uint8_t b) override;
        bool WantsBytes() const override;

    private:
        TFTLpwForm& form_;
    };

    void ShowLevels(int64_t value);
    // The terminal is there to carry a line transaction, and hands this window the reply bytes.
    bool LineReady();

    std::unique_ptr<Ui::TFTLpwForm> ui;
    Host host_;
    Tap tap_{*this};
    FtlLineLink link_{host_};
};

extern TFTLpwForm* FTLpwForm;
