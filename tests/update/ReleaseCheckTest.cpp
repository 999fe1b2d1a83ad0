// Tests of the release check over real HTTP: a small server on 127.0.0.1 plays the release page, and the
// footer label must show the right look afterwards; a click on the footer opens the address.
#include "update/ReleaseCheck.h"
#include "common/LocalHttpServer.h"
#include "net/NetworkReadFacility.h"
#include "net/ReleaseText.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

using namespace memvela;

namespace {

// The script replies with the same status and body whatever path is asked for.
LocalHttpServer::Script Page(const QByteArray& body, int status = 200)
{
    return [=](QTcpSocket* socket, const QByteArray&) { LocalHttpServer::Reply(socket, status, body); };
}

QByteArray OverCap()
{
    // The marker comes first and the body is nine bytes over the cap, so only the cap can explain
    // a plain footer.
    return "[Ver:1.2]" + QByteArray(NetworkReadFacility::kMaxBodyBytes, 'x');
}

struct Case {
    const char* name;
    LocalHttpServer::Script script; // empty: nobody listens on the port
    std::optional<QString> notice;
    // Handed to the facility's setTimeout; the stalling case uses 300 so it ends quickly.
    int timeoutMs = 10000;
};

class ReleaseCheckTest : public ::testing::Test {
protected:
    ReleaseCheckTest()
    {
        footer.resize(280, 17);
        ReleaseCheck::PrepareFooter(&footer);
        // The colour after preparing is the reference that both expectPlain and expectNotice
        // compare against.
        plainColour = footer.palette().color(QPalette::WindowText);
    }

    void expectPlain()
    {
        EXPECT_EQ(footer.text(), QString("Powered by Tovrin"));
        EXPECT_FALSE(footer.font().bold());
        EXPECT_EQ(footer.palette().color(QPalette::WindowText), plainColour);
    }

    void expectNotice(const QString& version)
    {
        // The version is inserted exactly as received, so markup in it stays literal text.
        EXPECT_EQ(footer.text(), QString("新版发布! 点这里下载") + version + "版");
        EXPECT_EQ(footer.textFormat(), Qt::PlainText);
        EXPECT_TRUE(footer.font().bold());
        EXPECT_EQ(footer.palette().color(footer.foregroundRole()), QColor(0, 0, 255));
        EXPECT_EQ(footer.palette().color(QPalette::WindowText), plainColour); // the border's colour
    }

    QLabel footer;
    QColor plainColour;
};

TEST_F(ReleaseCheckTest, FooterShowsTheRightLook)
{
    // The marker is matched without regard to case. Only a version equal to "1.0" keeps the footer
    // plain; any other, even the lower "0.9", shows the notice. Error statuses, a refused or
    // stalling server and oversized bodies all leave the footer plain.
    const Case cases[] = {
        {"own version", Page("<p>[Ver:1.0]</p>"), std::nullopt},
        {"newer version", Page("<p>[Ver:1.2]</p>"), QString("1.2")},
        {"marker in other case, own version", Page("[vER:1.0]"), std::nullopt},
        {"marker in other case, other version", Page("[ver:0.9]"), QString("0.9")},
        {"no marker", Page("<html></html>"), std::nullopt},
        {"markup in the version stays text", Page("[Ver:<b>2</b>]"), QString("<b>2</b>")},
        {"not found", Page("[Ver:1.2]", 404), std::nullopt},
        {"server error", Page("[Ver:1.2]", 500), std::nullopt},
        {"redirect followed",
         [](QTcpSocket* socket, const QByteArray& path) {
             if (path == "/release.html")
                 LocalHttpServer::Reply(socket, 302, {}, "Location: /moved.html\r\n");
             else
                 LocalHttpServer::Reply(socket, 200, "[Ver:1.2]");
         },
         QString("1.2")},
        {"refused port", {}, std::nullopt},
        {"server stalls", [](QTcpSocket*, const QByteArray&) {}, std::nullopt, 300},
        {"body over the cap", Page(OverCap()), std::nullopt},
        {"body over the cap, no length given",
         [](QTcpSocket* socket, const QByteArray&) {
             socket->write("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + OverCap());
             socket->disconnectFromHost();
         },
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case restarts from a label with default font and palette, so a notice from the
        // previous case cannot carry over.
        ReleaseCheck::PrepareFooter(&footer);
        footer.setTextFormat(Qt::AutoText); // as a label built by hand would be
        footer.setFont(QFont());
        footer.setPalette(QPalette());
        // A server is still created for the refused-port case, but its address is replaced below.
        LocalHttpServer server(c.script ? c.script : Page({}));
        QString url = server.url();
        if (!c.script) {
            // The system picks a free port; the listener closes at the end of this block, so
            // nothing is listening on that port when the check connects.
            QTcpServer closed;
            closed.listen(QHostAddress::LocalHost);
            url = QString("http://127.0.0.1:%1/").arg(closed.serverPort());
        }
        auto facility = std::make_unique<NetworkReadFacility>();
        facility->setTimeout(c.timeoutMs);
        ReleaseCheck check(&footer, url, nullptr, std::move(facility));
        ASSERT_TRUE(check.started());
        // The spy is created after construction, which is fine because nothing arrives before the
        // event loop runs.
        QSignalSpy ended(&check.downloader(), &Downloader::DownloadAllComplete);
        // Nothing arrives before the event loop runs.
        EXPECT_FALSE(check.done());
        // wait runs the event loop until the batch ends or 30 seconds pass.
        ASSERT_TRUE(ended.wait(30000));
        if (c.notice)
            expectNotice(*c.notice);
        else
            expectPlain();
    }
}

// A left click opens the address even before the page arrives, while a right click does nothing;
// after the notice appears, a click opens the same address again.
TEST_F(ReleaseCheckTest, ClickOnTheFooterOpensTheAddress)
{
    LocalHttpServer server(Page("[Ver:1.2]"));
    ReleaseCheck check(&footer, server.url());
    QStringList opened;
    check.setOpener([&](const QString& target) {
        opened << target;
        return true;
    });

    QTest::mouseClick(&footer, Qt::LeftButton);
    QTest::mouseClick(&footer, Qt::RightButton);
    EXPECT_EQ(opened, QStringList{server.url()});

    QSignalSpy ended(&check.downloader(), &Downloader::DownloadAllComplete);
    ASSERT_TRUE(ended.wait(30000));
    expectNotice("1.2");
    QTest::mouseClick(&footer, Qt::LeftButton);
    EXPECT_EQ(opened, (QStringList{server.url(), server.url()}));
}

TEST(ReleaseCheck, RefusedAddressEndsOnlyTheCheck)
{
    QLabel footer;
    ReleaseCheck::PrepareFooter(&footer);
    ReleaseCheck check(&footer, "not a web address");
    // The address is refused up front, so the downloader keeps only its placeholder entry and the
    // footer stays plain.
    EXPECT_FALSE(check.started());
    EXPECT_EQ(check.downloader().SaveFiles(), QStringList{""});
    EXPECT_EQ(footer.text(), QString("Powered by Tovrin"));
}

TEST(ReleaseCheck, FooterGoneBeforeThePageArrives)
{
    LocalHttpServer server(Page("[Ver:1.2]"));
    auto footer = std::make_unique<QLabel>();
    ReleaseCheck check(footer.get(), server.url());
    // The footer is destroyed while the read is still running; the check must still end its batch
    // and report done.
    footer.reset();
    QSignalSpy ended(&check.downloader(), &Downloader::DownloadAllComplete);
    ASSERT_TRUE(ended.wait(30000));
    EXPECT_TRUE(check.done());
}

TEST(ReleaseCheck, DestroyedWhileReadingEndsTheReadSilently)
{
    QPointer<QTcpSocket> peer;
    // The script keeps the server-side socket without replying, so the read stays open until the
    // check is destroyed.
    LocalHttpServer server([&](QTcpSocket* socket, const QByteArray&) { peer = socket; });
    QLabel footer;
    ReleaseCheck::PrepareFooter(&footer);
    auto check = std::make_unique<ReleaseCheck>(&footer, server.url());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !peer.isNull(); }, 30000));
    check.reset();
    // The read is aborted: the server sees the connection go.
    ASSERT_TRUE(QTest::qWaitFor([&] { return peer->state() == QAbstractSocket::UnconnectedState; }, 30000));
}

} // namespace
