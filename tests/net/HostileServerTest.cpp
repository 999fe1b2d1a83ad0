// The release download against servers that misbehave on purpose. The server runs in a thread of its
// own with blocking sockets, so it pushes as fast as the client takes and no faster; it lives at most
// 20 seconds and accepts a bounded number of connections. Every read must end by its deadline, fail,
// keep memory bounded and leave the event loop free to run.
#include "net/HttpGet.h"
#include "net/NetworkReadFacility.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <functional>
#include <netinet/in.h>
#include <poll.h>
#include <string_view>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace memvela;

namespace {

// Listens on a loopback port chosen by the kernel and serves connections one at a time on its own
// thread: it reads the request head, passes the socket and request path to the Behaviour, then
// closes the socket. The counters and the stop flag are atomics because the test thread reads them
// while the server thread writes them.
class HostileServer {
public:
    // Sends what it likes on one connection; returns when done or when a send fails.
    using Behaviour = std::function<void(HostileServer& server, int fd, const std::string& path)>;

    // Once maxConnections connections have been accepted, run returns and later connections are
    // never accepted. The default of 40 leaves room for cases that reconnect, such as redirects.
    explicit HostileServer(Behaviour behaviour, int maxConnections = 40)
        : m_behaviour(std::move(behaviour)), m_maxConnections(maxConnections)
    {
        // addr is zeroed, so sin_port is 0 and bind takes a free port; getsockname then reads that
        // port back. If any step fails, the constructor returns with m_port still 0 and no thread
        // started.
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (::bind(m_listen, reinterpret_cast<sockaddr*>(&addr), len) != 0 || ::listen(m_listen, 8) != 0 ||
            ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
            return;
        m_port = ntohs(addr.sin_port);
        // The thread starts last, so run sees m_listen and m_port already set. m_born was set
        // during member initialisation, before the constructor body ran.
        m_thread = std::thread([this] { run(); });
    }
    // Setting m_stop first ends the loops in run, send and pause within their 10, 50 or 100 ms
    // wake-ups. join then completes before the listening socket is closed, so the thread never
    // polls a closed descriptor.
    ~HostileServer()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        ::close(m_listen);
    }

    QString url(const QString& path = "/release.html") const
    {
        return QString("http://127.0.0.1:%1%2").arg(m_port).arg(path);
    }
    // Counts bytes the kernel accepted, summed over all connections.
    qint64 bytesSent() const { return m_sent; }
    int connections() const { return m_connections; }

    // False once the peer is gone, the test ends or the server's time is up.
    bool send(int fd, const QByteArray& bytes)
    {
        // send may take only part of the buffer, so done advances by whatever was taken until the
        // whole buffer is gone.
        for (qsizetype done = 0; done < bytes.size();) {
            if (!alive())
                return false;
            // MSG_NOSIGNAL turns a vanished peer into an error return here instead of a SIGPIPE
            // that would end the test process.
            const ssize_t n = ::send(fd, bytes.data() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
            // EAGAIN comes back when the 100 ms SO_SNDTIMEO passes with the client taking nothing.
            // Looping back re-checks alive, so a stalled client cannot hold the thread past the 20
            // s lifetime.
            if (n < 0 && (errno == EAGAIN || errno == EINTR))
                continue;
            if (n <= 0)
                return false;
            done += n;
            m_sent += n;
        }
        return true;
    }
    // Sleeps in 10 ms steps, so a stop is noticed within about 10 ms. Its result tells a behaviour
    // whether to keep going.
    bool pause(int ms)
    {
        for (int waited = 0; waited < ms && alive(); waited += 10)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return alive();
    }

private:
    bool alive() const
    {
        // The 20 s lifetime counts from construction, not from any connection.
        return !m_stop && std::chrono::steady_clock::now() - m_born < std::chrono::seconds(20);
    }

    void run()
    {
        while (alive() && m_connections < m_maxConnections) {
            pollfd p{m_listen, POLLIN, 0};
            // The 50 ms poll timeout lets the loop re-check alive even when nobody connects.
            if (::poll(&p, 1, 50) <= 0)
                continue;
            const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                continue;
            // The count rises before the request is read, so a client that connects and sends
            // nothing still counts.
            ++m_connections;
            timeval timeout{0, 100 * 1000}; // blocking sends wake up to look at the clock
            ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
            ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
            std::string request;
            char buf[4096];
            // Reads only the request head: up to the blank line, 64 KiB, the peer closing, or a
            // hard error.
            while (alive() && request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
                const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
                if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR))
                    break;
                if (n > 0)
                    request.append(buf, size_t(n));
            }
            // For "GET /a HTTP/1.1", start is 4 and the next space is at 6, so path is "/a". With
            // no space at all, npos + 1 wraps to 0.
            const size_t start = request.find(' ') + 1;
            const std::string path = request.substr(start, request.find(' ', start) - start);
            // The behaviour is skipped if time ran out while the head was being read.
            if (alive())
                m_behaviour(*this, fd, path);
            ::close(fd);
        }
    }

    Behaviour m_behaviour;
    int m_maxConnections;
    int m_listen = -1;
    quint16 m_port = 0;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<qint64> m_sent{0};
    std::atomic<int> m_connections{0};
    const std::chrono::steady_clock::time_point m_born = std::chrono::steady_clock::now();
};

// Records only the completion callback; progress reports are ignored.
struct Outcome : ReadListener {
    bool ended = false;
    int status = -1;
    QByteArray body;
    void ReadProgress(const QString&, const QString&, qint64, qint64, int) override {}
    void ReadComplete(const QString&, const QString&, qint64, int s, const QByteArray& b) override
    {
        ended = true;
        status = s;
        body = b;
    }
};

// VmHWM is the process's peak resident memory in kB and never falls. A line "VmHWM:   12345 kB"
// yields 12345. Returns 0 if the file cannot be opened or has no such line.
qint64 peakResidentKiB()
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

QByteArray gzipOfZeros(qsizetype size)
{
    // qCompress gives a zlib stream behind a 4-byte length; its deflate data inside a gzip wrapper
    // unpacks to size zeros (the trailer's checksum is left zero: nothing here may unpack it anyway).
    const QByteArray zlib = qCompress(QByteArray(size, '\0'), 9);
    // Skips the 4-byte length and the 2-byte zlib header, then drops the 4-byte Adler-32 trailer:
    // 6 bytes off the front and 10 in all.
    const QByteArray deflate = zlib.mid(6, zlib.size() - 10);
    QByteArray gzip("\x1F\x8B\x08\x00\x00\x00\x00\x00\x02\xFF", 10);
    gzip += deflate;
    // This 4-byte field is the CRC-32, left zero.
    gzip += QByteArray(4, '\0');
    // The unpacked size is appended least-significant byte first. For 64 MiB (0x04000000) the
    // bytes are 00 00 00 04.
    const quint32 isize = quint32(size);
    for (int i = 0; i < 4; ++i)
        gzip += char((isize >> (8 * i)) & 0xFF);
    return gzip;
}

// Built once, before any read measures its memory.
const QByteArray& gzipBomb()
{
    // Built on first call and kept for the rest of the run. The 64 MiB of zeros compress to a
    // small buffer.
    static const QByteArray bomb = gzipOfZeros(64 * 1024 * 1024);
    return bomb;
}

// name becomes the gtest parameter name. reason must match, exactly, the string HttpGet passes to
// finished.
struct HostileCase {
    const char* name;
    const char* reason; // which limit ends the read
    HostileServer::Behaviour behaviour;
};

// 64 KiB, which is 10000 in hex; endlessChunks uses that as its chunk size.
const QByteArray kChunk(64 * 1024, 'x');

class HostileServerTest : public testing::TestWithParam<HostileCase> {};

TEST_P(HostileServerTest, EndsByTheDeadlineWithMemoryBoundedAndTheLoopRunning)
{
    // Only the cases about the deadline get a short one: a size limit must end the read however slowly a
    // loaded machine parses, and the deadline must not get there first.
    const int kDeadlineMs = std::string_view(GetParam().reason) == "deadline passed" ? 2000 : 60000;
    // Building the bomb here keeps its 64 MiB source buffer out of the peak-memory difference
    // measured below.
    gzipBomb();
    HostileServer server(GetParam().behaviour);
    // The facility's own limits, with a short deadline.
    HttpGet get(QUrl(server.url()),
                {kDeadlineMs, NetworkReadFacility::kMaxBodyBytes, NetworkReadFacility::kMaxHeadBytes, 10},
                true);
    bool ended = false;
    bool ok = true;
    QString reason;
    // The lambda captures locals by reference; get lives in the same scope, so it cannot emit
    // finished after they are gone.
    QObject::connect(&get, &HttpGet::finished, [&](bool o, const QByteArray&, const QString& r) {
        ended = true;
        ok = o;
        reason = r;
    });

    // The longest stretch in which the event loop did not come round to a 10 ms timer.
    QElapsedTimer sinceTick;
    qint64 longestGap = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout,
                     [&] { longestGap = std::max(longestGap, sinceTick.restart()); });
    // Taken after the server and the bomb exist, so only growth during the read counts.
    const qint64 peakBefore = peakResidentKiB();
    QElapsedTimer clock;
    clock.start();
    sinceTick.start();
    tick.start(10);
    // The tick timer starts before the read, so the gap measurement covers all of it.
    get.start();
    // Well past the deadline before giving up: the read must end by the deadline, with room for a busy
    // machine.
    EXPECT_TRUE(QTest::qWaitFor([&] { return ended; }, std::max(kDeadlineMs * 2, 20000)));
    // If the wait timed out, this is simply the length of the wait.
    const qint64 elapsed = clock.elapsed();
    tick.stop();

    EXPECT_FALSE(ok);
    EXPECT_EQ(reason, GetParam().reason);
    EXPECT_LT(elapsed, kDeadlineMs * 3) << "the deadline counts from the request to the end";
    // What the server got rid of is what the client took in, up to the kernel's socket buffers.
    EXPECT_LT(server.bytesSent(), 32 * 1024 * 1024);
    // 64 * 1024 KiB is 64 MiB, the bomb's unpacked size.
    EXPECT_LT(peakResidentKiB() - peakBefore, 64 * 1024);
    // A gap of one second or more means the read blocked the event loop.
    EXPECT_LT(longestGap, 1000);
    std::printf("[ %s ] ended after %lld ms, server sent %lld bytes over %d connection(s), peak memory "
                "+%lld KiB, longest event-loop gap %lld ms\n",
                GetParam().name, (long long)elapsed, (long long)server.bytesSent(), server.connections(),
                (long long)(peakResidentKiB() - peakBefore), (long long)longestGap);
}

INSTANTIATE_TEST_SUITE_P(
    Servers, HostileServerTest,
    testing::Values(
        HostileCase{"endlessBody", "body too large",
                    [](HostileServer& s, int fd, const std::string&) {
                        // Neither a length nor chunking is given, so the body runs until close; it
                        // starts with a version tag and then never ends.
                        if (s.send(fd, "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n[Ver:9.9]"))
                            while (s.send(fd, kChunk)) {
                            }
                    }},
        HostileCase{"endlessBodyWithAHugeLength", "body too large",
                    [](HostileServer& s, int fd, const std::string&) {
                        // The declared length of 10^12 is far past any cap, and the server keeps
                        // sending.
                        if (s.send(fd, "HTTP/1.1 200 OK\r\nContent-Length: 1000000000000\r\n\r\n"))
                            while (s.send(fd, kChunk)) {
                            }
                    }},
        HostileCase{"lengthOneByteOverTheCap", "body too large",
                    [](HostileServer& s, int fd, const std::string&) {
                        // 4194305 is 4 MiB plus one byte.
                        if (s.send(fd, "HTTP/1.1 200 OK\r\nContent-Length: 4194305\r\n\r\n"))
                            while (s.send(fd, kChunk)) {
                            }
                    }},
        HostileCase{"endlessChunks", "body too large",
                    [](HostileServer& s, int fd, const std::string&) {
                        // Each chunk declares 0x10000 bytes and carries exactly kChunk.
                        if (s.send(fd, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"))
                            while (s.send(fd, "10000\r\n" + kChunk + "\r\n")) {
                            }
                    }},
        HostileCase{"endlessTinyChunks", "body too large",
                    [](HostileServer& s, int fd, const std::string&) {
                        // Each chunk carries one body byte in six wire bytes, so each send is
                        // 49152 wire bytes for 8192 body bytes.
                        QByteArray tiny;
                        for (int i = 0; i < 8192; ++i)
                            tiny += "1\r\nx\r\n";
                        if (s.send(fd, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"))
                            while (s.send(fd, tiny)) {
                            }
                    }},
        HostileCase{"endlessHeaders", "response head too large",
                    [](HostileServer& s, int fd, const std::string&) {
                        // The header lines never end in a blank line, so the head never completes.
                        QByteArray lines;
                        for (int i = 0; i < 1000; ++i)
                            lines += "X-Filler: " + QByteArray::number(i) + "\r\n";
                        if (s.send(fd, "HTTP/1.1 200 OK\r\n"))
                            while (s.send(fd, lines)) {
                            }
                    }},
        HostileCase{"oneHugeHeaderLine", "response head too large",
                    [](HostileServer& s, int fd, const std::string&) {
                        // 800 × 64 KiB is 50 MiB of a single header value; the loop is bounded,
                        // unlike the others.
                        if (s.send(fd, "HTTP/1.1 200 OK\r\nX-Huge: "))
                            for (int i = 0; i < 800 && s.send(fd, kChunk); ++i) { // 50 MB
                            }
                    }},
        HostileCase{"endlessInterimAnswers", "response head too large",
                    [](HostileServer& s, int fd, const std::string&) {
                        // Each 100 Continue is a complete head. The expected reason shows the head
                        // limit has to count across interim answers.
                        while (s.send(fd, "HTTP/1.1 100 Continue\r\n\r\n")) {
                        }
                    }},
        HostileCase{"dripOneByteASecond", "deadline passed",
                    [](HostileServer& s, int fd, const std::string&) {
                        // 47 bytes at one a second would take 47 s, past both the 2 s deadline and
                        // the server's 20 s lifetime.
                        const QByteArray answer = "HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\n[Ver:9.9]";
                        for (const char c : answer) {
                            if (!s.send(fd, QByteArray(1, c)) || !s.pause(1000))
                                return;
                        }
                    }},
        HostileCase{"dripBodyFastEnoughToNeverFallSilent", "deadline passed",
                    [](HostileServer& s, int fd, const std::string&) {
                        // One byte every 50 ms, so the stream is never idle; only the overall
                        // deadline can end the read.
                        if (s.send(fd, "HTTP/1.1 200 OK\r\n\r\n"))
                            while (s.send(fd, "x") && s.pause(50)) {
                            }
                    }},
        HostileCase{"silentAfterConnecting", "deadline passed",
                    [](HostileServer& s, int, const std::string&) { s.pause(20000); }},
        HostileCase{"gzipBomb", "compressed body",
                    [](HostileServer& s, int fd, const std::string&) {
                        // The whole bomb goes out with an honest Content-Length in one send call.
                        const QByteArray& bomb = gzipBomb();
                        s.send(fd, "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: " +
                                       QByteArray::number(bomb.size()) + "\r\n\r\n" + bomb);
                    }},
        HostileCase{"endlessGzipBomb", "compressed body",
                    [](HostileServer& s, int fd, const std::string&) {
                        // Copies of the bomb follow one another with no length until the server
                        // stops.
                        if (s.send(fd, "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\n\r\n"))
                            while (s.send(fd, gzipBomb())) {
                            }
                    }},
        HostileCase{"redirectLoop", "redirect refused",
                    [](HostileServer& s, int fd, const std::string& path) {
                        // The first request, for /release.html, goes to /a, then the redirects
                        // alternate between /a and /b.
                        const QByteArray next = path == "/a" ? "/b" : "/a";
                        s.send(fd,
                               "HTTP/1.1 302 Found\r\nLocation: " + next + "\r\nContent-Length: 0\r\n\r\n");
                    }},
        HostileCase{"redirectToItself", "redirect refused",
                    [](HostileServer& s, int fd, const std::string& path) {
                        // Location repeats the requested path.
                        s.send(fd, "HTTP/1.1 301 Moved\r\nLocation: " + QByteArray::fromStdString(path) +
                                       "\r\nContent-Length: 0\r\n\r\n");
                    }},
        HostileCase{"garbageInsteadOfHttp", "response head too large",
                    [](HostileServer& s, int fd, const std::string&) {
                        // Not even a status line is sent, only raw bytes.
                        while (s.send(fd, kChunk)) {
                        }
                    }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HostileServer, ABodyOfExactlyTheCapStillArrives)
{
    // A 9-byte tag plus kMaxBodyBytes − 9 filler bytes makes the page exactly kMaxBodyBytes long.
    const QByteArray page = "[Ver:1.2]" + QByteArray(NetworkReadFacility::kMaxBodyBytes - 9, 'x');
    // page is declared before server, so it outlives the server thread that reads it.
    HostileServer server([&](HostileServer& s, int fd, const std::string&) {
        s.send(fd, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n");
        // Parts of 100000 bytes go out with hex sizes, for example 186a0; the last part is
        // shorter.
        for (qsizetype at = 0; at < page.size(); at += 100000) {
            const QByteArray part = page.mid(at, 100000);
            if (!s.send(fd, QByteArray::number(part.size(), 16) + "\r\n" + part + "\r\n"))
                return;
        }
        // A zero-size chunk followed by a trailer field and a blank line ends the body; the
        // trailer must not break the read.
        s.send(fd, "0\r\nX-Trailer: 1\r\n\r\n");
    });
    Outcome outcome;
    NetworkReadFacility facility;
    facility.SetListener(&outcome);
    ASSERT_TRUE(facility.StartRead(server.url(), "t", kReadForceUpdate));
    ASSERT_TRUE(QTest::qWaitFor([&] { return outcome.ended; }, 60000));
    // The page must arrive intact, with the status Finished, even at exactly the cap.
    EXPECT_EQ(outcome.status, ReadStatus::Finished);
    EXPECT_EQ(outcome.body, page);
}

} // namespace
