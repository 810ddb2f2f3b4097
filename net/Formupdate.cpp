#include "net/Formupdate.h"

#include <QApplication>
#include <QShowEvent>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "net/UpdateCheck.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/Text.h"
#include "platform/sys/Opener.h"
#include "platform/sys/Paths.h"

TUpdateForm* UpdateForm = nullptr;

namespace {
// GETs `url` into the file `path` (created or emptied first); false for an empty path or any
// failure, the file then holds an unusable part.
bool GetIntoFile(THttpGet& http, const QString& url, const QString& path, const TUpdateForm::TransferLimits& limits)
{
    if (path.isEmpty())
        return false;
    // Unbuffered, so that a full disk fails the write that meets it.
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered) &&
           http.Get(url, file, limits.maxBytes, limits.deadlineMs);
}

// Moves a whole download to where it is stored: a rename within one file system, else a copy
// that appears under its name only when complete. True when `from` has gone to `to`; false for
// an empty path or any failure, and `to` is then as it was.
bool MoveInto(const QString& from, const QString& to)
{
    if (to.isEmpty())
        return false;
    std::error_code ec;
    std::filesystem::rename(QFile::encodeName(from).toStdString(), QFile::encodeName(to).toStdString(), ec);
    if (!ec)
        return true;
    if (ec != std::errc::cross_device_link)
        return false;
    QFile in(from);
    QSaveFile out(to);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly))
        return false;
    char piece[64 * 1024];
    qint64 n = 0;
    while ((n = in.read(piece, sizeof piece)) > 0)
        if (out.write(piece, n) != n)
            return false;
    if (n != 0 || !out.commit())
        return false;
    in.remove();
    return true;
}
} // namespace

TUpdateForm::TUpdateForm(QWidget* parent) : TForm(QStringLiteral("Update"), parent)
{
    setFixedSize(420, 330);
    VersInfo1 = std::make_unique<TVersInfo>(nullptr);

    // A control of the layout at its place.
    auto place = [](auto* w, int x, int y, int width, int height) {
        w->setGeometry(x, y, width, height);
        return w;
    };
    gbVers = place(new QGroupBox(QStringLiteral("Version "), this), 8, 4, 404, 84);
    Label1 = place(new QLabel(gbVers), 10, 38, 130, 16);
    Label2 = place(new QLabel(gbVers), 10, 58, 130, 16);
    lbName = place(new QLabel(gbVers), 10, 16, 380, 18);
    QFont bold = lbName->font();
    bold.setBold(true);
    lbName->setFont(bold);
    QPalette blue = lbName->palette();
    blue.setColor(QPalette::WindowText, QColor(0, 0, 255));
    lbName->setPalette(blue);
    lbCur = place(new QLabel(gbVers), 145, 38, 120, 16);
    lbDate = place(new QLabel(gbVers), 270, 38, 125, 16);
    lbNew = place(new QLabel(gbVers), 145, 58, 120, 16);
    lbNewDate = place(new QLabel(gbVers), 270, 58, 125, 16);

    gbProc = place(new QGroupBox(this), 8, 92, 404, 196);
    Memo1 = place(new QPlainTextEdit(gbProc), 8, 18, 388, 146);
    Memo1->setReadOnly(true);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    ProgressBar1 = place(new QProgressBar(gbProc), 8, 170, 388, 18);
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);

    btUpdate = place(new QPushButton(this), 8, 296, 130, 26);
    btCancel = place(new QPushButton(this), 146, 296, 130, 26);
    btCancel->hide();
    btClose = place(new QPushButton(this), 284, 296, 128, 26);

    ConnectGuarded(btUpdate, &QPushButton::clicked, this, [this] { btUpdateClick(); });
    ConnectGuarded(btCancel, &QPushButton::clicked, this, [this] { btCancelClick(); });
    ConnectGuarded(btClose, &QPushButton::clicked, this, [this] { btCloseClick(); });
    IdHTTP1.OnWorkBegin = [this](qint64 total) { IdHTTP1WorkBegin(total); };
    IdHTTP1.OnWork = [this](qint64 count) { IdHTTP1Work(count); };
}

TUpdateForm::~TUpdateForm() = default;

QString TUpdateForm::Say(int pair) const
{
    return QString::fromUtf8(UpdateCheck::UpdateTexts[pair][Language == 0 ? 0 : 1]);
}

void TUpdateForm::Log(const QString& line) { Memo1->appendPlainText(line); }

bool TUpdateForm::ShowUpdate(int language, const QString& versionFileUrl, int top, int left, bool offerInstall,
                             bool saveToTemp)
{
    move(left, top);
    OfferInstall = offerInstall;
    SaveToTemp = saveToTemp;
    Language = language;
    VersionFileUrl = versionFileUrl;
    return exec() == mrOk;
}

void TUpdateForm::showEvent(QShowEvent* e)
{
    TForm::showEvent(e);
    if (e->spontaneous())
        return;
    Guarded([this] { FormShow(); });
    // The check runs once per showing, as soon as the window is up; activation events come
    // again later (after the save dialog, say), so they are not the trigger.
    activatePending_ = true;
    QTimer::singleShot(0, this, [this] {
        if (!activatePending_ || !isVisible())
            return;
        activatePending_ = false;
        Guarded([this] { FormActivate(); });
    });
}

void TUpdateForm::FormShow()
{
    UpdateFlags = 0;
    if (Language != 0)
        Language = 1;
    closeAfterTransfer_ = false;
    gbProc->setTitle(Say(0));
    Label1->setText(Say(1));
    Label2->setText(Say(2));
    btClose->setText(Say(3));
    btClose->setToolTip(Say(4));
    btCancel->setText(Say(5));
    btCancel->setToolTip(Say(6));
    btUpdate->setEnabled(false);
    btUpdate->setText(QStringLiteral("Download Update"));
    btUpdate->setToolTip(Say(7));
    lbName->setText(Text::FromCp1252(VersInfo1->InternalName()));
    lbCur->setText(Text::FromCp1252(VersInfo1->FileVersion()));
    lbDate->setText(Text::FromCp1252(VersInfo1->ProductVersion()));
    lbNew->clear();
    lbNewDate->clear();
    Memo1->clear();
    ProgressBar1->setValue(0);
}

void TUpdateForm::FormActivate()
{
    busy_ = true;
    const std::string folder = Paths::PrivateTempFolder();
    const QString tempFile = folder.empty() ? QString() : QString::fromStdString(folder) + "/cur_ver.tmp";

    Log(Say(8));
    const int installed = UpdateCheck::ParseVersionNumber(VersInfo1->FileVersion());
    Log(Say(9));
    Log(Say(10));
    btCancel->show();
    QApplication::processEvents();

    const bool ok =
        (UpdateFlags & ufCancelled) == 0 && GetIntoFile(IdHTTP1, VersionFileUrl, tempFile, VersionFileLimits);
    if (ok) {
        Log(Say(11));
        const UpdateCheck::VersionFileEntry entry =
            UpdateCheck::ReadVersionFile(tempFile.toStdString(), VersInfo1->InternalName());
        lbNew->setText(Text::FromCp1252(entry.currentVersion));
        const int newest = UpdateCheck::ParseVersionNumber(entry.currentVersion);
        if (newest < 0) {
            Log(Say(13));
        } else {
            lbNewDate->setText(Text::FromCp1252(entry.versionDate));
            if (newest > installed) {
                DownloadUrl = Text::FromCp1252(entry.downloadUrl);
                NewFileName = Text::FromCp1252(entry.fileName);
                Log(Say(12));
                btUpdate->setEnabled(true);
            } else if (newest == installed) {
                Log(Say(14));
            } else {
                Log(Say(15));
            }
        }
    } else if (UpdateFlags & ufCancelled) {
        Log(Say(18));
        ProgressBar1->setValue(0);
    } else {
        Log(Say(16) + QStringLiteral("\nError: ") + QString::number(IdHTTP1.ResponseCode()));
    }
    IdHTTP1.Disconnect();
    if (!tempFile.isEmpty())
        QFile::remove(tempFile);
    btCancel->hide();
    EndAfterTransfer();
}

void TUpdateForm::btUpdateClick()
{
    if (UpdateFlags & ufReady) {
        // The program ends for the installation only when the download could be opened.
        if (Opener::ShellOpen(SavedFilePath)) {
            done(mrOk);
        } else {
            Log(SavedFilePath + (Language == 0 ? QStringLiteral(" konnte nicht geöffnet werden!")
                                               : QStringLiteral(" could not be opened!")));
        }
        return;
    }
    busy_ = true;
    btUpdate->setEnabled(false);
    btClose->setEnabled(false);
    const QString fileName = Text::FromCp1252(UpdateCheck::SafeFileName(Text::ToCp1252(NewFileName)));
    btCancel->show();
    Log(Say(17));
    QApplication::processEvents();

    // The body goes to a part file in the private folder as it arrives. It is stored only when
    // it came whole; in every other case it goes.
    const std::string folder = Paths::PrivateTempFolder();
    const QString partFile = folder.empty() ? QString()
                                            : QStringLiteral("%1/download-%2.part")
                                                  .arg(QString::fromStdString(folder))
                                                  .arg(QApplication::applicationPid());
    const bool got =
        (UpdateFlags & ufCancelled) == 0 && GetIntoFile(IdHTTP1, DownloadUrl, partFile, DownloadLimits);
    bool moved = false;
    btCancel->hide();
    if (UpdateFlags & ufCancelled) {
        Log(Say(18));
        ProgressBar1->setValue(0);
    } else if (!got) {
        Log(Say(25) + QStringLiteral("\nError: ") + QString::number(IdHTTP1.ResponseCode()));
    } else {
        UpdateFlags |= ufDownloaded;
        if (SaveToTemp) {
            SavedFilePath = folder.empty() ? QString() : QString::fromStdString(folder) + "/" + fileName;
        } else {
            const QString chosen = Dialogs::SaveFileDialog(QString(), QString(), QString(), fileName);
            if (!chosen.isEmpty()) {
                SavedFilePath = chosen;
            } else {
                UpdateFlags &= ~ufDownloaded;
                Log(Say(19));
            }
        }
        if (UpdateFlags & ufDownloaded) {
            Log(SavedFilePath);
            moved = MoveInto(partFile, SavedFilePath);
            if (moved && QFileInfo::exists(SavedFilePath)) {
                Log(Say(20));
                if (OfferInstall) {
                    Log(Say(22));
                    btUpdate->setText(Say(23));
                    btUpdate->setEnabled(true);
                    UpdateFlags |= ufReady;
                } else {
                    Log(Say(24));
                }
            } else {
                Log(Say(21));
            }
        }
    }
    if (!moved && !partFile.isEmpty())
        QFile::remove(partFile);
    IdHTTP1.Disconnect();
    btClose->setEnabled(true);
    EndAfterTransfer();
}

void TUpdateForm::btCancelClick()
{
    UpdateFlags = ufCancelled;
    btCancel->hide();
    IdHTTP1.Disconnect();
}

void TUpdateForm::btCloseClick() { done(mrCancel); }

void TUpdateForm::reject() { done(mrCancel); }

void TUpdateForm::done(int r)
{
    if (busy_) {
        // Closing while a transfer runs cancels it; the window closes when the transfer has
        // ended, so no transfer runs on behind a hidden window.
        closeAfterTransfer_ = true;
        closeResult_ = r;
        btCancelClick();
        return;
    }
    TForm::done(r);
}

void TUpdateForm::EndAfterTransfer()
{
    busy_ = false;
    if (closeAfterTransfer_) {
        closeAfterTransfer_ = false;
        TForm::done(closeResult_);
    }
}

void TUpdateForm::IdHTTP1WorkBegin(qint64 total)
{
    ProgressBar1->setMinimum(0);
    // A bar's range is an int, and a range of 0 would turn the bar into a busy indicator: an
    // answer of unknown or no size counts as one unit.
    ProgressBar1->setMaximum(static_cast<int>(std::clamp<qint64>(total, 1, INT32_MAX)));
    ProgressBar1->setValue(0);
}

void TUpdateForm::IdHTTP1Work(qint64 count)
{
    ProgressBar1->setValue(static_cast<int>(std::min<qint64>(count, ProgressBar1->maximum())));
}
