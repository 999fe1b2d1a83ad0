// The read facility over HttpGet.
#include "NetworkReadFacility.h"

#include <QPointer>
#include <QUrl>

namespace memvela {

namespace {

bool ForcesUpdate(const QVariant& options)
{
    bool ok = false;
    const qlonglong value = options.toLongLong(&ok);
    // Anything that is not a number cannot ask for a cached copy, so it gets the default.
    return !ok || (value & kReadForceUpdate) != 0;
}

} // namespace

NetworkReadFacility::NetworkReadFacility(QObject* parent)
    : QObject(parent), m_proxies(ProxySettings::FromSystem())
{
}

NetworkReadFacility::~NetworkReadFacility()
{
    // Reads still running end silently.
    for (Read& read : m_reads) {
        read.get->disconnect(this);
        read.get->abort();
    }
}

NetworkReadFacility::ReadIt NetworkReadFacility::find(const HttpGet* get)
{
    for (auto it = m_reads.begin(); it != m_reads.end(); ++it) {
        if (it->get == get)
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

    auto* get = new HttpGet(target, m_limits, ForcesUpdate(options), this);
    get->setProxies(m_proxies);
    m_reads.push_back(Read{tag, url, get});
    connect(get, &HttpGet::redirected, this, [this, get] {
        const auto it = find(get);
        if (it != m_reads.end() && m_listener)
            m_listener->ReadProgress(it->tag, it->url, 0, it->bytesMax, ReadStatus::Redirecting);
    });
    connect(get, &HttpGet::progress, this,
            [this, get](qint64 received, qint64 total) { onProgress(get, received, total); });
    connect(get, &HttpGet::finished, this,
            [this, get](bool ok, const QByteArray& body) { onFinished(get, ok, body); });
    get->start();
    return true;
}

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

void NetworkReadFacility::discard(ReadIt it)
{
    // It may be the sender of the signal being handled right now.
    HttpGet* get = it->get;
    m_reads.erase(it);
    get->disconnect(this);
    get->abort();
    get->deleteLater();
}

void NetworkReadFacility::onProgress(HttpGet* get, qint64 received, qint64 total)
{
    const auto it = find(get);
    if (it == m_reads.end())
        return;
    it->bytesMax = total < 0 ? 0 : total; // an unknown total is reported as 0
    it->sawData = it->sawData || received > 0;
    if (m_listener && it->sawData)
        m_listener->ReadProgress(it->tag, it->url, received, it->bytesMax, ReadStatus::FirstData);
}

void NetworkReadFacility::onFinished(HttpGet* get, bool ok, const QByteArray& body)
{
    const auto it = find(get);
    if (it == m_reads.end())
        return;
    const QString tag = it->tag;
    const QString url = it->url;
    const qint64 bytesMax = ok ? body.size() : it->bytesMax;
    discard(it);

    if (!m_listener)
        return;
    QPointer<NetworkReadFacility> alive(this);
    const QString* outer = m_completingTag;
    m_completingTag = &tag;
    m_listener->ReadComplete(tag, url, bytesMax, ok ? ReadStatus::Finished : ReadStatus::Failed,
                             ok ? body : QByteArray());
    if (alive)
        m_completingTag = outer;
}

} // namespace memvela
