// The read facility over QNetworkAccessManager: HTTP(S) GET, redirects followed, no cached answers,
// a time-out and a cap on the body size, notifications only from the event loop.
#pragma once

#include "ReadFacility.h"

#include <QNetworkAccessManager>
#include <QObject>
#include <list>

class QNetworkReply;
class QTimer;

namespace memvela {

class NetworkReadFacility : public QObject, public ReadFacility {
    Q_OBJECT
public:
    static constexpr int kDefaultTimeoutMs = 30000;
    // Far above any release page; a larger body fails the read, so a broken server cannot exhaust memory.
    static constexpr qint64 kMaxBodyBytes = 4 * 1024 * 1024;

    explicit NetworkReadFacility(QObject* parent = nullptr);
    ~NetworkReadFacility() override;

    void SetListener(ReadListener* listener) override { m_listener = listener; }
    bool StartRead(const QString& url, const QString& tag, const QVariant& options) override;
    void CancelRead(const QString& tag) override;

    // The whole read, connection to last byte, must end within this time; applies to later reads.
    void setTimeout(int milliseconds) { m_timeoutMs = milliseconds; }
    void setMaxBodyBytes(qint64 bytes) { m_maxBodyBytes = bytes; }

private:
    struct Read {
        QString tag;
        QString url;
        QNetworkReply* reply = nullptr;
        QTimer* timer = nullptr;
        qint64 bytesMax = 0;
        bool failed = false; // set before an abort of our own, so the end reports status 0
        bool sawData = false;
    };
    using ReadIt = std::list<Read>::iterator;

    ReadIt find(QNetworkReply* reply);
    void onProgress(QNetworkReply* reply, qint64 received, qint64 total);
    void onFinished(QNetworkReply* reply);
    void failAndAbort(QNetworkReply* reply);
    void discard(ReadIt it);

    QNetworkAccessManager m_manager;
    ReadListener* m_listener = nullptr;
    std::list<Read> m_reads; // in start order
    int m_timeoutMs = kDefaultTimeoutMs;
    qint64 m_maxBodyBytes = kMaxBodyBytes;
    const QString* m_completingTag = nullptr;
};

} // namespace memvela
