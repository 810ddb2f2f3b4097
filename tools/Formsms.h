#pragma once
// The SMS reader: lists the short messages stored in a GSM modem on the terminal's line, in PDU
// or text mode, with their headers, texts and decoded device texts, and deletes stored messages.
// It speaks to the modem only through the tool port's modem commands.
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include <cstdint>
#include <memory>
#include <string>

#include "components/AdvEdit.h"
#include "platform/gui/Form.h"
#include "tools/ToolPort.h"

namespace Ui {
class TSMSform;
}

class TSMSform : public TForm, public IToolSettings {
public:
    explicit TSMSform(QWidget* parent = nullptr);
    ~TSMSform() override;

    QGroupBox* gbSelect;
    QComboBox* cbSelect;
    QCheckBox* cbPDU;
    QPushButton* btSMSread;
    QPlainTextEdit* REdit;
    QPushButton* btStore;
    QGroupBox* gbClear;
    QCheckBox* cbAll;
    QLabel* lbVon;
    QLabel* lbBis;
    TAdvEdit* edVon;
    TAdvEdit* edBis;
    QPushButton* btSMSclear;

    // The modem's answer to the list command, at most as long as the terminal collects.
    static constexpr size_t AnswerSize = 64001;

    void btSMSreadClick();
    void btSMSclearClick();
    void cbAllClick();
    void btStoreClick();
    void REditMouseDown(Qt::MouseButton button);
    static uint8_t HexPairToByte(const char* two);

    // Section "SMS": Art (the message selection, 0 to 4; anything else counts as 4, "Alles"),
    // PDU.
    void ReadToolSettings(TIniFile& ini) override;
    void WriteToolSettings(TIniFile& ini) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Reading or deleting runs: both buttons are off until it ends.
    void SetBusy(bool busy);
    int SelectIndex() const;

    std::unique_ptr<Ui::TSMSform> ui;
    bool busy_ = false;
};

extern TSMSform* SMSform;
