// ProxySettings: which HTTP proxy, if any, a read goes through. Taken from the environment as command-line
// tools read it (http_proxy, https_proxy, all_proxy, no_proxy), and on Windows from the system's
// Internet settings when the environment names none. A proxy is a URL; its user part is the proxy's
// login.
#pragma once

#include <QProcessEnvironment>
#include <QStringList>
#include <QUrl>

namespace memvela {

struct ProxySettings {
    QUrl http;              // for http:// addresses
    QUrl https;             // for https:// addresses
    QStringList noProxy;    // hosts and domains reached directly; "*" for all
    bool askSystem = false; // ask the platform per address when the lists above have no proxy

    static ProxySettings FromEnvironment(const QProcessEnvironment& env);
    // The environment of this process, then the system's settings where the platform has them.
    static ProxySettings FromSystem();

    // The proxy for target, or an empty URL to connect directly. Only http proxies are offered: any
    // other scheme (socks, for instance) is not one this client speaks, and connecting directly
    // instead would bypass what the user chose, so it comes back as given and the read fails.
    QUrl ProxyFor(const QUrl& target) const;
};

} // namespace memvela
