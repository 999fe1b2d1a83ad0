// The program: the command line first, then one window per user and data file.
#include "BuildConfig.h"
#include "cli/CommandLine.h"
#include "system/DataLocation.h"
#include "ui/common/Translations.h"
#include "ui/main/frmMain.h"

#include <QApplication>
#include <QIcon>

#include <cstdio>

int main(int argc, char** argv)
{
    using namespace memvela;
    // Before QApplication: --help and --version need no display, no lock and no file.
    const ParsedCommandLine cli = ParseCommandLine(ArgumentList(argc, argv));
    if (cli.action != ParsedCommandLine::Action::Run) {
        std::FILE* out = cli.action == ParsedCommandLine::Action::Print ? stdout : stderr;
        std::fputs(cli.text.toUtf8().constData(), out);
        return cli.exitCode;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Memvela"));
    InstallQtTranslation(app);
    QGuiApplication::setDesktopFileName(QString::fromLatin1(kDesktopFileId));
    QIcon icon;
    for (const int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/memvela-%1.png").arg(size), QSize(size, size));
    QApplication::setWindowIcon(icon);

    frmMain::Options options;
    options.dataFilePath = DataFilePath(cli.options.dataFile);
    frmMain window(options);
    if (!window.Load())
        return 0;
    window.show();
    return app.exec();
}
