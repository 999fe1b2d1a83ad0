// The program: one window, started once per user.
#include "ui/main/frmMain.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Memvela"));
    memvela::frmMain window;
    if (!window.Load())
        return 0;
    window.show();
    return app.exec();
}
