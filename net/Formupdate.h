#pragma once
// The update window: compares the program's version with the newest one named in a version
// file on the update server and, on request, downloads the new version, stores it and opens it
// with the desktop's handler.
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QString>

#include <memory>

#include "components/VersInfo.h"
#include "net/HttpGet.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/Form.h"

class TUpdateForm : public TForm {
public:
    explicit TUpdateForm(QWidget* parent = nullptr);
    ~TUpdateForm() override;

    // Shows the window modally; true when the download has been opened for installation, so
    // that the caller saves its settings and ends the program.
    bool ShowUpdate(int language, const QString& versionFileUrl, int top, int left, bool offerInstall,
                    bool saveToTemp);

    void FormShow();
    void FormActivate();
    void btUpdateClick();
    void btCancelClick();
    void btCloseClick();
    void IdHTTP1WorkBegin(qint64 total);
    void IdHTTP1Work(qint64 count);

    // Bits of UpdateFlags.
    static constexpr int ufCancelled = 1;
    static constexpr int ufDownloaded = 2;
    static constexpr int ufReady = 4;

    QString NewFileName;
    QString DownloadUrl;
    QString SavedFilePath;
    int UpdateFlags = 0;
    int Language = 0;
    bool OfferInstall = true;
    bool SaveToTemp = false;
    QString VersionFileUrl;

    // What each transfer may bring: its size, and its time from request to end (a transfer that
    // falls silent ends sooner, after IdHTTP1.TransferTimeoutMs).
    struct TransferLimits {
        qint64 maxBytes;
        int deadlineMs;
    };
    TransferLimits VersionFileLimits{qint64(1) << 20, 2 * 60 * 1000};
    // An installer of a few dozen MB still arrives over a slow line of 50 kB/s.
    TransferLimits DownloadLimits{qint64(512) << 20, 60 * 60 * 1000};

    // True while the check or a download is running.
    bool Busy() const { return busy_; }

    QGroupBox* gbVers;
    QLabel* Label1;
    QLabel* Label2;
    QLabel* lbName;
    QLabel* lbCur;
    QLabel* lbDate;
    QLabel* lbNew;
    QLabel* lbNewDate;
    QGroupBox* gbProc;
    QPlainTextEdit* Memo1;
    QProgressBar* ProgressBar1;
    QPushButton* btClose;
    QPushButton* btUpdate;
    QPushButton* btCancel;
    THttpGet IdHTTP1;
    std::unique_ptr<TVersInfo> VersInfo1;

protected:
    void showEvent(QShowEvent* e) override;
    void reject() override;

public:
    // Ends the showing; during a transfer the transfer is cancelled first.
    void done(int r) override;


private:
    QString Say(int pair) const;
    void Log(const QString& line);
    void EndAfterTransfer();

    bool activatePending_ = false;
    bool busy_ = false;
    bool closeAfterTransfer_ = false;
    int closeResult_ = mrCancel;
};

extern TUpdateForm* UpdateForm;
