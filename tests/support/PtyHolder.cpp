#include "tests/support/PtyHolder.h"

namespace {

const char* const kScript = R"(
import fcntl, os, sys, termios
fd = os.open(sys.argv[1], os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
if sys.argv[2] == "lock":
    fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
else:
    fcntl.ioctl(fd, termios.TIOCEXCL)
print("ready", flush=True)
sys.stdin.read()
)";

} // namespace

PtyHolder::PtyHolder(const std::string& path, const std::string& how)
{
    process_.setProcessChannelMode(QProcess::MergedChannels);
    process_.start(QStringLiteral("python3"),
                   {QStringLiteral("-c"), QString::fromUtf8(kScript), QString::fromStdString(path),
                    QString::fromStdString(how)});
    if (!process_.waitForStarted(10000)) {
        output_ = "python3 does not start: " + process_.errorString().toStdString();
        return;
    }
    while (output_.find("ready") == std::string::npos && process_.state() == QProcess::Running &&
           process_.waitForReadyRead(10000))
        output_ += process_.readAll().toStdString();
    ready_ = output_.find("ready") != std::string::npos;
}

PtyHolder::~PtyHolder() { Stop(); }

void PtyHolder::Stop()
{
    if (process_.state() == QProcess::NotRunning)
        return;
    process_.closeWriteChannel();
    if (!process_.waitForFinished(10000)) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}
