// Baselines for the start-up benchmark: the smallest Qt program that shows a window, and with "--text"
// the same window showing one line of Chinese text (which brings in the font machinery).
#include <QApplication>
#include <QLabel>
#include <QWidget>

#include <cstring>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("MinimalQt"));
    window.resize(293, 337);
    if (argc > 1 && std::strcmp(argv[1], "--text") == 0)
        new QLabel(QStringLiteral("春节 2027-2-6 55天"), &window);
    window.show();
    return app.exec();
}
