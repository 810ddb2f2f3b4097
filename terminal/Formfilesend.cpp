/*
 * Sends a whole file byte by byte over the terminal port. Opening reads the file into
 * SendFileBuffer with its size and read count; sending walks the buffer and pumps the message loop
 * after each byte, so the window can be closed mid-send. Showing resets the loaded file and hiding
 * releases it; the port's check mode stays suspended while the CRC box is unticked, with
 * suspended_ keeping Suspend and Restore paired, and SendStop carries a stop request from
 * FormClose into a running loop.
 */
#include "terminal/Formfilesend.h"

#include <QFile>
#include <QShowEvent>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/gui/Application.h"
#include "platform/gui/Dialogs.h"
#include "tools/ToolPort.h"
#include "ui_Formfilesend.h"

TFileSendForm* FileSendForm = nullptr;

namespace {

// Closes the descriptor on every way out.
class FileHandle {
public:
    explicit FileHandle(int fd) : fd_(fd) {}
    ~FileHandle()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    // Copying is deleted so that exactly one object closes the descriptor.
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

// Reads the whole file; false when it cannot be opened, sought or read, or is too large.
bool ReadWholeFile(const QString& path, int64_t maxSize, std::vector<uint8_t>& content, int32_t& size, int32_t& count)
{
    FileHandle file(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC));
    if (file.fd() < 0)
        return false;
    off_t end = ::lseek(file.fd(), 0, SEEK_END);
    // The size is fixed from the end offset before any read; a file larger than maxSize or a
    // failed seek back to 0 fails without reading.
    if (end < 0 || end > maxSize || ::lseek(file.fd(), 0, SEEK_SET) != 0)
        return false;
    // The buffer gets one zero byte past the content, so a 10-byte file gives an 11-byte buffer;
    // the send loop stops at count, not at the buffer's size.
    content.assign(static_cast<size_t>(end) + 1, 0);
    size_t got = 0;
    while (got < static_cast<size_t>(end)) {
        ssize_t n = ::read(file.fd(), content.data() + got, static_cast<size_t>(end) - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        // End of file before the size taken above ends the read with a short count rather than a
        // failure, so count can be below size.
        if (n == 0)
            break;
        got += static_cast<size_t>(n);
    }
    size = static_cast<int32_t>(end);
    count = static_cast<int32_t>(got);
    return true;
}

} // namespace

TFileSendForm::TFileSendForm(QWidget* parent)
    : TForm(QStringLiteral("Datei senden"), parent), ui(std::make_unique<Ui::TFileSendForm>())
{
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    ui->setupUi(this);
    btOpen = ui->btOpen;
    btSend = ui->btSend;
    Label1 = ui->Label1;
    lbDatei = ui->lbDatei;
    lbGesendet = ui->lbGesendet;
    lbBytes = ui->lbBytes;
    cbCRC = ui->cbCRC;
    Label2 = ui->Label2;
    Label3 = ui->Label3;
    Bevel1 = ui->Bevel1;

    QObject::connect(btOpen, &QPushButton::clicked, this, [this] { Guarded([this] { btOpenClick(); }); });
    QObject::connect(btSend, &QPushButton::clicked, this, [this] { Guarded([this] { btSendClick(); }); });
    QObject::connect(cbCRC, &QCheckBox::clicked, this, [this] { Guarded([this] { cbCRCClick(); }); });
}

TFileSendForm::~TFileSendForm() = default;

void TFileSendForm::Suspend()
{
    // The flag makes repeated calls harmless: the port's check mode is suspended once and restored
    // once.
    if (suspended_)
        return;
    if (TerminalPort)
        TerminalPort->SuspendCheckMode();
    suspended_ = true;
}

void TFileSendForm::Restore()
{
    if (!suspended_)
        return;
    suspended_ = false;
    if (TerminalPort)
        TerminalPort->RestoreCheckMode();
}

void TFileSendForm::Unload()
{
    SendFileBuffer.clear();
    SendFileBuffer.shrink_to_fit();
    SendFileSize = 0;
    SendFileCount = 0;
}

void TFileSendForm::FormShow()
{
    closed_ = false;
    Unload();
    SendStop = 0;
    lbDatei->setText(QString());
    lbBytes->setText(QString());
    lbGesendet->setVisible(false);
    btSend->setEnabled(false);
    cbCRC->setChecked(false);
    // Suspended on every show because the CRC box has just been unticked.
    Suspend();
}

void TFileSendForm::btOpenClick()
{
    btSend->setEnabled(false);
    QString path = Dialogs::OpenFileDialog(QString(), QString());
    if (!path.isEmpty()) {
        if (SendFileSize != 0) {
            Unload();
            lbGesendet->setVisible(false);
            lbBytes->setText(QString());
        }
        lbDatei->setText(path);
        if (!ReadWholeFile(path, MaxFileSize, SendFileBuffer, SendFileSize, SendFileCount)) {
            // Nothing stays loaded after a failure, so nothing can be sent from it.
            Unload();
            lbDatei->setText(QString());
            Dialogs::MessageBox(QStringLiteral("Eine der folgenden Dateioperationen kann nicht durchgeführt werden: "
                                               "Open, Seek, Read, Close."),
                                QStringLiteral("Dateifehler"), MB_OKCANCEL);
        }
    }
    // Send is enabled only when a non-empty file is loaded; an empty file reads without error but
    // leaves SendFileSize 0.
    btSend->setEnabled(SendFileSize != 0);
}

void TFileSendForm::btSendClick()
{
    btSend->setEnabled(false);
    btOpen->setEnabled(false);
    cbCRC->setEnabled(false);
    lbGesendet->setVisible(true);

    // The buttons come back however the loop ends, also when the link raises.
    struct Reenable {
        TFileSendForm* f;
        ~Reenable()
        {
            f->btOpen->setEnabled(true);
            f->btSend->setEnabled(f->SendFileSize != 0);
            f->cbCRC->setEnabled(true);
        }
    } reenable{this};

    // A close frees the buffer while this loop waits in the message loop; the stop request and
    // the count are read again before every byte, so the loop never touches a freed buffer.
    for (int32_t i = 0;; ++i) {
        if (SendStop != 0 || Application::Terminated()) {
            SendStop = 2;
            break;
        }
        // Both bounds are checked because Unload empties the buffer and zeroes the count during a
        // send, and a short read leaves count below size.
        if (i >= SendFileCount || static_cast<size_t>(i) >= SendFileBuffer.size())
            break;
        if (TerminalPort)
            TerminalPort->SendTypedByte(SendFileBuffer[static_cast<size_t>(i)]);
        lbBytes->setText(QString::number(i + 1));
        // Events run here after each byte; this is where a close can run FormClose and Unload
        // under the loop.
        Application::ProcessMessages();
    }
}

void TFileSendForm::cbCRCClick()
{
    if (cbCRC->isChecked())
        Restore();
    else
        Suspend();
}

void TFileSendForm::FormClose()
{
    if (closed_)
        return;
    closed_ = true;
    if (SendFileSize != 0) {
        // A running send is below on this stack; it sees the request before its next byte.
        if (!btSend->isEnabled())
            SendStop = 1;
        Unload();
    }
    // Restored only if it was left suspended; a ticked box has already restored it.
    if (!cbCRC->isChecked())
        Restore();
}

void TFileSendForm::showEvent(QShowEvent* event)
{
    TForm::showEvent(event);
    // Spontaneous show and hide events come from the window system, for example minimizing and
    // restoring; only the ones the application causes reset or release the file.
    if (!event->spontaneous())
        Guarded([this] { FormShow(); });
}

void TFileSendForm::hideEvent(QHideEvent* event)
{
    TForm::hideEvent(event);
    if (!event->spontaneous())
        Guarded([this] { FormClose(); });
}
