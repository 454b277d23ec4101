#include "Platform/Desktop.h"

#include "Platform/Paths.h"
#include "Platform/Sessions.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QFileInfo>
#include <QVariantMap>

#include <cstdio>
#include <mutex>
#include <unistd.h>

namespace Platform {

namespace {

std::mutex sinkLock;
Desktop::Sink sink;

const char kService[] = "org.freedesktop.Notifications";
const char kPath[] = "/org/freedesktop/Notifications";

// The per-user bus socket, under the simulated system root when there is one.
QString UserBusPath(uid_t uid)
{
    const QString relative = QStringLiteral("run/user/%1/bus").arg(uid);
    const QString root = Paths::Root();
    return root.isEmpty() ? QLatin1Char('/') + relative : root + QStringLiteral("/system/") + relative;
}

void WriteToStandardError(const QString& caption, const QString& text)
{
    const QByteArray line = (caption + QStringLiteral(": ") + text).toUtf8();
    std::fprintf(stderr, "%s\n", line.constData());
}

// One connection per bus address, opened on first use and kept: sending then never waits.
QDBusConnection Connect(const QString& address)
{
    static std::mutex lock;
    std::lock_guard<std::mutex> guard(lock);
    const QString name = QStringLiteral("lunetra-desktop:") + address;
    QDBusConnection existing(name);
    if (existing.isConnected())
        return existing;
    QDBusConnection::disconnectFromBus(name);
    return QDBusConnection::connectToBus(address, name);
}

}

void Desktop::SetSink(Sink newSink)
{
    std::lock_guard<std::mutex> guard(sinkLock);
    sink = std::move(newSink);
}

QString Desktop::ConsoleSessionBusAddress()
{
    Sessions::User user;
    const bool known = Sessions::ConsoleUser(&user);
    if (known && user.uid != ::geteuid()) {
        // Another user's bus admits only that user: it is not reachable from here.
        return QString();
    }
    const QString path = UserBusPath(::geteuid());
    if (QFileInfo::exists(path))
        return QStringLiteral("unix:path=") + path;
    if (!known && Paths::Root().isEmpty())
        return QString::fromLocal8Bit(qgetenv("DBUS_SESSION_BUS_ADDRESS"));
    return QString();
}

bool Desktop::ShowMessage(const QString& caption, const QString& text, int style)
{
    Sink current;
    {
        std::lock_guard<std::mutex> guard(sinkLock);
        current = sink;
    }
    if (current) {
        current(caption, text, style);
        return true;
    }
    const QString address = ConsoleSessionBusAddress();
    if (!address.isEmpty()) {
        QDBusConnection bus = Connect(address);
        if (bus.isConnected()) {
            QDBusMessage notify = QDBusMessage::createMethodCall(QLatin1String(kService), QLatin1String(kPath),
                                                                 QLatin1String(kService), QStringLiteral("Notify"));
            QVariantMap hints;
            // Errors stay until the user closes them; information may time out.
            hints.insert(QStringLiteral("urgency"), QVariant::fromValue<uchar>(style == IconError ? 2 : 1));
            const QString icon = style == IconError ? QStringLiteral("dialog-error") : QStringLiteral("dialog-information");
            notify << caption << 0u << icon << caption << text << QStringList() << hints << (style == IconError ? 0 : -1);
            notify.setAutoStartService(false);
            if (bus.send(notify))
                return true;
        }
    }
    WriteToStandardError(caption, text);
    return false;
}

}
