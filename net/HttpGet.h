#pragma once
// A blocking HTTP GET for the update check: the caller waits while the Qt loop runs on, so the
// window repaints and its buttons work; Disconnect from such a button ends the transfer.
#include <QIODevice>
#include <QNetworkAccessManager>
#include <QString>

#include <functional>

class THttpGet {
public:
    THttpGet();

    // Progress: the announced size when the answer starts (0 when unknown), then the count so far.
    std::function<void(qint64 total)> OnWorkBegin;
    std::function<void(qint64 count)> OnWork;

    // Fetches `url` into `sink` piece by piece as the body arrives, so memory stays flat for
    // any size. Fails (false) when there is no answer, the answer is not 2xx, it announces or
    // brings more than `maxBytes`, it is shorter than announced, nothing arrives for
    // TransferTimeoutMs, it has not ended after `deadlineMs`, the sink refuses a write, or the
    // transfer was ended by Disconnect. After a failure the sink holds an unusable part.
    // Follows at most five redirects, never from https to http.
    bool Get(const QString& url, QIODevice& sink, qint64 maxBytes, int deadlineMs);

    // The HTTP status of the last answer, or -1 when there was none.
    int ResponseCode() const { return responseCode_; }

    // Ends a running transfer.
    void Disconnect();

    // Milliseconds without data after which a transfer is given up.
    int TransferTimeoutMs = 30000;

private:
    QNetworkAccessManager manager_;
    QNetworkReply* reply_ = nullptr;
    int responseCode_ = -1;
};
