// Baseline for the command line: the smallest Qt program without a window that prints one line.
#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream(stdout) << QStringLiteral("春节\t55") << Qt::endl;
    return 0;
}
