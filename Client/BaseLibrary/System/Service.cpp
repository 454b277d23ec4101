#include "System/Service.h"

#include "System/Delegate.h"
#include "System/Lock.h"
#include "System/Logger.h"
#include "System/Type.h"

#include "Platform/NetworkWatch.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace Tovik {
namespace System {

namespace {

using namespace Platform;

const int kStopRounds = 10;
const int kStopRoundMs = 1000;
const int kUninstallPauseMs = 5000;
const unsigned long kDeviceArrival = 0x8000;
const unsigned long kDeviceRemoveComplete = 0x8004;

bool IsPending(uint32_t state)
{
    return state == ServiceState::StartPending || state == ServiceState::StopPending
        || state == ServiceState::ContinuePending || state == ServiceState::PausePending;
}

QString ProgramPath()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationFilePath();
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

// The interface name as the manager gives it, in the device-instance form the device layer compares.
QString ToDevicePath(const QString& interfaceName)
{
    QString path = interfaceName;
    path.remove(QStringLiteral("\\\\?\\"), Qt::CaseInsensitive);
    path.replace(QLatin1Char('#'), QLatin1Char('\\'));
    return path;
}

}

Service::Service(const QString& name, CAPABILITIES capabilities, const QString& description, int restartCount,
    TimeSpan resetPeriod, TimeSpan restartDelay, const QStringList& conflictingServices)
    : serviceName_(name)
    , description_(description)
    , restartCount_(restartCount)
    , resetPeriod_(resetPeriod)
    , restartDelay_(restartDelay)
    , conflictingServices_(conflictingServices)
    , capabilities_(capabilities)
    , statusInitialized_(false)
    , statusHandle_(0)
    , deviceNotification_(0)
    , ipTimer_(0)
{
}

Service::~Service() { serviceThread_.reset(); }

QString Service::ShortName() const { return Type::GetShortName(*this); }

void Service::Initialize(bool shareProcess)
{
    if (Lock lock = Lock(statusLock_)) {
    } else {
        if (statusInitialized_)
            return;
        status_ = ServiceStatus();
        status_.serviceType = shareProcess ? 0x20 : 0x10;
        status_.currentState = ServiceState::Stopped;
        statusInitialized_ = true;
    }
}

bool Service::ReportStatus()
{
    ServiceStatus status;
    if (Lock lock = Lock(statusLock_)) {
    } else {
        status = status_;
    }
    return ServiceDispatcher::SetStatus(statusHandle_, status);
}

uint32_t Service::CurrentState()
{
    Lock lock(statusLock_);
    return status_.currentState;
}

void Service::SetCurrentState(uint32_t state)
{
    Lock lock(statusLock_);
    status_.currentState = state;
}

unsigned int Service::RunServices(const QVector<ServiceTableEntry>& table)
{
    if (table.isEmpty())
        return ServiceError::InvalidParameter;
    const ServiceTableEntry entry = table.first();
    return ServiceDispatcher::Run(
        entry.serviceName, [entry](const QStringList& arguments) { entry.routine(arguments); });
}

void Service::ServiceMainRoutine(const QStringList& arguments)
{
    statusHandle_ = ServiceDispatcher::RegisterHandler(
        serviceName_, [this](uint32_t control, uint32_t eventType, const ServiceEventData& data) {
            return static_cast<uint32_t>(ServiceCommandRoutine(control, eventType, &data, this));
        });
    if (statusHandle_ == 0)
        return;

    uint32_t accepted = (capabilities_ & CAPABILITIES_PowerEvent) ? uint32_t(ServiceAccept::PowerEvent) : 0u;
    if (capabilities_ & CAPABILITIES_SessionChange)
        accepted |= ServiceAccept::SessionChange;
    if (capabilities_ & CAPABILITIES_PauseContinue)
        accepted |= ServiceAccept::PauseContinue;
    if (capabilities_ & CAPABILITIES_Shutdown)
        accepted |= ServiceAccept::Shutdown;
    if (capabilities_ & CAPABILITIES_Stop)
        accepted |= ServiceAccept::Stop | ServiceAccept::Shutdown;
    if (Lock lock = Lock(statusLock_)) {
    } else {
        status_.controlsAccepted = accepted;
        status_.currentState = ServiceState::StartPending;
    }
    if (!ReportStatus())
        return;

    startEvent_ = EventHandle::CreateAutoResetEvent();
    if (!Delegate<void()>::BeginInvokeDetached(Delegate<void()>(this, &Service::ServiceStartRoutine))) {
        // Nobody would ever set the start event: the start failed.
        TOVIK_LOG_INFO(ShortName() << ": Service starting failed");
        SetCurrentState(ServiceState::Stopped);
    } else {
        startEvent_.WaitOne();
    }

    if (!ReportStatus()) {
        SetCurrentState(ServiceState::Stopped);
        ReportStatus();
    }
}

void Service::ServiceStartRoutine()
{
    SynchronizeInvoke::SetCurrentThreadName(ShortName() + QStringLiteral("::ServiceStartRoutine()"));
    try {
        serviceThread_ = QSharedPointer<SingleThreadSynchronizeInvoke>(
            new SingleThreadSynchronizeInvoke(ShortName() + QStringLiteral("::Invoker")));
        serviceThread_->Invoke(Delegate<void()>(this, &Service::Invoker_OnStart));
        if (Lock lock = Lock(statusLock_)) {
        } else {
            status_.checkPoint = 0;
            status_.waitHint = 0;
            status_.currentState = ServiceState::Running;
        }
        if (capabilities_ & CAPABILITIES_DeviceEvent)
            deviceNotification_ = ServiceDispatcher::RegisterDeviceNotification(statusHandle_);
        if (capabilities_ & CAPABILITIES_IpAddressChange) {
            if (Lock lock = Lock(addressChangeLock_)) {
            } else {
                addressChangeEvent_ = EventHandle::CreateAutoResetEvent();
                NetworkWatch::NotifyAddressChange(addressChangeEvent_.GetHandle());
            }
            ipTimer_ = serviceThread_->CreateTimer();
            serviceThread_->StartTimer(
                ipTimer_, Delegate<void()>(this, &Service::Invoker_CheckIpTimerRoutine), 333, false);
        }
    } catch (...) {
        TOVIK_LOG_INFO(ShortName() << ": Service starting failed");
        SetCurrentState(ServiceState::Stopped);
    }
    startEvent_.Set();
}

void Service::Invoker_CheckIpTimerRoutine()
{
    if (Lock lock = Lock(addressChangeLock_)) {
    } else {
        // An auto-reset event: the test consumes the signal.
        if (!addressChangeEvent_ || !addressChangeEvent_.WaitOne(0))
            return;
        NetworkWatch::NotifyAddressChange(addressChangeEvent_.GetHandle());
    }
    Invoker_OnGlobalIpAddressChanged();
}

void Service::CloseAddressChangeWatch()
{
    if (!(capabilities_ & CAPABILITIES_IpAddressChange))
        return;
    Lock lock(addressChangeLock_);
    if (addressChangeEvent_) {
        NetworkWatch::CancelAddressChange(addressChangeEvent_.GetHandle());
        addressChangeEvent_.Dispose();
        addressChangeEvent_ = EventHandle();
    }
}

unsigned long Service::ServiceCommandRoutine(
    unsigned long control, unsigned long eventType, const ServiceEventData* eventData, void* context)
{
    Service* service = static_cast<Service*>(context);
    const uint32_t state = service->CurrentState();
    if (IsPending(state))
        return 0;

    switch (control) {
    case ServiceControlCode::Stop:
        if (state != ServiceState::Running && state != ServiceState::Paused)
            break;
        try {
            service->SetCurrentState(ServiceState::StopPending);
            service->ReportStatus();
            service->serviceThread_->Invoke(Delegate<void()>(service, &Service::Invoker_OnStop));
            service->serviceThread_->Dispose(false);
            service->CloseAddressChangeWatch();
            service->SetCurrentState(ServiceState::Stopped);
            service->ReportStatus();
            if (service->deviceNotification_) {
                ServiceDispatcher::UnregisterDeviceNotification(service->deviceNotification_);
                service->deviceNotification_ = 0;
            }
        } catch (...) {
            TOVIK_LOG_INFO(service->ShortName() << ": Service stopping failed");
            service->SetCurrentState(state);
            service->ReportStatus();
        }
        break;
    case ServiceControlCode::Pause:
        if (state != ServiceState::Running)
            break;
        try {
            service->SetCurrentState(ServiceState::PausePending);
            service->ReportStatus();
            service->serviceThread_->InvokeAsync(Delegate<void()>(service, &Service::Invoker_OnPause));
            service->SetCurrentState(ServiceState::Paused);
            service->ReportStatus();
        } catch (...) {
            TOVIK_LOG_INFO(service->ShortName() << ": Service pausing failed");
            service->SetCurrentState(ServiceState::Running);
            service->ReportStatus();
        }
        break;
    case ServiceControlCode::Continue:
        if (state != ServiceState::Paused)
            break;
        try {
            service->SetCurrentState(ServiceState::ContinuePending);
            service->ReportStatus();
            service->serviceThread_->InvokeAsync(Delegate<void()>(service, &Service::Invoker_OnContinue));
            service->SetCurrentState(ServiceState::Running);
            service->ReportStatus();
        } catch (...) {
            TOVIK_LOG_INFO(service->ShortName() << ": Service continuing failed");
            service->SetCurrentState(ServiceState::Paused);
            service->ReportStatus();
        }
        break;
    case ServiceControlCode::Interrogate:
        service->ReportStatus();
        break;
    case ServiceControlCode::Shutdown:
        try {
            service->serviceThread_->Invoke(Delegate<void()>(service, &Service::Invoker_OnShutdown));
            service->serviceThread_->Dispose(false);
            service->CloseAddressChangeWatch();
            // A paused service is shut down as well as a running one.
            if (state == ServiceState::Running || state == ServiceState::Paused) {
                service->SetCurrentState(ServiceState::Stopped);
                service->ReportStatus();
            }
        } catch (...) {
            TOVIK_LOG_INFO(service->ShortName() << ": Service shutdown failed");
            service->SetCurrentState(state);
            service->ReportStatus();
        }
        break;
    case ServiceControlCode::DeviceEvent:
        try {
            if (eventType != kDeviceArrival && eventType != kDeviceRemoveComplete)
                break;
            const QString path = ToDevicePath(eventData ? eventData->deviceInterfaceName : QString());
            if (eventType == kDeviceArrival)
                service->serviceThread_->InvokeAsync(
                    Delegate<void(QString)>(service, &Service::Invoker_OnGlobalDeviceInserted), path);
            else
                service->serviceThread_->InvokeAsync(
                    Delegate<void(QString)>(service, &Service::Invoker_OnGlobalDeviceRemoved), path);
        } catch (...) {
            TOVIK_LOG_INFO(service->ShortName() << ": Service device event handling failed");
        }
        break;
    case ServiceControlCode::PowerEvent:
        try {
            service->serviceThread_->InvokeAsync(
                Delegate<void(unsigned long)>(service, &Service::Invoker_OnPowerEvent), eventType);
        } catch (...) {
            TOVIK_LOG_INFO(service->ShortName() << ": Service power event handling failed");
        }
        break;
    case ServiceControlCode::SessionChange:
        try {
            const unsigned long sessionId = eventData ? eventData->sessionId : 0;
            service->serviceThread_->InvokeAsync(
                Delegate<void(unsigned long, unsigned long)>(service, &Service::Invoker_OnSessionChange), eventType,
                sessionId);
        } catch (...) {
            TOVIK_LOG_INFO(service->ShortName() << ": Service session change handling failed");
        }
        break;
    default:
        try {
            service->serviceThread_->InvokeAsync(
                Delegate<void(unsigned int)>(service, &Service::Invoker_OnCustomCommand),
                static_cast<unsigned int>(control));
            TOVIK_LOG_INFO(service->ShortName() << ": Service custom command succeeded");
        } catch (...) {
            TOVIK_LOG_INFO(service->ShortName() << ": Service custom command failed");
        }
        break;
    }
    return 0;
}

unsigned int Service::Install() { return InstallRound(true); }

unsigned int Service::InstallRound(bool mayRetry)
{
    if (unsigned int error = ServiceControl::CanManage())
        return error;
    ServiceConfig config;
    config.name = serviceName_;
    config.displayName = serviceName_;
    config.command = QStringList() << ProgramPath();
    config.serviceType = 0x10;
    config.startType = ServiceStartType::Automatic;
    config.errorControl = 1;
    const unsigned int error = ServiceControl::Create(config);
    if (error == ServiceError::Exists) {
        // One fresh attempt: a service that cannot be removed must not send us round for ever.
        if (!mayRetry)
            return error;
        Uninstall();
        return InstallRound(false);
    }
    if (error != 0)
        return error;
    if (!description_.isEmpty())
        ServiceControl::SetDescription(serviceName_, description_);
    if (restartCount_ > 0) {
        QVector<ServiceFailureAction> actions;
        for (int i = 0; i < restartCount_; ++i) {
            ServiceFailureAction restart;
            restart.type = ServiceFailureAction::Restart;
            restart.delayMs = static_cast<uint32_t>(restartDelay_.GetTotalSeconds() * 1000);
            actions.append(restart);
        }
        actions.append(ServiceFailureAction());
        ServiceControl::SetFailureActions(serviceName_, static_cast<uint32_t>(resetPeriod_.GetTotalSeconds()), actions);
    }
    return 0;
}

unsigned int Service::StopAndWait(bool* stopped)
{
    ServiceStatus status;
    unsigned int lastError = ServiceControl::Control(serviceName_, ServiceControlCode::Stop, &status);
    unsigned int result = lastError;
    int rounds = 0;
    bool queried = ServiceControl::QueryStatus(serviceName_, &status) == 0;
    while (queried && status.currentState != ServiceState::Stopped && rounds < kStopRounds) {
        result = lastError;
        // Ends early when the state changes: the rounds only bound the wait.
        ServiceControl::WaitForStatusChange(serviceName_, status, kStopRoundMs);
        lastError = 0;
        if (ServiceControl::QueryStatus(serviceName_, &status) == 0 && status.currentState != ServiceState::StopPending
            && status.currentState != ServiceState::Stopped)
            lastError = ServiceControl::Control(serviceName_, ServiceControlCode::Stop, &status);
        queried = ServiceControl::QueryStatus(serviceName_, &status) == 0;
        ++rounds;
    }
    *stopped = queried && status.currentState == ServiceState::Stopped;
    return *stopped ? 0 : result;
}

unsigned int Service::Uninstall()
{
    if (unsigned int error = ServiceControl::CanManage())
        return error;
    ServiceConfig config;
    const unsigned int error = ServiceControl::QueryConfig(serviceName_, &config);
    if (error == ServiceError::DoesNotExist)
        return 0;
    if (error != 0)
        return error;
    bool stopped = false;
    StopAndWait(&stopped);
    ServiceControl::Delete(serviceName_);
    // In place of a fixed pause: until the old process has gone, or the pause has passed.
    ServiceControl::WaitForExit(serviceName_, kUninstallPauseMs);
    return 0;
}

unsigned int Service::Stop()
{
    if (unsigned int error = ServiceControl::CanManage())
        return error;
    ServiceConfig config;
    if (unsigned int error = ServiceControl::QueryConfig(serviceName_, &config))
        return error;
    bool stopped = false;
    const unsigned int result = StopAndWait(&stopped);
    // Not stopped within the rounds is a failure even when the last control went through.
    if (!stopped && result == 0)
        return ServiceError::RequestTimeout;
    return result;
}

unsigned int Service::Start()
{
    if (unsigned int error = ServiceControl::CanManage())
        return error;
    ServiceConfig config;
    unsigned int error = ServiceControl::QueryConfig(serviceName_, &config);
    if (error == ServiceError::DoesNotExist) {
        if (unsigned int installed = Install())
            return installed;
        error = ServiceControl::QueryConfig(serviceName_, &config);
    }
    if (error != 0)
        return error;
    if (config.startType != ServiceStartType::Automatic) {
        if (unsigned int changed = ServiceControl::ChangeStartType(serviceName_, ServiceStartType::Automatic))
            TOVIK_LOG_WARN(
                ShortName() << ": ChangeServiceConfig failed. Starting service without changing the config to Auto "
                               "Start. Error = "
                            << changed);
    }
    return ServiceControl::Start(serviceName_);
}

unsigned int Service::DisableConflictingServices()
{
    if (unsigned int error = ServiceControl::CanManage())
        return error;
    QStringList opened;
    for (const QString& name : conflictingServices_) {
        ServiceConfig config;
        const unsigned int error = ServiceControl::QueryConfig(name, &config);
        if (error == 0)
            opened << name;
        else if (error != ServiceError::DoesNotExist)
            TOVIK_LOG_WARN(
                ShortName() << ": Cannot open service for ServiceName '" << name << "', error code: " << error);
    }
    if (opened.isEmpty()) {
        TOVIK_LOG_INFO(ShortName() << ": No conflicting services found");
        return 0;
    }
    for (const QString& name : opened) {
        if (unsigned int error = ServiceControl::ChangeStartType(name, ServiceStartType::Disabled))
            TOVIK_LOG_WARN(ShortName() << ": ChangeServiceConfig failed. Error = " << error);
        ServiceStatus status;
        ServiceControl::Control(name, ServiceControlCode::Stop, &status);
    }
    for (int round = 0; round < kStopRounds; ++round) {
        QStringList running;
        ServiceStatus firstStatus;
        for (const QString& name : opened) {
            ServiceStatus status;
            if (ServiceControl::QueryStatus(name, &status) != 0 || status.currentState == ServiceState::Stopped)
                continue;
            if (running.isEmpty())
                firstStatus = status;
            running << name;
        }
        if (running.isEmpty())
            break;
        ServiceControl::WaitForStatusChange(running.first(), firstStatus, kStopRoundMs);
        for (const QString& name : running) {
            ServiceStatus status;
            if (ServiceControl::QueryStatus(name, &status) == 0 && status.currentState != ServiceState::StopPending
                && status.currentState != ServiceState::Stopped)
                ServiceControl::Control(name, ServiceControlCode::Stop, &status);
        }
    }
    return 0;
}

}
}
