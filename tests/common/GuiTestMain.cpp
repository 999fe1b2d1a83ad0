// Entry point of the widget tests: one QApplication for the whole run, then GoogleTest.
#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <gmock/gmock.h>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    ::testing::InitGoogleMock(&argc, argv);
    // What the program keeps per user outside the data folder goes to a private folder of the run.
    QTemporaryDir state;
    qputenv("XDG_STATE_HOME", QFile::encodeName(state.path()));
    return RUN_ALL_TESTS();
}
