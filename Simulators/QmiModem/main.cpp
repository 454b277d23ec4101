#include "QmiModem.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTextStream>

#include <csignal>
#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({"adapter-id", "The network adapter's id.", "id"});
    parser.addOption({"control", "The control device's name.", "name", "qmi0"});
    parser.process(app);
    if (!parser.isSet("adapter-id")) {
        std::fprintf(stderr, "QmiModem: --adapter-id is required\n");
        return 2;
    }
    QmiModemSimulator::QmiModem modem(parser.value("adapter-id"), parser.value("control"));
    QString error;
    if (!modem.Start(&error)) {
        std::fprintf(stderr, "QmiModem: %s\n", error.toUtf8().constData());
        return 1;
    }
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[256];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            app.quit();
            return;
        }
        pending.append(buffer, int(n));
        int end;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(pending.left(end)).trimmed();
            pending.remove(0, end + 1);
            if (line == "quit") {
                std::printf("bye\n");
                std::fflush(stdout);
                app.quit();
                return;
            }
            modem.Knob(line);
        }
    });
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}
