// The read facility over QNetworkAccessManager.
#include "NetworkReadFacility.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <limits>

namespace memvela {

namespace {

// A value that converts to a number is tested for the kReadForceUpdate bit, so a number without
// that bit lets the read use a cached answer. An empty QVariant fails the conversion, leaves ok
// false, and is forced.
bool ForcesUpdate(const QVariant& options)
{
    bool ok = false;
    const qlonglong value = options.toLongLong(&ok);
    // Anything that is not a number cannot ask for a cached copy, so it gets the default.
    return !ok || (value & kReadForceUpdate) != 0;
}

} // namespace

NetworkReadFacility::NetworkReadFacility(QObject* parent) : QObject(parent)
{
    // Redirects are followed, except a step from https down to http, which ends the read with an
    // error.
    m_manager.setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

NetworkReadFacility::~NetworkReadFacility()
{
    // Reads still running end silently; the manager deletes their replies.
    for (Read& read : m_reads) {
        // Disconnected before the abort, because abort emits finished at once and onFinished would
        // otherwise call a listener while the facility is being destroyed.
        read.reply->disconnect(this);
        read.reply->abort();
    }
}

NetworkReadFacility::ReadIt NetworkReadFacility::find(QNetworkReply* reply)
{
    for (auto it = m_reads.begin(); it != m_reads.end(); ++it) {
        if (it->reply == reply)
            return it;
    }
    return m_reads.end();
}

bool NetworkReadFacility::StartRead(const QString& url, const QString& tag, const QVariant& options)
{
    const QUrl target(url, QUrl::StrictMode);
    const QString scheme = target.scheme().toLower();
    if (!target.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        target.host().isEmpty())
        return false;

    QNetworkRequest request(target);
    // The answer is never stored in the cache, even when it was allowed to come from it.
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    if (ForcesUpdate(options)) {
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        // Proxies on the way keep caches of their own.
        request.setRawHeader("Cache-Control", "no-cache");
        request.setRawHeader("Pragma", "no-cache");
    }

    QNetworkReply* reply = m_manager.get(request);
    auto* timer = new QTimer(this);
    timer->setSingleShot(true);
    // Recorded before the connections are made; later erases of other reads leave this list
    // element where it is.
    m_reads.push_back(Read{tag, url, reply, timer});

    // The single-shot timer covers the whole read, so a slow trickle of bytes still fails at the
    // deadline.
    connect(timer, &QTimer::timeout, this, [this, reply] { failAndAbort(reply); });
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        // A declared Content-Length over the cap fails the read before any of the body arrives.
        if (length.isValid() && length.toLongLong() > m_maxBodyBytes)
            failAndAbort(reply);
    });
    connect(reply, &QNetworkReply::redirected, this, [this, reply] {
        const auto it = find(reply);
        if (it != m_reads.end() && m_listener)
            m_listener->ReadProgress(it->tag, it->url, 0, it->bytesMax, ReadStatus::Redirecting);
    });
    connect(reply, &QNetworkReply::downloadProgress, this,
            [this, reply](qint64 received, qint64 total) { onProgress(reply, received, total); });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { onFinished(reply); });
    timer->start(m_timeoutMs);
    return true;
}

// Only the first read with the tag, in start order, is discarded, even when several reads share
// it.
void NetworkReadFacility::CancelRead(const QString& tag)
{
    // The control cancels a read inside its own completion; with tags shared by several reads that
    // must not stop another read that is still running.
    if (m_completingTag && *m_completingTag == tag)
        return;
    for (auto it = m_reads.begin(); it != m_reads.end(); ++it) {
        if (it->tag == tag) {
            discard(it);
            return;
        }
    }
}

// The record is erased before the reply is touched, so any re-entry through find sees the read as
// gone.
void NetworkReadFacility::discard(ReadIt it)
{
    QNetworkReply* reply = it->reply;
    // Either may be the sender of the signal being handled right now.
    it->timer->stop();
    it->timer->disconnect(this);
    it->timer->deleteLater();
    m_reads.erase(it);
    reply->disconnect(this);
    if (!reply->isFinished())
        reply->abort();
    reply->deleteLater();
}

// If the reply had already finished, abort emits nothing; the read is still recorded, so
// onFinished is called directly.
void NetworkReadFacility::failAndAbort(QNetworkReply* reply)
{
    const auto it = find(reply);
    if (it == m_reads.end())
        return;
    it->failed = true;
    reply->abort(); // normally ends in onFinished at once
    if (find(reply) != m_reads.end())
        onFinished(reply);
}

void NetworkReadFacility::onProgress(QNetworkReply* reply, qint64 received, qint64 total)
{
    const auto it = find(reply);
    if (it == m_reads.end())
        return;
    // Either counter over the cap fails the read; the total is checked too, so a declared size
    // fails as soon as it is known.
    if (received > m_maxBodyBytes || total > m_maxBodyBytes) {
        failAndAbort(reply);
        return;
    }
    it->bytesMax = total < 0 ? 0 : total; // an unknown total is reported as 0
    // The flag stays set once any byte arrives. A report of (0, 500) before the first byte reaches
    // no listener.
    it->sawData = it->sawData || received > 0;
    if (m_listener && it->sawData)
        m_listener->ReadProgress(it->tag, it->url, received, it->bytesMax, ReadStatus::FirstData);
}

void NetworkReadFacility::onFinished(QNetworkReply* reply)
{
    const auto it = find(reply);
    if (it == m_reads.end())
        return;
    // Copied, because discard erases the record they live in.
    const QString tag = it->tag;
    const QString url = it->url;
    qint64 bytesMax = it->bytesMax;
    bool ok = !it->failed && reply->error() == QNetworkReply::NoError;
    const QVariant httpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // An HTTP status outside 200..299 fails the read even when the reply has no network error.
    if (httpStatus.isValid() && (httpStatus.toInt() < 200 || httpStatus.toInt() > 299))
        ok = false;
    QByteArray body;
    if (ok) {
        body = reply->readAll();
        if (body.size() > m_maxBodyBytes) {
            ok = false;
            body.clear();
        } else {
            // The real body size replaces the reported total. An unknown total reported as 0, with
            // a 1200-byte body, completes with 1200.
            bytesMax = body.size();
        }
    }
    // Discarded before the listener runs, so a CancelRead or StartRead from inside the callback
    // sees the list without this read.
    discard(it);

    if (!m_listener)
        return;
    QPointer<NetworkReadFacility> alive(this);
    const QString* outer = m_completingTag;
    // Points at the local copy for the length of the callback. The previous value is kept and
    // restored, so nested completions unwind correctly.
    m_completingTag = &tag;
    m_listener->ReadComplete(tag, url, bytesMax, ok ? ReadStatus::Finished : ReadStatus::Failed, body);
    // The listener may have destroyed the facility; then no member is touched.
    if (alive)
        m_completingTag = outer;
}

} // namespace memvela
