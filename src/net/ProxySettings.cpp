// ProxySettings: the proxy variables read as curl and wget read them.
#include "ProxySettings.h"

#ifdef Q_OS_WIN
#include <QNetworkProxyFactory>
#endif

namespace memvela {

namespace {

// A proxy variable: "host:port" alone means http.
QUrl proxyUrl(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return {};
    return QUrl(trimmed.contains(QLatin1String("://")) ? trimmed : QLatin1String("http://") + trimmed);
}

QString firstSet(const QProcessEnvironment& env, std::initializer_list<const char*> names)
{
    for (const char* name : names) {
        const QString value = env.value(QLatin1String(name));
        if (!value.trimmed().isEmpty())
            return value;
    }
    return {};
}

bool bypassed(const QStringList& noProxy, const QUrl& target)
{
    const QString host = target.host().toLower();
    for (QString entry : noProxy) {
        entry = entry.trimmed().toLower();
        if (entry == QLatin1String("*"))
            return true;
        // "example.org:8080" names a port as well
        const qsizetype colon = entry.lastIndexOf(':');
        if (colon > 0 && !entry.contains(']') && entry.count(':') == 1) {
            bool ok = false;
            const int port = entry.mid(colon + 1).toInt(&ok);
            if (!ok || port != target.port(target.scheme() == QLatin1String("https") ? 443 : 80))
                continue;
            entry.truncate(colon);
        }
        if (entry.startsWith('[') && entry.endsWith(']'))
            entry = entry.mid(1, entry.size() - 2);
        while (entry.startsWith('.'))
            entry.remove(0, 1);
        if (entry.isEmpty())
            continue;
        // A domain covers its subdomains, on a label boundary only: "example.org" is not "badexample.org".
        if (host == entry || host.endsWith(QLatin1Char('.') + entry))
            return true;
    }
    return false;
}

} // namespace

ProxySettings ProxySettings::FromEnvironment(const QProcessEnvironment& env)
{
    ProxySettings settings;
    const QString all = firstSet(env, {"all_proxy", "ALL_PROXY"});
    // HTTP_PROXY in capitals is left alone: a CGI program gets it from a request header ("Proxy:").
    settings.http = proxyUrl(firstSet(env, {"http_proxy"}));
    if (settings.http.isEmpty())
        settings.http = proxyUrl(all);
    settings.https = proxyUrl(firstSet(env, {"https_proxy", "HTTPS_PROXY"}));
    if (settings.https.isEmpty())
        settings.https = proxyUrl(all);
    // A proxy elsewhere cannot reach this machine's own servers.
    settings.noProxy = QStringList{"localhost", "127.0.0.1", "::1"} +
                       firstSet(env, {"no_proxy", "NO_PROXY"}).split(',', Qt::SkipEmptyParts);
    return settings;
}

ProxySettings ProxySettings::FromSystem()
{
    ProxySettings settings = FromEnvironment(QProcessEnvironment::systemEnvironment());
#ifdef Q_OS_WIN
    settings.askSystem = settings.http.isEmpty() && settings.https.isEmpty();
#endif
    return settings;
}

QUrl ProxySettings::ProxyFor(const QUrl& target) const
{
    const QString scheme = target.scheme().toLower();
    const QUrl& proxy = scheme == QLatin1String("https")  ? https
                        : scheme == QLatin1String("http") ? http
                                                          : QUrl();
    if (!proxy.isEmpty())
        return bypassed(noProxy, target) ? QUrl() : proxy;
#ifdef Q_OS_WIN
    // The Internet settings: no login there, and their exceptions are applied by the query.
    if (askSystem) {
        for (const QNetworkProxy& p : QNetworkProxyFactory::systemProxyForQuery(QNetworkProxyQuery(target))) {
            if (p.type() == QNetworkProxy::HttpProxy)
                return QUrl(QStringLiteral("http://%1:%2").arg(p.hostName()).arg(p.port()));
        }
    }
#endif
    return {};
}

} // namespace memvela
