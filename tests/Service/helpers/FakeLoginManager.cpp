// The login manager's sleep announcements on a private bus. Usage: FakeLoginManager <bus address>;
// prints "ready" once it owns the login manager's name, then sends PrepareForSleep(true) for each
// line "sleep" and PrepareForSleep(false) for each line "wake" it reads, answering "sent".
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QFile>
#include <QSocketNotifier>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    QDBusConnection bus = QDBusConnection::connectToBus(QString::fromLocal8Bit(argv[1]), QStringLiteral("login"));
    if (!bus.isConnected() || !bus.registerService(QStringLiteral("org.freedesktop.login1"))) {
        std::fprintf(stderr, "cannot own the login manager's name\n");
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    QFile input;
    input.open(stdin, QIODevice::ReadOnly);
    QSocketNotifier notifier(0, QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, [&] {
        const QByteArray line = input.readLine().trimmed();
        if (line.isEmpty() && input.atEnd()) {
            app.quit();
            return;
        }
        if (line != "sleep" && line != "wake")
            return;
        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
            QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"));
        signal << (line == "sleep");
        bus.send(signal);
        std::printf("sent\n");
        std::fflush(stdout);
    });
    return app.exec();
}
