#include "SessionMonitor.h"

#include "System/Logger.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QDBusVariant>
#include <QList>
#include <QMutex>
#include <QMutexLocker>

#include <atomic>
#include <thread>

namespace Tovik {

namespace {

const char kService[] = "org.freedesktop.login1";
const char kManagerPath[] = "/org/freedesktop/login1";
const char kManagerInterface[] = "org.freedesktop.login1.Manager";
const char kSessionInterface[] = "org.freedesktop.login1.Session";
const char kPropertiesInterface[] = "org.freedesktop.DBus.Properties";

std::atomic<bool> simulated{false};
QMutex monitorsLock;
QList<SessionMonitor*> simulatedMonitors;

}

// Shared by a monitor and its lookup thread: the thread hands its result to the monitor only while
// the monitor still exists.
struct SessionMonitor::Lookup
{
    QMutex lock;
    SessionMonitor* monitor = nullptr;
};

SessionMonitor::SessionMonitor(QObject* parent)
    : QObject(parent)
{
}

SessionMonitor::~SessionMonitor()
{
    if (lookup_) {
        QMutexLocker guard(&lookup_->lock);
        lookup_->monitor = nullptr;
    }
    // A lookup left running would reach the bus's objects as the program's end destroys them.
    if (lookupThread_.joinable())
        lookupThread_.join();
    QMutexLocker guard(&monitorsLock);
    simulatedMonitors.removeAll(this);
}

void SessionMonitor::UseSimulated() { simulated = true; }

void SessionMonitor::UseMachine() { simulated = false; }

bool SessionMonitor::IsSimulated() { return simulated; }

void SessionMonitor::SimulateActiveChange(bool active)
{
    QList<SessionMonitor*> monitors;
    {
        QMutexLocker guard(&monitorsLock);
        monitors = simulatedMonitors;
    }
    for (SessionMonitor* monitor : monitors)
        QMetaObject::invokeMethod(
            monitor, [monitor, active]() { monitor->Report(active); }, Qt::QueuedConnection);
}

bool SessionMonitor::Start()
{
    if (started_)
        return true;
    if (simulated) {
        QMutexLocker guard(&monitorsLock);
        simulatedMonitors.append(this);
        started_ = true;
        return true;
    }
    started_ = true;
    lookup_ = std::make_shared<Lookup>();
    lookup_->monitor = this;
    const quint32 pid = static_cast<quint32>(QCoreApplication::applicationPid());
    lookupThread_ = std::thread([lookup = lookup_, pid]() {
        QDBusConnection bus = QDBusConnection::systemBus();
        if (!bus.isConnected()) {
            TOVIK_LOG_INFO("SessionMonitor: No system bus: " << bus.lastError().message());
            return;
        }
        QDBusInterface manager(
            QLatin1String(kService), QLatin1String(kManagerPath), QLatin1String(kManagerInterface), bus);
        const QDBusReply<QDBusObjectPath> session = manager.call(QStringLiteral("GetSessionByPID"), pid);
        if (!session.isValid()) {
            TOVIK_LOG_INFO("SessionMonitor: No login session to follow: " << session.error().message());
            return;
        }
        const QString path = session.value().path();
        QMutexLocker guard(&lookup->lock);
        // A posted call dies with its receiver, so one posted while the monitor exists is safe.
        if (SessionMonitor* monitor = lookup->monitor)
            QMetaObject::invokeMethod(monitor, [monitor, path]() { monitor->Follow(path); }, Qt::QueuedConnection);
    });
    return true;
}

void SessionMonitor::Follow(const QString& sessionPath)
{
    sessionPath_ = sessionPath;
    QDBusConnection bus = QDBusConnection::systemBus();
    // Subscribed before the value is asked for: a change in between arrives after the answer,
    // which already holds it, so none is lost.
    if (!bus.connect(QLatin1String(kService), sessionPath_, QLatin1String(kPropertiesInterface),
            QStringLiteral("PropertiesChanged"), this, SLOT(PropertiesChanged(QString, QVariantMap, QStringList)))) {
        TOVIK_LOG_INFO("SessionMonitor: Cannot follow the session: " << bus.lastError().message());
        return;
    }
    QDBusMessage get = QDBusMessage::createMethodCall(
        QLatin1String(kService), sessionPath_, QLatin1String(kPropertiesInterface), QStringLiteral("Get"));
    get << QLatin1String(kSessionInterface) << QStringLiteral("Active");
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(get), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        const QDBusPendingReply<QDBusVariant> active = *call;
        // The value the session had when the monitor began to follow it: no change to report.
        if (active.isValid())
            active_ = active.value().variant().toBool();
    });
}

void SessionMonitor::PropertiesChanged(
    const QString& interface, const QVariantMap& changed, const QStringList& invalidated)
{
    if (interface != QLatin1String(kSessionInterface))
        return;
    if (changed.contains(QStringLiteral("Active"))) {
        Report(changed.value(QStringLiteral("Active")).toBool());
        return;
    }
    if (!invalidated.contains(QStringLiteral("Active")))
        return;
    QDBusInterface properties(
        QLatin1String(kService), sessionPath_, QLatin1String(kPropertiesInterface), QDBusConnection::systemBus());
    const QDBusReply<QVariant> active =
        properties.call(QStringLiteral("Get"), QLatin1String(kSessionInterface), QStringLiteral("Active"));
    if (active.isValid())
        Report(active.value().toBool());
}

void SessionMonitor::Report(bool active)
{
    // The login manager may repeat a value; only a change is a connect or a disconnect.
    if (active == active_)
        return;
    active_ = active;
    if (active)
        emit sessionActivated();
    else
        emit sessionDeactivated();
}

}
