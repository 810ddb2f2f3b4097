#include "net/HttpGet.h"

#include <QEventLoop>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

THttpGet::THttpGet() { manager_.setProxy(QNetworkProxy::NoProxy); }

bool THttpGet::Get(const QString& url, QByteArray& body, qint64 maxBytes)
{
    body.clear();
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
    reply_ = reply;
    bool tooLarge = false;
    bool begun = false;
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&] {
        if (body.size() + reply->bytesAvailable() > maxBytes) {
            tooLarge = true;
            reply->abort();
            return;
        }
        body += reply->readAll();
    });
    QObject::connect(reply, &QNetworkReply::downloadProgress, &loop, [&](qint64 received, qint64 total) {
        if (!begun) {
            begun = true;
            if (OnWorkBegin)
                OnWorkBegin(total > 0 ? total : 0);
        }
        if (OnWork)
            OnWork(received);
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!reply->isFinished())
        loop.exec();

    if (!tooLarge && reply->bytesAvailable() > 0) {
        if (body.size() + reply->bytesAvailable() > maxBytes)
            tooLarge = true;
        else
            body += reply->readAll();
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    responseCode_ = status.isValid() ? status.toInt() : -1;
    const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
    const bool complete = !announced.isValid() || announced.toLongLong() == body.size();
    const bool ok = reply->error() == QNetworkReply::NoError && !tooLarge && complete && responseCode_ >= 200 &&
                    responseCode_ <= 299;
    reply_ = nullptr;
    reply->deleteLater();
    if (!ok)
        body.clear();
    return ok;
}

void THttpGet::Disconnect()
{
    if (reply_ != nullptr)
        reply_->abort();
}
