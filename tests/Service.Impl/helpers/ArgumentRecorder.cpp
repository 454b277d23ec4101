// Writes its arguments, one a line, to the file named by RECORDED_ARGUMENTS, then exits: stands in
// for a program the service starts.
#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QSaveFile file(QString::fromLocal8Bit(qgetenv("RECORDED_ARGUMENTS")));
    if (!file.open(QIODevice::WriteOnly))
        return 1;
    for (const QString& argument : app.arguments().mid(1))
        file.write(argument.toUtf8() + '\n');
    return file.commit() ? 0 : 1;
}
