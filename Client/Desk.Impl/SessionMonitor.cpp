#include "SessionMonitor.h"

#include "System/Logger.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QList>
#include <QMutex>
#include <QMutexLocker>

#include <atomic>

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

SessionMonitor::SessionMonitor(QObject* parent)
    : QObject(parent)
{
}

SessionMonitor::~SessionMonitor()
{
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
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return false;
    QDBusInterface manager(QLatin1String(kService), QLatin1String(kManagerPath), QLatin1String(kManagerInterface), bus);
    const QDBusReply<QDBusObjectPath> session =
        manager.call(QStringLiteral("GetSessionByPID"), static_cast<quint32>(QCoreApplication::applicationPid()));
    if (!session.isValid()) {
        TOVIK_LOG_INFO("SessionMonitor: No login session to follow: " << session.error().message());
        return false;
    }
    sessionPath_ = session.value().path();
    QDBusInterface properties(QLatin1String(kService), sessionPath_, QLatin1String(kPropertiesInterface), bus);
    const QDBusReply<QVariant> active =
        properties.call(QStringLiteral("Get"), QLatin1String(kSessionInterface), QStringLiteral("Active"));
    if (active.isValid())
        active_ = active.value().toBool();
    started_ = bus.connect(QLatin1String(kService), sessionPath_, QLatin1String(kPropertiesInterface),
        QStringLiteral("PropertiesChanged"), this, SLOT(PropertiesChanged(QString, QVariantMap, QStringList)));
    return started_;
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
