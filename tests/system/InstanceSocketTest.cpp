// The running program's socket against callers that connect and say nothing: it hangs up on them, and
// however many there are, a later start still reaches it.
#include "system/SingleInstance.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QProcess>
#include <QRect>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/resource.h>

namespace memvela {
namespace {

class InstanceSocket : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    QString lockPath() const { return tmp.filePath(QStringLiteral("Memvela-1.lock")); }
};

TEST_F(InstanceSocket, ACallerThatSaysNothingIsLetGo)
{
    SingleInstance holder(lockPath());
    holder.setIdleTimeout(100);
    ASSERT_TRUE(holder.Acquire());
    QLocalSocket idle;
    QSignalSpy gone(&idle, &QLocalSocket::disconnected);
    idle.connectToServer(SingleInstance::ServerName(lockPath()));
    ASSERT_TRUE(idle.waitForConnected(2000));
    EXPECT_TRUE(gone.wait(10000));
}

// More idle callers than the holder has descriptors: Qt would close its server for good at the first
// connection it cannot take, and later starts could no longer bring the window back.
TEST_F(InstanceSocket, ManyIdleCallersLeaveTheServerListening)
{
    if (QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty())
        GTEST_SKIP() << "python3 is not installed";
    SingleInstance holder(lockPath());
    holder.SetPlaceSource([] { return QRect(1, 2, 30, 40); });
    ASSERT_TRUE(holder.Acquire());

    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit low = saved;
    low.rlim_cur = 256; // far fewer than the callers below
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);

    // The callers live in another process, which raises its own limit again.
    const char* script = R"(
import resource, signal, socket, sys
signal.alarm(60)
soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
resource.setrlimit(resource.RLIMIT_NOFILE, (min(hard, 4096), hard))
held = []
for i in range(600):
    s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    try:
        s.connect(sys.argv[1])  # waits while the holder's backlog is full
    except OSError:
        s.close()
        continue
    held.append(s)
print(len(held), flush=True)
sys.stdin.read()
)";
    QProcess callers;
    callers.start(QStringLiteral("python3"),
                  {QStringLiteral("-c"), QString::fromUtf8(script), SingleInstance::ServerName(lockPath())});
    ASSERT_TRUE(callers.waitForStarted(10000));
    QElapsedTimer waited;
    waited.start();
    while (!callers.canReadLine() && callers.state() == QProcess::Running && waited.elapsed() < 60000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        callers.waitForReadyRead(10);
    }
    ::setrlimit(RLIMIT_NOFILE, &saved);
    ASSERT_TRUE(callers.canReadLine()) << callers.readAllStandardError().toStdString();

    // All of them still connected on their side: a new start gets through. (Asked the way that lets
    // this thread's holder answer while it waits.)
    EXPECT_EQ(SingleInstance(lockPath()).AskRunningWhere(10000), QRect(1, 2, 30, 40));
    callers.closeWriteChannel();
    callers.waitForFinished(10000);
}

} // namespace
} // namespace memvela
