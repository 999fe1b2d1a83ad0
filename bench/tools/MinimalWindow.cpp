// The baseline for the start-up benchmark: the smallest Qt program that shows a window.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("MinimalQt"));
    window.resize(293, 337);
    window.show();
    return app.exec();
}
