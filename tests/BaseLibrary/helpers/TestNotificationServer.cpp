// A desktop notification server on a given bus: prints "ready", then one line per Notify call with
// the application name, summary and body in base64 and the urgency hint, and answers with an id.
// Usage: TestNotificationServer <bus address>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QVariantMap>

#include <cstdio>

namespace {

class Server : public QDBusVirtualObject
{
public:
    QString introspect(const QString&) const override { return QString(); }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.member() != QLatin1String("Notify") || message.arguments().size() != 8)
            return false;
        const QList<QVariant> a = message.arguments();
        const QVariantMap hints = qdbus_cast<QVariantMap>(a[6]);
        std::printf("%s %s %s %d %d\n", a[0].toString().toUtf8().toBase64().constData(),
            a[3].toString().toUtf8().toBase64().constData(), a[4].toString().toUtf8().toBase64().constData(),
            hints.value(QStringLiteral("urgency")).toInt(), a[7].toInt());
        std::fflush(stdout);
        connection.send(message.createReply(QVariant::fromValue(++last_)));
        return true;
    }

private:
    uint last_ = 0;
};

}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    QDBusConnection bus = QDBusConnection::connectToBus(QString::fromLocal8Bit(argv[1]), QStringLiteral("server"));
    Server server;
    if (!bus.isConnected() || !bus.registerVirtualObject(QStringLiteral("/org/freedesktop/Notifications"), &server)
        || !bus.registerService(QStringLiteral("org.freedesktop.Notifications")))
        return 1;
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}
