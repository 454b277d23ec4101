// Serves the files of a folder as an update server on loopback until stdin closes; prints the URL.
#include "UpdateServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <iostream>
#include <string>

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: UpdateServer <folder>\n");
        return 2;
    }
    // Holds the key and certificate; declared before the server, it is destroyed after it.
    QTemporaryDir keys;
    UpdateServer server(keys.path());
    if (!server.Valid()) {
        std::fprintf(stderr, "UpdateServer: cannot listen\n");
        return 1;
    }
    const QDir root(QString::fromLocal8Bit(argv[1]));
    QDirIterator it(root.path(), QDir::Files, QDirIterator::Subdirectories);
    // Files are read once here, so later changes in the folder are not served.
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly))
            server.SetFile(QStringLiteral("/") + root.relativeFilePath(file.fileName()), file.readAll());
    }
    std::printf("%s %s\n", server.Url().toUtf8().constData(), server.CertificateFile().toUtf8().constData());
    // Output to a pipe is buffered, so without the flush a parent process could wait for the URL.
    std::fflush(stdout);
    std::string line;
    // Input lines are ignored; end of input ends the program.
    while (std::getline(std::cin, line)) { }
    return 0;
}
