// TerminationSignals: the signal handler only writes a byte to a pipe; the event loop does the rest.
#include "system/TerminationSignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#ifndef Q_OS_WIN
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace memvela {

#ifdef Q_OS_WIN

void CloseOnTerminationSignals(std::function<void()>) {}

#else

namespace {

// Read end [0] for the notifier, write end [1] for the handler; -1 until set up, which also marks
// a repeat call.
int g_pipe[2] = {-1, -1};

void onSignal(int)
{
    const char byte = 1;
    // Only a write here, which a signal handler may do; on a full pipe the byte is dropped, and
    // the bytes already waiting still wake the loop.
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &byte, 1);
}

} // namespace

void CloseOnTerminationSignals(std::function<void()> close)
{
    // Nonblocking ends keep the handler from stalling and let the drain loop stop once the pipe is
    // empty.
    if (g_pipe[0] >= 0 || ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto* notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [close = std::move(close)] {
        char bytes[16];
        while (::read(g_pipe[0], bytes, sizeof bytes) > 0) {
        }
        close();
    });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signal, &action, nullptr);
}

#endif

} // namespace memvela
