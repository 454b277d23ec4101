#include "Network/Private/SystemNotificationWatcher.h"

#include "Network/DeviceManager.h"
#include "Network/Private/SystemNames.h"
#include "Platform/Devices.h"
#include "Platform/NetworkWatch.h"
#include "System/Logger.h"

#include <QSocketNotifier>

#include <utility>
#include <vector>

namespace Tovik {
namespace Network {
namespace Private {

namespace {
const int kAddressPollMs = 333;
}

SystemNotificationWatcher::SystemNotificationWatcher(DeviceManager* manager)
    : manager_(manager)
    , notifier_(nullptr)
    , watchingAddress_(false)
    , addressTimer_(0)
{
}

SystemNotificationWatcher::~SystemNotificationWatcher() { Stop(); }

QString SystemNotificationWatcher::ToDevicePath(const QString& interfaceName)
{
    QString path = interfaceName;
    path.remove(QStringLiteral("\\\\?\\"), Qt::CaseInsensitive);
    path.replace(QLatin1Char('#'), QLatin1Char('\\'));
    return path;
}

bool SystemNotificationWatcher::Start()
{
    if (invoker_)
        return true;
    invoker_.reset(new System::SingleThreadSynchronizeInvoke(QStringLiteral("SystemNotificationWatcher::Invoker")));
    bool opened = false;
    invoker_->Invoke(Delegate<void(bool*)>(this, &SystemNotificationWatcher::Invoker_Open), &opened);
    if (!opened)
        Stop();
    return opened;
}

void SystemNotificationWatcher::Stop()
{
    if (!invoker_)
        return;
    invoker_->Invoke(Delegate<void()>(this, &SystemNotificationWatcher::Invoker_Close));
    invoker_->Dispose(false);
    invoker_.reset();
}

void SystemNotificationWatcher::Invoker_Open(bool* opened)
{
    monitor_.reset(new Platform::DeviceMonitor());
    if (monitor_->Start()) {
        // The notifier belongs to the worker's thread, where it is also deleted.
        notifier_ = new QSocketNotifier(monitor_->Fd(), QSocketNotifier::Read);
        QObject::connect(notifier_, &QSocketNotifier::activated, [this] { Invoker_DispatchDevices(); });
    } else {
        TOVIK_LOG_WARN("SystemNotificationWatcher: device notifications are not available");
        monitor_.reset();
    }

    addressEvent_ = Platform::Event::Create(false);
    watchingAddress_ = Platform::NetworkWatch::NotifyAddressChange(addressEvent_);
    if (watchingAddress_) {
        addressTimer_ = invoker_->CreateTimer();
        invoker_->StartTimer(addressTimer_, Delegate<void()>(this, &SystemNotificationWatcher::Invoker_CheckAddress),
            kAddressPollMs, false);
    } else {
        TOVIK_LOG_WARN("SystemNotificationWatcher: IP address notifications are not available");
    }
    *opened = monitor_ || watchingAddress_;
}

void SystemNotificationWatcher::Invoker_Close()
{
    delete notifier_;
    notifier_ = nullptr;
    if (monitor_) {
        monitor_->Stop();
        monitor_.reset();
    }
    if (watchingAddress_) {
        invoker_->DisposeTimer(addressTimer_);
        Platform::NetworkWatch::CancelAddressChange(addressEvent_);
        watchingAddress_ = false;
    }
}

void SystemNotificationWatcher::Invoker_DispatchDevices()
{
    if (!monitor_)
        return;
    std::vector<std::pair<bool, QString>> changes;
    monitor_->Dispatch([&changes](bool arrived, const Platform::DeviceInterface& device) {
        changes.emplace_back(arrived, ToDevicePath(Platform::Devices::InterfaceName(device)));
    });
    for (const auto& change : changes) {
        if (change.first)
            manager_->ProcessGlobalDeviceInserted(change.second);
        else
            manager_->ProcessGlobalDeviceRemoved(change.second);
    }
}

void SystemNotificationWatcher::Invoker_CheckAddress()
{
    if (!watchingAddress_ || !addressEvent_.Wait(0))
        return;
    // Each request answers once: ask again before handling this change.
    Platform::NetworkWatch::NotifyAddressChange(addressEvent_);
    manager_->ProcessGlobalIpAddressChanged();
}

}
}
}
