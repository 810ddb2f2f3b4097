#pragma once
// The check-value statistics: while it is open, how many received telegrams passed and failed
// the terminal's receive check (the CRC of check mode 3, the sum line of check mode 5). The
// window counts the verdicts the terminal hands to its receive tap; the tag is its open marker.
// A right click on the terminal's status bar opens it while the receive check is on.
#include <QLabel>

#include <cstdint>
#include <memory>

#include "engine/ReceiveTap.h"
#include "platform/gui/Form.h"

namespace Ui {
class TFormCRC;
}

class TFormCRC : public TForm, public IReceiveTap {
public:
    // Tag while the window is shown.
    static constexpr int OpenMark = 0x5AA5;

    explicit TFormCRC(QWidget* parent = nullptr);
    ~TFormCRC() override;

    QLabel* Label1;
    QLabel* Label2;
    QLabel* lbCRCwrong;
    QLabel* lbCRCok;

    uint32_t CrcOkCount = 0;
    uint32_t CrcErrorCount = 0;

    void FormShow();
    void FormClose();
    // The status bar's right click: only while the receive check is on and the window is not
    // open; both counts 0, placed at a third of the terminal's width along its top edge, shown.
    void StatusBarMouseDown(Qt::MouseButton button);

    // IReceiveTap: verdicts only.
    void CheckVerdict(bool ok) override;
    bool WantsBytes() const override { return false; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::unique_ptr<Ui::TFormCRC> ui;
    QWidget* statusBar_ = nullptr;
};

extern TFormCRC* FormCRC;
