#pragma once
// The RAZe window: service and analysis of the RAZe gas volume corrector over the terminal's
// line. Requests are typed into the terminal's edit line and sent with its send button; the
// reply is read from the terminal's reply buffer. The request and reply cycle is RazeSession's,
// the frames and number formats RazeProtocol's; the window keeps the controls, the timer that
// paces the reply wait and the settings of its section.
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QString>
#include <QTabWidget>

#include <functional>
#include <memory>
#include <string>

#include "components/Supertimer.h"
#include "platform/gui/Form.h"
#include "tools/RazeSession.h"
#include "tools/RazeAnalysis.h"
#include "tools/RazeSettings.h"
#include "platform/gui/Timer.h"
#include "tools/ToolPort.h"

namespace Ui {
class TMQMe_Form;
}

class TMQMe_Form : public TForm, public IToolSettings, private IRazeView, private IRazeSettingsView,
                   private IRazeAnalysisView {
public:
    explicit TMQMe_Form(QWidget* parent = nullptr);
    ~TMQMe_Form() override;

    QTabWidget* PageControl;
    QWidget* tsAktuell;
    QWidget* tsControl;
    QGroupBox* gbActData;
    QGroupBox* gbDecTest;
    QGroupBox* gbCommand;
    QLineEdit* edAddress;
    QLineEdit* edFunction;
    QLineEdit* edData;
    QLineEdit* edTimeout;
    QLineEdit* edRecTimeout;
    QLineEdit* edNew;
    QLabel* lbTimeout;
    QLabel* lbRecTimeout;
    QPushButton* btSend;
    QPushButton* btClear;
    QPushButton* btParameter;
    QPushButton* btArchiv;
    QPushButton* btTransmit;
    QLabel* lbMessage;
    QLabel* lbCMessage;
    QLabel* lbRec;
    QLabel* lbRec2;
    QComboBox* cbValues;
    QCheckBox* cbSave;
    QPushButton* btNow;
    QLabel* lbHilfe;
    QPushButton* btStart;
    QPushButton* btPause;
    QPushButton* btExpand;
    QPushButton* btQZ;
    QPushButton* btHelp;
    QLabel* Label14;
    QGroupBox* gbKorr;
    // Paces the analysis cycles: 250 ms, armed by hand after each tick.
    std::unique_ptr<TTimer> AnaTimer;
    // Paces the reply wait: 10 ms ticks on the main thread.
    std::unique_ptr<TSuperTimer> Timer;

    RazeSession& Session() { return session_; }
    RazeSettingsCore& Settings() { return settings_; }
    RazeAnalysisCore& Analysis() { return analysis_; }
    // The PC clock the window reads (tests set their own).
    std::function<QDateTime()> Clock = [] { return QDateTime::currentDateTime(); };

    // A value label by its name, or nullptr.
    QLabel* Label(const std::string& name) const;
    // The text of a label in code page 1252.
    std::string LabelText(const std::string& name) const;

    // The setting's send button may be used (a setting is chosen); it is usable only while no
    // request is outstanding.
    void SetTransmitReady(bool ready);

    // Handlers. Sender is the button when the user clicked, nullptr when called by the window.
    void btSendClick(QObject* Sender);
    void btSendMouseDown(Qt::MouseButton Button);
    void TimerTimer();
    // Key filters: the key to insert, or 0 to drop it.
    char edFunctionKeyPress(char Key);
    char edDataKeyPress(char Key);
    // The six analysis limits' filter.
    char edTMinKeyPress(char Key);
    void btClearClick();
    void gbActDataDblClick();
    void gbCommandDblClick();
    void PageControlMouseDown();
    void cbValuesChange(int Index);
    void btNowClick();
    void btTransmitClick();
    void btParameterClick();
    // The right button writes the parameter CSV file once system data were read.
    void btParameterMouseDown(Qt::MouseButton Button);
    void btArchivClick();
    void btStartClick();
    void btPauseClick();
    void AnaTimerTimer();
    void btExpandClick();
    void btQZClick();
    void btHelpClick();
    void Label14Click();
    void tsControlShow();
    void ExpandForm();
    void ShrinkForm();
    void FormShow();
    void FormClose();

    void ClearDisplay();
    void ClearValueLabels();

    // Section "RAZe": Adresse, Timeout, RecTimeout (the three boxes' texts).
    void ReadToolSettings(TIniFile& ini) override;
    void WriteToolSettings(TIniFile& ini) override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override { close(); }
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // IRazeView
    RazeRequestFields Fields() override;
    void ShowLabel(const std::string& name, const std::string& text) override;
    void EnableRequests(bool on) override;
    void SetTimerEnabled(bool on) override;
    bool TestGroupShown() override;
    void SetFunctionText(const std::string& text) override;
    // IRazeSettingsView
    std::string Text(const std::string& field) override;
    void SetText(const std::string& field, const std::string& text) override;
    void SetNewMaxLength(int length) override;
    bool SaveChecked() override;
    void SetSaveChecked(bool on) override;
    void ShowNowButton(bool on) override;
    void EnableTransmit() override;
    std::string PcTime() override;
    // IRazeAnalysisView (Text and SetText are shared with the settings)
    double LimitValue(const std::string& field) override;
    void SetCaption(const std::string& button, const std::string& caption) override;
    void EnableControl(const std::string& name, bool on) override;
    void SetAnaTimer(bool on) override;
    std::string PcDateTime() override;
    int ReadClockSeconds() override;
    std::string AskCsvFile() override;
    bool WriteFile(const std::string& file, const std::string& bytes) override;
    bool AppendFile(const std::string& file, const std::string& bytes) override;

    // The key filter of an edit box that has one, or nullptr.
    // The save dialog for a CSV file; a name without suffix gets ".CSV". Empty when cancelled.
    static QString SaveCsvDialog();
    using KeyFilter = char (TMQMe_Form::*)(char Key);
    KeyFilter KeyFilterOf(QObject* watched) const;

    std::unique_ptr<Ui::TMQMe_Form> ui;
    RazeSession session_;
    RazeSettingsCore settings_{session_, *this};
    RazeAnalysisCore analysis_{session_, *this};
    bool transmitReady_ = false;
};

extern TMQMe_Form* RAZe_Form;
