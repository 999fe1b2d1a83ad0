// CalDavClient: WebDAV requests and the multistatus answers they bring, read with QXmlStreamReader.
#include "caldav/CalDavClient.h"

#include "net/ProxySettings.h"

#include <QEventLoop>
#include <QHostAddress>
#include <QThread>
#include <QTimer>
#include <QXmlStreamReader>

namespace memvela {

namespace {

const QString kDav = QStringLiteral("DAV:");
const QString kCalDav = QStringLiteral("urn:ietf:params:xml:ns:caldav");

// One property of a multistatus answer: its text, the hrefs inside it, the names of its child elements
// and the comp names of a supported-calendar-component-set.
struct Property {
    // Only character data lying directly in the property element, not in its children.
    QString text;
    QStringList hrefs;
    // Local names of direct children only (depth 1), such as "calendar" inside resourcetype.
    QStringList children;
    // Upper-cased name attributes of comp elements at any depth, so "vevent" and "VEVENT" compare
    // alike.
    QStringList comps;
};

struct Response {
    QString href;
    std::map<QString, Property> props; // by local name, from the propstats that say 200
};

// A flat state machine over local names, so namespace prefixes never matter. Inside a prop, each
// child element becomes the current property and depthInProperty tracks nesting below it. A
// propstat's properties gather in pending and join the response only if its status text holds "
// 200": "HTTP/1.1 200 OK" does, "HTTP/1.1 404 Not Found" does not. Any XML error yields an empty
// list rather than partial responses.
std::vector<Response> parseMultistatus(const QByteArray& body)
{
    std::vector<Response> responses;
    QXmlStreamReader xml(body);
    Response current;
    std::map<QString, Property> pending; // this propstat's, kept if its status is 200
    QString property;                    // the property element being read, by local name
    int depthInProperty = 0;
    bool inHref = false, inStatus = false, inProp = false;
    QString status;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            const QStringView name = xml.name();
            if (!property.isEmpty()) {
                ++depthInProperty;
                Property& p = pending[property];
                // readElementText consumes through the href's end element, so no end event arrives
                // for it; the depth is taken back here instead.
                if (name == u"href")
                    p.hrefs << xml.readElementText().trimmed(), --depthInProperty;
                else if (name == u"comp")
                    p.comps << xml.attributes().value(QLatin1String("name")).toString().toUpper();
                else if (depthInProperty == 1)
                    p.children << name.toString();
                // Elements inside a property never touch response or propstat state, so an href
                // inside current-user-principal is not taken for the response's href.
                continue;
            }
            if (inProp) {
                property = name.toString();
                depthInProperty = 0;
                // Creates the entry at once, so an empty element such as <d:displayname/> still
                // shows up as a property with empty text.
                pending[property];
            } else if (name == u"response") {
                current = Response();
            } else if (name == u"href") {
                inHref = true;
            } else if (name == u"propstat") {
                // Each propstat starts with its own properties and status, so a 404 block cannot
                // leak into a 200 block.
                pending.clear();
                status.clear();
            } else if (name == u"prop") {
                inProp = true;
            } else if (name == u"status") {
                inStatus = true;
            }
        } else if (xml.isCharacters()) {
            // Text at depth 0 is the property's value; whitespace between its child elements
            // (depth above 0) is dropped.
            if (!property.isEmpty() && depthInProperty == 0)
                pending[property].text += xml.text();
            else if (inHref)
                current.href += xml.text().trimmed();
            else if (inStatus)
                status += xml.text();
        } else if (xml.isEndElement()) {
            const QStringView name = xml.name();
            if (!property.isEmpty()) {
                // At depth 0 this end tag closes the property itself; deeper end tags only climb
                // back one level.
                if (depthInProperty == 0)
                    property.clear();
                else
                    --depthInProperty;
                continue;
            }
            // std::map::merge moves only keys not yet present, so when two 200 propstats name the
            // same property the first one's value stays.
            if (name == u"prop")
                inProp = false;
            else if (name == u"href")
                inHref = false;
            else if (name == u"status")
                inStatus = false;
            else if (name == u"propstat" && status.contains(QLatin1String(" 200")))
                current.props.merge(pending);
            else if (name == u"response")
                responses.push_back(std::move(current));
        }
    }
    // A body that fails to parse counts as no responses at all.
    if (xml.hasError())
        return {};
    return responses;
}

QString decodedPath(const QUrl& base, const QString& href)
{
    return base.resolved(QUrl(href)).path(QUrl::FullyDecoded);
}

// An ETag as it may go back in a header line: the server's text without control characters, which
// would otherwise end the line and start another.
QByteArray headerSafe(const QByteArray& tag)
{
    // Keeps bytes from 0x20 up except 0x7f: a tag "\"x\"\r\nX: y" becomes "\"x\"X: y", one line.
    QByteArray safe;
    for (const char c : tag) {
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f)
            safe += c;
    }
    return safe;
}

QUrl withTrailingSlash(QUrl url)
{
    // Without the slash, resolving a relative segment against /dav/home would replace "home"
    // rather than go inside it.
    if (!url.path().endsWith(u'/'))
        url.setPath(url.path() + u'/');
    return url;
}

} // namespace

CalDavClient::CalDavClient(CalDavAccount account, HttpGet::Limits limits)
    : m_account(std::move(account)), m_limits(limits)
{
}

bool CalDavClient::IsLoopback(const QUrl& url)
{
    const QString host = url.host().toLower();
    if (host == QLatin1String("localhost"))
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

// An empty result means the address is usable. The checks run in order: valid URL with a host and
// an http or https scheme, no credentials in it, then plain http only to loopback or when
// allowPlainHttp is set; FindCalendars passes true, so only the first two apply there.
QString CalDavClient::AddressProblem(const QUrl& url, bool allowPlainHttp)
{
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("https") && scheme != QLatin1String("http")))
        return QStringLiteral("日历地址不对：应以 https:// 开头，后接服务器名");
    if (!url.userInfo().isEmpty())
        return QStringLiteral("日历地址里不要写用户名和密码，请填在下面的栏里");
    if (scheme == QLatin1String("http") && !IsLoopback(url) && !allowPlainHttp)
        return QStringLiteral("地址是不加密的 http：密码和日期会被途中的人看到，请改用 https");
    return {};
}

// Runs one request to completion on the calling thread by spinning a local event loop until the
// request finishes or the thread is asked to stop.
CalDavClient::Answer CalDavClient::Send(const QByteArray& method, const QUrl& url, const QByteArray& headers,
                                        const QByteArray& body)
{
    Answer answer;
    HttpGet get(url, m_limits, true);
    get.setProxies(ProxySettings::FromSystem());
    QByteArray all = headers;
    // Basic authentication is sent when either field is set: the Base64 of "user:password" in
    // UTF-8.
    if (!m_account.user.isEmpty() || !m_account.password.isEmpty())
        all += "Authorization: Basic " + (m_account.user + u':' + m_account.password).toUtf8().toBase64() +
               "\r\n";
    if (!body.isEmpty())
        all += method == "PUT" ? "Content-Type: text/calendar; charset=utf-8\r\n"
                               : "Content-Type: application/xml; charset=utf-8\r\n";
    get.setRequest(method, all, body);
    QEventLoop loop;
    // A worker asked to stop (the program is closing) ends its request instead of waiting for it.
    QTimer stopCheck;
    QObject::connect(&stopCheck, &QTimer::timeout, &loop, [&] {
        if (QThread::currentThread()->isInterruptionRequested()) {
            get.abort();
            answer.reason = QStringLiteral("stopped");
            loop.quit();
        }
    });
    // Polled every 100 ms, which bounds how long a stop request waits.
    stopCheck.start(100);
    QObject::connect(&get, &HttpGet::finished, &loop,
                     [&](bool ok, const QByteArray& bytes, const QString& reason) {
                         // A request that did not succeed leaves status 0, which failed() reads as
                         // an unreachable server.
                         answer.status = ok ? get.status() : 0;
                         answer.body = bytes;
                         answer.etag = get.header("etag");
                         answer.location = get.header("location");
                         answer.reason = reason;
                         loop.quit();
                     });
    get.start();
    loop.exec();
    return answer;
}

// Sets the fault from an answer that is not what was asked for; true when there is one.
bool CalDavClient::failed(const Answer& a, const QString& what)
{
    // Any 2xx is success. For status 0 the reason text picks the message; the first matching
    // phrase wins, and any reason holding "TLS" sets Fault::Tls instead.
    if (a.status >= 200 && a.status <= 299)
        return false;
    if (a.status == 0) {
        const bool tls = a.reason.contains(QLatin1String("TLS"));
        m_fault = tls ? Fault::Tls : Fault::Unreachable;
        const QString why =
            a.reason.contains(QLatin1String("refused"), Qt::CaseInsensitive) ? QStringLiteral("连接被拒绝")
            : a.reason.contains(QLatin1String("not found"), Qt::CaseInsensitive)
                ? QStringLiteral("找不到这个服务器名")
            : a.reason.contains(QLatin1String("deadline"))     ? QStringLiteral("等待超时")
            : a.reason.contains(QLatin1String("closed early")) ? QStringLiteral("连接中途断开")
            : a.reason.contains(QLatin1String("too large"))    ? QStringLiteral("服务器的回答太大")
            : a.reason.contains(QLatin1String("redirect")) ? QStringLiteral("服务器把请求转到了别处")
                                                           : a.reason;
        m_error = tls ? QStringLiteral("服务器的证书不可信，没有连接")
                      : QStringLiteral("连不上服务器（%1）").arg(why);
    } else if (a.status == 401) {
        m_fault = Fault::Login;
        m_error = QStringLiteral("服务器拒绝了登录：用户名或密码不对");
    } else if (a.status == 403) {
        m_fault = Fault::Login;
        m_error = QStringLiteral("服务器不让这个用户使用这个地址（HTTP 403）");
    } else if (a.status == 412) {
        m_fault = Fault::Changed;
        m_error = QStringLiteral("日历上的事件刚被别处改过，稍后再同步");
    } else if (a.status == 404 || a.status == 405) {
        m_fault = Fault::NoCalendar;
        m_error = QStringLiteral("这个地址下没有日历（HTTP %1）").arg(a.status);
    } else {
        m_fault = Fault::Server;
        m_error = QStringLiteral("服务器出错：%1时 HTTP 状态 %2").arg(what).arg(a.status);
    }
    return true;
}

// Follows at most 5 redirects that carry a Location, updating url in place so callers resolve
// hrefs against the address that finally answered. A hop to a target with no host, or to plain
// http unless both old and new addresses are loopback, stops the walk and returns the 3xx answer.
CalDavClient::Answer CalDavClient::findAt(QUrl& url, const QByteArray& depth, const QByteArray& body)
{
    Answer a = Send("PROPFIND", url, "Depth: " + depth + "\r\n", body);
    for (int hops = 0; hops < 5 && a.status / 100 == 3 && !a.location.isEmpty(); ++hops) {
        const QUrl next = url.resolved(QUrl::fromEncoded(a.location));
        const bool secure = next.scheme().toLower() == QLatin1String("https");
        if (next.host().isEmpty() || (!secure && !(IsLoopback(next) && IsLoopback(url))))
            break; // the login goes nowhere it could be read on the way
        url = next;
        a = Send("PROPFIND", url, "Depth: " + depth + "\r\n", body);
    }
    return a;
}

// Tries the account address, then /.well-known/caldav on the same host. Network or login failures
// end the search at once; any other non-207 answer moves on to the next candidate. The first
// principal href found is resolved against the address that answered.
std::optional<QUrl> CalDavClient::principal()
{
    static const QByteArray ask =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><d:propfind xmlns:d=\"DAV:\"><d:prop>"
        "<d:current-user-principal/></d:prop></d:propfind>";
    for (QUrl at : {m_account.url, m_account.url.resolved(QUrl(QStringLiteral("/.well-known/caldav")))}) {
        const Answer a = findAt(at, "0", ask);
        if (a.status == 401 || a.status == 403 || a.status == 0) {
            failed(a, QStringLiteral("查找日历"));
            return std::nullopt;
        }
        if (a.status != 207)
            continue;
        for (const Response& r : parseMultistatus(a.body)) {
            const auto p = r.props.find(QStringLiteral("current-user-principal"));
            if (p != r.props.end() && !p->second.hrefs.isEmpty())
                return at.resolved(QUrl(p->second.hrefs.first()));
        }
    }
    m_fault = Fault::NoCalendar;
    m_error = QStringLiteral("这个地址下找不到日历服务");
    return std::nullopt;
}

std::optional<std::vector<CalDavCalendar>> CalDavClient::FindCalendars()
{
    // Each search starts without the last call's fault.
    m_fault = Fault::None;
    m_error.clear();
    if (const QString problem = AddressProblem(m_account.url, true); !problem.isEmpty()) {
        m_fault = Fault::Address;
        m_error = problem;
        return std::nullopt;
    }
    static const QByteArray what =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><d:propfind xmlns:d=\"DAV:\" "
        "xmlns:c=\"urn:ietf:params:xml:ns:caldav\"><d:prop><d:resourcetype/><d:displayname/>"
        "<c:supported-calendar-component-set/><c:calendar-home-set/></d:prop></d:propfind>";
    // Keeps responses whose resourcetype has a calendar child, dropping those whose component set
    // is listed without VEVENT; a missing or empty set is kept. With no display name the last path
    // segment names it: /dav/u/work/ gives "work".
    const auto calendarsIn = [](const QUrl& base, const std::vector<Response>& responses) {
        std::vector<CalDavCalendar> found;
        for (const Response& r : responses) {
            const auto type = r.props.find(QStringLiteral("resourcetype"));
            if (type == r.props.end() || !type->second.children.contains(QLatin1String("calendar")))
                continue;
            const auto comps = r.props.find(QStringLiteral("supported-calendar-component-set"));
            if (comps != r.props.end() && !comps->second.comps.isEmpty() &&
                !comps->second.comps.contains(QLatin1String("VEVENT")))
                continue;
            const auto name = r.props.find(QStringLiteral("displayname"));
            const QUrl url = withTrailingSlash(base.resolved(QUrl(r.href)));
            found.push_back({url, name != r.props.end() && !name->second.text.trimmed().isEmpty()
                                      ? name->second.text.trimmed()
                                      : url.path().section(u'/', -2, -2)});
        }
        return found;
    };

    // The address may be the calendar itself.
    QUrl at = m_account.url;
    // at follows any redirect, so a calendar found here is resolved against its final address.
    Answer a = findAt(at, "0", what);
    if (a.status == 0 || a.status == 401 || a.status == 403) {
        failed(a, QStringLiteral("查找日历"));
        return std::nullopt;
    }
    if (a.status == 207) {
        const auto responses = parseMultistatus(a.body);
        // The address itself is a calendar; otherwise any calendar-home-set it names is kept, the
        // last such response winning.
        if (auto own = calendarsIn(at, responses); !own.empty())
            return own;
        for (const Response& r : responses) {
            const auto home = r.props.find(QStringLiteral("calendar-home-set"));
            if (home != r.props.end() && !home->second.hrefs.isEmpty())
                m_home = withTrailingSlash(at.resolved(QUrl(home->second.hrefs.first())));
        }
    }
    // Only when no home is known yet does the principal lookup run; its PROPFIND uses Send
    // directly, so a redirect there is not followed.
    if (m_home.isEmpty()) {
        const auto who = principal();
        if (!who)
            return std::nullopt;
        a = Send("PROPFIND", *who, "Depth: 0\r\n", what);
        if (failed(a, QStringLiteral("查找日历")))
            return std::nullopt;
        for (const Response& r : parseMultistatus(a.body)) {
            const auto home = r.props.find(QStringLiteral("calendar-home-set"));
            if (home != r.props.end() && !home->second.hrefs.isEmpty())
                m_home = withTrailingSlash(who->resolved(QUrl(home->second.hrefs.first())));
        }
        if (m_home.isEmpty()) {
            m_fault = Fault::NoCalendar;
            m_error = QStringLiteral("服务器没有告诉日历放在哪里");
            return std::nullopt;
        }
    }
    // m_home stays in the client, and MakeCalendar resolves against it, so FindCalendars must
    // succeed first.
    a = Send("PROPFIND", m_home, "Depth: 1\r\n", what);
    if (failed(a, QStringLiteral("列出日历")))
        return std::nullopt;
    return calendarsIn(m_home, parseMultistatus(a.body));
}

std::optional<CalDavCalendar> CalDavClient::MakeCalendar(const QString& segment, const QString& name)
{
    const QUrl url = withTrailingSlash(m_home.resolved(QUrl(segment)));
    // The display name is HTML-escaped so an & or < in it keeps the XML well formed; the calendar
    // is created for VEVENT only.
    const QByteArray body = "<?xml version=\"1.0\" encoding=\"utf-8\"?><c:mkcalendar xmlns:d=\"DAV:\" "
                            "xmlns:c=\"urn:ietf:params:xml:ns:caldav\"><d:set><d:prop><d:displayname>" +
                            name.toHtmlEscaped().toUtf8() +
                            "</d:displayname><c:supported-calendar-component-set><c:comp name=\"VEVENT\"/>"
                            "</c:supported-calendar-component-set></d:prop></d:set></c:mkcalendar>";
    if (failed(Send("MKCALENDAR", url, {}, body), QStringLiteral("新建日历")))
        return std::nullopt;
    return CalDavCalendar{url, name};
}

// Maps each member's decoded path to its ETag, empty when the server gave none. A success other
// than 207 is treated as an error as well.
std::optional<std::map<QString, QByteArray>> CalDavClient::List(const QUrl& calendar)
{
    static const QByteArray ask = "<?xml version=\"1.0\" encoding=\"utf-8\"?><d:propfind xmlns:d=\"DAV:\">"
                                  "<d:prop><d:getetag/><d:resourcetype/></d:prop></d:propfind>";
    const Answer a = Send("PROPFIND", calendar, "Depth: 1\r\n", ask);
    if (failed(a, QStringLiteral("读日历")))
        return std::nullopt;
    if (a.status != 207) {
        m_fault = Fault::Server;
        m_error = QStringLiteral("服务器的回答不是日历内容（HTTP %1）").arg(a.status);
        return std::nullopt;
    }
    std::map<QString, QByteArray> items;
    const QString own = calendar.path(QUrl::FullyDecoded);
    for (const Response& r : parseMultistatus(a.body)) {
        const QString path = decodedPath(calendar, r.href);
        const auto type = r.props.find(QStringLiteral("resourcetype"));
        // A trailing-slash difference still matches the calendar's own path, and any resourcetype
        // with a child element marks a nested collection.
        if (path == own || path + u'/' == own || (type != r.props.end() && !type->second.children.isEmpty()))
            continue; // the calendar itself, or a collection inside it
        const auto etag = r.props.find(QStringLiteral("getetag"));
        items[path] = etag != r.props.end() ? etag->second.text.trimmed().toUtf8() : QByteArray();
    }
    return items;
}

std::optional<QByteArray> CalDavClient::Put(const QUrl& resource, const QByteArray& ics,
                                            const QByteArray& etag)
{
    // Without a tag the PUT creates the event only if nothing is there yet; with one it replaces
    // only that exact version, and a mismatch comes back as 412, Fault::Changed.
    const QByteArray condition =
        etag.isEmpty() ? "If-None-Match: *\r\n" : "If-Match: " + headerSafe(etag) + "\r\n";
    const Answer a = Send("PUT", resource, condition, ics);
    if (failed(a, QStringLiteral("写入事件")))
        return std::nullopt;
    return a.etag.startsWith("W/") ? QByteArray() : a.etag; // a weak tag names no exact content
}

bool CalDavClient::Delete(const QUrl& resource, const QByteArray& etag)
{
    // Because 404 is tested first, failed() is not called and no fault is set when the event is
    // already gone.
    const Answer a = Send("DELETE", resource,
                          etag.isEmpty() ? QByteArray() : "If-Match: " + headerSafe(etag) + "\r\n", {});
    // Already gone is what was wanted.
    return a.status == 404 || !failed(a, QStringLiteral("删除事件"));
}

} // namespace memvela
