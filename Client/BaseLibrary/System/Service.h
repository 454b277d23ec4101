#pragma once

#include "System/CriticalSection.h"
#include "System/EventHandle.h"
#include "System/SingleThreadSynchronizeInvoke.h"
#include "System/TimeSpan.h"

#include "Platform/ServiceControl.h"
#include "Platform/ServiceDispatcher.h"

#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QVector>

#include <cstdint>
#include <functional>

namespace Tovik {
namespace System {

class ServiceTestAccess;

// The base of the service program's one service object: registers with the service manager,
// reports the status, and runs every control's handler on the service thread.
class Service
{
public:
    enum CAPABILITIES
    {
        CAPABILITIES_Stop = 1,
        CAPABILITIES_Shutdown = 2,
        CAPABILITIES_PauseContinue = 4,
        CAPABILITIES_PowerEvent = 8,
        CAPABILITIES_SessionChange = 16,
        CAPABILITIES_DeviceEvent = 32,
        CAPABILITIES_IpAddressChange = 64,
    };

    // Each returns 0 or the error code of the service manager.
    unsigned int Install();
    unsigned int Uninstall();
    unsigned int Start();
    unsigned int Stop();
    unsigned int DisableConflictingServices();

    // Runs the service of T (which gives its one instance by T::GetInstance()) under the manager;
    // returns when the service has stopped, or at once with the manager's error.
    template <typename T> static unsigned int RunService()
    {
        T::GetInstance()->Initialize(false);
        QVector<ServiceTableEntry> table;
        table.append(ServiceTableEntry{T::GetInstance()->serviceName_, &ServiceEntryRoutine<T>});
        return RunServices(table);
    }

protected:
    Service(const QString& name, CAPABILITIES capabilities, const QString& description, int restartCount,
        TimeSpan resetPeriod, TimeSpan restartDelay, const QStringList& conflictingServices);
    virtual ~Service();

    virtual void Invoker_OnStart() { }
    virtual void Invoker_OnStop() { }
    virtual void Invoker_OnPause() { }
    virtual void Invoker_OnContinue() { }
    virtual void Invoker_OnShutdown() { }
    virtual void Invoker_OnPowerEvent(unsigned long eventType) { }
    virtual void Invoker_OnSessionChange(unsigned long eventType, unsigned long sessionId) { }
    virtual void Invoker_OnGlobalDeviceInserted(QString devicePath) { }
    virtual void Invoker_OnGlobalDeviceRemoved(QString devicePath) { }
    virtual void Invoker_OnGlobalIpAddressChanged() { }
    virtual void Invoker_OnCustomCommand(unsigned int controlCode) { }

    // The service thread: set by the start routine, or by a program that runs the object itself.
    QSharedPointer<SingleThreadSynchronizeInvoke> GetInvoker() const { return serviceThread_; }
    void SetInvoker(const QSharedPointer<SingleThreadSynchronizeInvoke>& invoker) { serviceThread_ = invoker; }

private:
    friend class ServiceTestAccess;

    struct ServiceTableEntry
    {
        QString serviceName;
        void (*routine)(const QStringList& arguments);
    };

    Service(const Service&) = delete;
    Service& operator=(const Service&) = delete;

    template <typename T> static void ServiceEntryRoutine(const QStringList& arguments)
    {
        T::GetInstance()->ServiceMainRoutine(arguments);
    }

    void Initialize(bool shareProcess);
    static unsigned int RunServices(const QVector<ServiceTableEntry>& table);
    void ServiceMainRoutine(const QStringList& arguments);
    static unsigned long ServiceCommandRoutine(
        unsigned long control, unsigned long eventType, const Platform::ServiceEventData* eventData, void* context);
    void ServiceStartRoutine();
    void Invoker_CheckIpTimerRoutine();

    unsigned int InstallRound(bool mayRetry);
    // Sends stop and waits for the stopped state in at most 10 rounds; the last control's error.
    unsigned int StopAndWait(bool* stopped);
    bool ReportStatus();
    uint32_t CurrentState();
    void SetCurrentState(uint32_t state);
    void CloseAddressChangeWatch();
    QString ShortName() const;

    QString serviceName_;
    QString description_;
    int restartCount_;
    TimeSpan resetPeriod_;
    TimeSpan restartDelay_;
    QStringList conflictingServices_;
    QSharedPointer<SingleThreadSynchronizeInvoke> serviceThread_;
    CriticalSection addressChangeLock_;
    CAPABILITIES capabilities_;
    bool statusInitialized_;
    uintptr_t statusHandle_;
    CriticalSection statusLock_;
    Platform::ServiceStatus status_;
    uintptr_t deviceNotification_;
    EventHandle startEvent_;
    EventHandle addressChangeEvent_;
    unsigned int ipTimer_;
};

}
}
