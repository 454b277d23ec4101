#include "Platform/Desktop.h"

#include "Platform/Paths.h"
#include "Platform/Sessions.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QFile>
#include <QFileInfo>
#include <QVariantMap>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include <poll.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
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

// A session bus admits only its own user. The service runs as root, and Qt's bus connections are
// made on Qt's own thread, so a notification for another user's session is sent from a thread of
// its own that takes on that user's identity (thread credentials, not the process's) and speaks
// the few messages it needs itself.
class BusWriter
{
public:
    void Align(int n)
    {
        while (data.size() % n)
            data.append('\0');
    }
    void Byte(quint8 v) { data.append(char(v)); }
    void U32(quint32 v)
    {
        Align(4);
        for (int i = 0; i < 4; ++i)
            data.append(char((v >> (8 * i)) & 0xFF));
    }
    void String(const QByteArray& utf8)
    {
        U32(quint32(utf8.size()));
        data.append(utf8);
        data.append('\0');
    }
    void Signature(const QByteArray& sig)
    {
        Byte(quint8(sig.size()));
        data.append(sig);
        data.append('\0');
    }
    QByteArray data;
};

QByteArray BusMessage(quint32 serial, const char* destination, const char* path, const char* interface,
    const char* member, const QByteArray& signature, const QByteArray& body)
{
    BusWriter fields;
    auto field = [&fields](quint8 code, char type, const QByteArray& value) {
        fields.Align(8);
        fields.Byte(code);
        fields.Signature(QByteArray(1, type));
        if (type == 'g')
            fields.Signature(value);
        else
            fields.String(value);
    };
    field(1, 'o', path);
    field(2, 's', interface);
    field(3, 's', member);
    field(6, 's', destination);
    if (!signature.isEmpty())
        field(8, 'g', signature);

    BusWriter m;
    m.data.append('l');
    m.Byte(1); // method call
    m.Byte(0);
    m.Byte(1); // protocol version
    m.U32(quint32(body.size()));
    m.U32(serial);
    m.U32(quint32(fields.data.size()));
    m.data.append(fields.data);
    m.Align(8);
    m.data.append(body);
    return m.data;
}

QByteArray NotifyBody(const QString& caption, const QString& text, const QString& icon, quint8 urgency, qint32 timeout)
{
    BusWriter b;
    b.String(caption.toUtf8());
    b.U32(0);
    b.String(icon.toUtf8());
    b.String(caption.toUtf8());
    b.String(text.toUtf8());
    b.U32(0); // no actions
    // One hint: "urgency" as a byte variant. The array's length counts from the first entry.
    b.U32(0);
    const int lengthAt = b.data.size() - 4;
    b.Align(8);
    const int start = b.data.size();
    b.String("urgency");
    b.Signature("y");
    b.Byte(urgency);
    const quint32 length = quint32(b.data.size() - start);
    std::memcpy(b.data.data() + lengthAt, &length, 4);
    b.U32(quint32(timeout));
    return b.data;
}

bool WriteAll(int fd, const QByteArray& bytes)
{
    int done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        done += int(n);
    }
    return true;
}

// Reads until a reply to `serial` arrives (true for a method return), within the time-out.
bool AwaitReply(int fd, quint32 serial, QByteArray& buffer)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        while (buffer.size() >= 16) {
            quint32 bodyLength, fieldsLength;
            std::memcpy(&bodyLength, buffer.constData() + 4, 4);
            std::memcpy(&fieldsLength, buffer.constData() + 12, 4);
            if (buffer.at(0) != 'l' || fieldsLength > (1u << 26) || bodyLength > (1u << 26))
                return false;
            const int headerEnd = int((16 + fieldsLength + 7) & ~7u);
            const int total = headerEnd + int(bodyLength);
            if (buffer.size() < total)
                break;
            const quint8 type = quint8(buffer.at(1));
            quint32 replyTo = 0;
            int at = 16;
            while (at < 16 + int(fieldsLength)) {
                at = (at + 7) & ~7;
                const quint8 code = quint8(buffer.at(at));
                const int sigLength = quint8(buffer.at(at + 1));
                const char type0 = buffer.at(at + 2);
                at += 2 + sigLength + 1;
                if (type0 == 'u' || type0 == 's' || type0 == 'o') {
                    at = (at + 3) & ~3;
                    quint32 v;
                    std::memcpy(&v, buffer.constData() + at, 4);
                    if (code == 5 && type0 == 'u')
                        replyTo = v;
                    at += 4 + (type0 == 'u' ? 0 : int(v) + 1);
                } else if (type0 == 'g') {
                    at += 1 + quint8(buffer.at(at)) + 1;
                } else {
                    return false;
                }
            }
            buffer.remove(0, total);
            if ((type == 2 || type == 3) && replyTo == serial)
                return type == 2;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            return false;
        struct pollfd p = {fd, POLLIN, 0};
        if (::poll(&p, 1, int(left)) <= 0)
            return false;
        char chunk[4096];
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0)
            return false;
        buffer.append(chunk, int(n));
    }
}

// Runs on its own thread, which it leaves with the user's identity; nothing else runs there.
void NotifyAsUser(uid_t uid, gid_t gid, QByteArray socketPath, QString caption, QString text, int style)
{
    bool delivered = false;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && ::syscall(SYS_setgroups, 0, nullptr) == 0 && ::syscall(SYS_setresgid, gid, gid, gid) == 0
        && ::syscall(SYS_setresuid, uid, uid, uid) == 0) {
        struct sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        if (socketPath.size() < int(sizeof address.sun_path)) {
            std::memcpy(address.sun_path, socketPath.constData(), size_t(socketPath.size()));
            if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
                const QByteArray auth =
                    QByteArray(1, '\0') + "AUTH EXTERNAL " + QByteArray::number(uint(uid)).toHex() + "\r\n";
                QByteArray line;
                char c;
                bool ok = WriteAll(fd, auth);
                while (ok && !line.endsWith("\r\n") && line.size() < 512)
                    ok = ::recv(fd, &c, 1, 0) == 1 && (line.append(c), true);
                if (ok && line.startsWith("OK ") && WriteAll(fd, "BEGIN\r\n")) {
                    QByteArray buffer;
                    const char* const service = "org.freedesktop.Notifications";
                    const QString icon = style == Desktop::IconError ? QStringLiteral("dialog-error")
                                                                     : QStringLiteral("dialog-information");
                    delivered = WriteAll(fd,
                                    BusMessage(1, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                        "org.freedesktop.DBus", "Hello", QByteArray(), QByteArray()))
                        && AwaitReply(fd, 1, buffer)
                        && WriteAll(fd,
                            BusMessage(2, service, "/org/freedesktop/Notifications", service, "Notify", "susssasa{sv}i",
                                NotifyBody(caption, text, icon, style == Desktop::IconError ? 2 : 1,
                                    style == Desktop::IconError ? 0 : -1)))
                        && AwaitReply(fd, 2, buffer);
                }
            }
        }
    }
    if (fd >= 0)
        ::close(fd);
    if (!delivered)
        WriteToStandardError(caption, text);
}

// The bus itself answers at once; a bus that does not within a second counts as none.
bool NotificationServiceRuns(const QDBusConnection& bus)
{
    QDBusMessage question = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
        QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"));
    question << QLatin1String(kService);
    const QDBusMessage answer = bus.call(question, QDBus::Block, 1000);
    return answer.type() == QDBusMessage::ReplyMessage && answer.arguments().value(0).toBool();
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
        // Another user's bus admits only that user: only the superuser can speak as that user.
        const QString path = UserBusPath(user.uid);
        return ::geteuid() == 0 && QFileInfo::exists(path) ? QStringLiteral("unix:path=") + path : QString();
    }
    const QString path = UserBusPath(::geteuid());
    if (QFileInfo::exists(path))
        return QStringLiteral("unix:path=") + path;
    // This process runs in the console user's session, or there is none to go by: the bus of the
    // session it was started in (scripts/run's own, under a root) is that user's.
    return QString::fromLocal8Bit(qgetenv("DBUS_SESSION_BUS_ADDRESS"));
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
    Sessions::User user;
    if (::geteuid() == 0 && Sessions::ConsoleUser(&user) && user.uid != 0) {
        const QString path = UserBusPath(user.uid);
        if (QFileInfo::exists(path)) {
            // Delivery, or the fall-back to the log, happens on that thread; the caller goes on.
            std::thread(NotifyAsUser, user.uid, user.gid, QFile::encodeName(path), caption, text, style).detach();
            return true;
        }
    }
    const QString address = ConsoleSessionBusAddress();
    if (!address.isEmpty()) {
        QDBusConnection bus = Connect(address);
        // The bus takes a call for a name nobody owns and answers it only later with an error: a
        // session with no notification service (a bare window manager's) would lose the box.
        if (bus.isConnected() && NotificationServiceRuns(bus)) {
            QDBusMessage notify = QDBusMessage::createMethodCall(
                QLatin1String(kService), QLatin1String(kPath), QLatin1String(kService), QStringLiteral("Notify"));
            QVariantMap hints;
            // Errors stay until the user closes them; information may time out.
            hints.insert(QStringLiteral("urgency"), QVariant::fromValue<uchar>(style == IconError ? 2 : 1));
            const QString icon =
                style == IconError ? QStringLiteral("dialog-error") : QStringLiteral("dialog-information");
            notify << caption << 0u << icon << caption << text << QStringList() << hints
                   << (style == IconError ? 0 : -1);
            notify.setAutoStartService(false);
            if (bus.send(notify))
                return true;
        }
    }
    WriteToStandardError(caption, text);
    return false;
}

}
