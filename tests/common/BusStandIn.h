#pragma once
// A bus daemon of the test's own and a python3-dbusmock stand-in on it, which takes that bus for its
// system bus; both are ended with the object. Header-only: only programs that link Qt's D-Bus module
// include it.
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusServiceWatcher>
#include <QEventLoop>
#include <QProcess>
#include <QStringList>
#include <QTemporaryFile>
#include <QTimer>

class BusStandIn
{
public:
    // everyAccount: the bus admits processes of any account (a session bus admits only its own),
    // as the system bus does.
    explicit BusStandIn(const QString& connectionName, bool everyAccount = false)
        : connectionName_(connectionName)
        , everyAccount_(everyAccount)
    {
    }
    ~BusStandIn()
    {
        QDBusConnection::disconnectFromBus(connectionName_);
        for (QProcess* process : {&mock_, &daemon_}) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(10000);
            }
        }
    }
    BusStandIn(const BusStandIn&) = delete;
    BusStandIn& operator=(const BusStandIn&) = delete;

    // Starts the daemon, then "python3 -m dbusmock <arguments>" and waits until it owns service.
    // Empty when it runs; otherwise why it does not.
    QString Start(const QString& service, const QStringList& arguments)
    {
        QStringList bus{QStringLiteral("--session")};
        if (everyAccount_) {
            if (!config_.open()
                || config_.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                                 " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                                 "<busconfig><type>session</type><listen>unix:tmpdir=/tmp</listen>"
                                 "<auth>EXTERNAL</auth><policy context=\"default\"><allow user=\"*\"/>"
                                 "<allow own=\"*\"/><allow send_destination=\"*\"/><allow receive_sender=\"*\"/>"
                                 "</policy></busconfig>\n")
                    < 0
                || !config_.flush())
                return QStringLiteral("the bus configuration cannot be written");
            bus = QStringList{QStringLiteral("--config-file=") + config_.fileName()};
        }
        daemon_.start(QStringLiteral("dbus-daemon"), bus + QStringList{QStringLiteral("--nofork"), QStringLiteral("--print-address")});
        if (!daemon_.waitForStarted(10000))
            return QStringLiteral("dbus-daemon cannot be started: ") + daemon_.errorString();
        while (!daemon_.canReadLine())
            if (!daemon_.waitForReadyRead(30000))
                return QStringLiteral("dbus-daemon printed no address");
        address_ = QString::fromLocal8Bit(daemon_.readLine()).trimmed();
        bus_ = QDBusConnection::connectToBus(address_, connectionName_);
        if (!bus_.isConnected())
            return QStringLiteral("the private bus cannot be reached");
        service_ = service;
        arguments_ = arguments;
        return StartMock();
    }

    // Ends the stand-in and starts it again on the same bus, as a daemon that restarts: the service
    // gets a new owner, and the stand-in starts with nothing but what its template makes.
    QString Restart()
    {
        mock_.kill();
        mock_.waitForFinished(10000);
        QDBusServiceWatcher watcher(service_, bus_, QDBusServiceWatcher::WatchForUnregistration);
        QEventLoop loop;
        QObject::connect(&watcher, &QDBusServiceWatcher::serviceUnregistered, &loop, &QEventLoop::quit);
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        if (bus_.interface()->isServiceRegistered(service_))
            loop.exec();
        if (bus_.interface()->isServiceRegistered(service_))
            return QStringLiteral("the stand-in for %1 did not end").arg(service_);
        return StartMock();
    }

    QString Address() const { return address_; }
    QDBusConnection& Bus() { return bus_; }

private:
    QString StartMock()
    {
        QDBusServiceWatcher watcher(service_, bus_, QDBusServiceWatcher::WatchForRegistration);
        QEventLoop loop;
        QObject::connect(&watcher, &QDBusServiceWatcher::serviceRegistered, &loop, &QEventLoop::quit);
        QObject::connect(
            &mock_, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), &loop, &QEventLoop::quit);
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), address_);
        mock_.setProcessEnvironment(environment);
        mock_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // The stand-in prints a line per call; nothing reads them while a test waits on a call, and
        // a full pipe would stop it answering.
        mock_.setStandardOutputFile(QProcess::nullDevice());
        mock_.start(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral("-m"), QStringLiteral("dbusmock")} + arguments_);
        if (!bus_.interface()->isServiceRegistered(service_))
            loop.exec();
        if (!bus_.interface()->isServiceRegistered(service_))
            return QStringLiteral("the stand-in for %1 did not start").arg(service_);
        return QString();
    }

    QString connectionName_;
    bool everyAccount_;
    QTemporaryFile config_;
    QString service_;
    QStringList arguments_;
    QProcess daemon_;
    QProcess mock_;
    QString address_;
    QDBusConnection bus_{QString()};
};
