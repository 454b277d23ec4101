// QmiModem --adapter-id ID [--control NAME] | --help
// The QMI side of a network adapter: serves its control device under LUNETRA_ROOT, prints "ready",
// and takes knobs (one a line, "quit" ends it) on standard input.
#include "QmiModem.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTextStream>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

const char* const kUsage =
    "usage: QmiModem --adapter-id ID [--control NAME]\n"
    "       QmiModem --help\n"
    "Serves the QMI control device NAME (default qmi0) of the network adapter ID under LUNETRA_ROOT,\n"
    "prints \"ready\" and reads knobs from standard input, one a line: status N, start-error N,\n"
    "stop-error N, malformed, txid N, together, garbage, close; \"quit\" or the end of input ends it.\n";

int usage(const std::string& error)
{
    std::fprintf(stderr, "QmiModem: %s\n%s", error.c_str(), kUsage);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    QString adapterId;
    QString control = QStringLiteral("qmi0");
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if ((arg == "--adapter-id" || arg == "--control") && i + 1 >= argc)
            return usage(arg + " needs a value");
        if (arg == "--adapter-id")
            adapterId = QString::fromLocal8Bit(argv[++i]);
        else if (arg == "--control")
            control = QString::fromLocal8Bit(argv[++i]);
        else
            return usage("unknown option " + arg);
    }
    if (adapterId.isEmpty())
        return usage("--adapter-id is required");

    QCoreApplication app(argc, argv);
    QmiModemSimulator::QmiModem modem(adapterId, control);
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
