// The read facility over HTTP(S): GET, redirects followed (never from https to http), no cached answers,
// through the proxy that the environment or the system names, one deadline for the whole read and caps
// on what the server may send, notifications only from the event loop.
#pragma once

#include "HttpGet.h"
#include "ReadFacility.h"

#include <QObject>
#include <list>

namespace memvela {

class NetworkReadFacility : public QObject, public ReadFacility {
    Q_OBJECT
public:
    static constexpr int kDefaultTimeoutMs = 30000;
    // Far above any release page; a larger body fails the read, so a broken server cannot exhaust memory.
    static constexpr qint64 kMaxBodyBytes = 4 * 1024 * 1024;
    static constexpr qint64 kMaxHeadBytes = 64 * 1024;

    explicit NetworkReadFacility(QObject* parent = nullptr);
    ~NetworkReadFacility() override;

    void SetListener(ReadListener* listener) override { m_listener = listener; }
    bool StartRead(const QString& url, const QString& tag, const QVariant& options) override;
    void CancelRead(const QString& tag) override;

    // The whole read, request to last byte, must end within this time; applies to later reads.
    void setTimeout(int milliseconds) { m_limits.deadlineMs = milliseconds; }
    void setMaxBodyBytes(qint64 bytes) { m_limits.maxBodyBytes = bytes; }
    // The proxies of later reads; the environment's and the system's by default.
    void setProxies(const ProxySettings& proxies) { m_proxies = proxies; }

private:
    struct Read {
        QString tag;
        QString url;
        HttpGet* get = nullptr;
        qint64 bytesMax = 0;
        bool sawData = false;
    };
    using ReadIt = std::list<Read>::iterator;

    ReadIt find(const HttpGet* get);
    void onProgress(HttpGet* get, qint64 received, qint64 total);
    void onFinished(HttpGet* get, bool ok, const QByteArray& body);
    void discard(ReadIt it);

    ReadListener* m_listener = nullptr;
    std::list<Read> m_reads; // in start order
    HttpGet::Limits m_limits{kDefaultTimeoutMs, kMaxBodyBytes, kMaxHeadBytes, 10};
    ProxySettings m_proxies;
    const QString* m_completingTag = nullptr;
};

} // namespace memvela
