#include "net/HttpGet.h"

#include <QEventLoop>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

namespace {
// What the reply may hold at once before it stops reading the socket; the body goes on to the
// sink in pieces of at most this size.
constexpr qint64 kPiece = 256 * 1024;
} // namespace

THttpGet::THttpGet() { manager_.setProxy(QNetworkProxy::NoProxy); }

bool THttpGet::Get(const QString& url, QIODevice& sink, qint64 maxBytes, int deadlineMs)
{
    responseCode_ = -1;
    if (reply_ != nullptr)
        return false; // one transfer at a time

    QNetworkRequest request{QUrl(url)};
    request.setRawHeader("Accept", "text/html, */*");
    request.setRawHeader("User-Agent", "Veltrum update check");
    // Uncompressed, so that the progress counts the bytes the answer announced.
    request.setRawHeader("Accept-Encoding", "identity");
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(5);
    request.setTransferTimeout(TransferTimeoutMs);

    QNetworkReply* reply = manager_.get(request);
    reply->setReadBufferSize(kPiece);
    reply_ = reply;
    qint64 received = 0;
    bool refused = false; // too large, too slow, or the sink failed
    bool begun = false;
    QEventLoop loop;
    auto refuse = [&] {
        refused = true;
        reply->abort();
    };
    // The announced size is judged from the headers, before any of the body is read.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &loop, [&] {
        const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
        if (announced.isValid() && announced.toLongLong() > maxBytes)
            refuse();
    });
    auto drain = [&] {
        char piece[16 * 1024];
        while (!refused && reply->bytesAvailable() > 0) {
            const qint64 n = reply->read(piece, sizeof piece);
            if (n <= 0)
                break;
            if (received + n > maxBytes || sink.write(piece, n) != n) {
                refuse();
                break;
            }
            received += n;
        }
    };
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, drain);
    QObject::connect(reply, &QNetworkReply::downloadProgress, &loop, [&](qint64 count, qint64 total) {
        if (!begun) {
            begun = true;
            if (OnWorkBegin)
                OnWorkBegin(total > 0 ? total : 0);
        }
        if (OnWork)
            OnWork(count);
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // A transfer that trickles never falls silent long enough for the transfer timeout.
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, refuse);
    deadline.start(deadlineMs);
    if (!reply->isFinished())
        loop.exec();
    deadline.stop();
    drain();

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    responseCode_ = status.isValid() ? status.toInt() : -1;
    const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
    const bool complete = !announced.isValid() || announced.toLongLong() == received;
    const bool ok = reply->error() == QNetworkReply::NoError && !refused && complete && responseCode_ >= 200 &&
                    responseCode_ <= 299;
    reply_ = nullptr;
    reply->deleteLater();
    return ok;
}

void THttpGet::Disconnect()
{
    if (reply_ != nullptr)
        reply_->abort();
}
