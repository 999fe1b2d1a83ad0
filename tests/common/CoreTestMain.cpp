// Entry point of the core tests that need an event loop (sockets, timers) but no widgets.
#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <gmock/gmock.h>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleMock(&argc, argv);
    // What the program keeps per user outside the data folder goes to a private folder of the run.
    QTemporaryDir state;
    qputenv("XDG_STATE_HOME", QFile::encodeName(state.path()));
    return RUN_ALL_TESTS();
}
