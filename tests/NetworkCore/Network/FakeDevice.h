/*
 * Lets tests run a DeviceManager against fake back-ends and check what it asked of them.
 * FakeBackEnds registers a factory for each kind a test names, and that factory builds a
 * FakeDevice which writes the calls it gets to the test's Journal. Tests wait on the Journal,
 * reach the device through Fake, and steer it through its public fields and the Device methods it
 * makes public. Subscriptions covers the opposite direction, turning raised events into lambda
 * calls. Devices and factories hold the Journal by raw pointer, so it must outlive them.
 */
#pragma once

#include "Network/Device.h"
#include "Network/DeviceManager.h"
#include "Network/Private/DeviceFactories.h"

#include "System/Delegate.h"
#include "System/Event.h"

#include <QStringList>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

// What happened, in order, across threads; tests wait for entries instead of sleeping.
class Journal
{
public:
    void Add(const QString& entry)
    {
        {
            std::lock_guard<std::mutex> guard(lock_);
            entries_ << entry;
        }
        // Notified after the inner scope has released the mutex, so a woken waiter does not at
        // once block on it.
        changed_.notify_all();
    }
    QStringList Entries() const
    {
        std::lock_guard<std::mutex> guard(lock_);
        return entries_;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> guard(lock_);
        entries_.clear();
    }
    // Waits until the journal holds at least count entries; false after the time-out.
    bool WaitForCount(int count, int timeoutMs = 10000) const
    {
        std::unique_lock<std::mutex> guard(lock_);
        // The count is a total since the last Clear, not a number of new entries: with 3 entries
        // present, a wait for 3 returns at once, and waiting for two more means asking for 5.
        return changed_.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] { return entries_.size() >= count; });
    }
    // Matches a whole entry, kind prefix included, and also succeeds for one added before the
    // call. It cannot tell a repeated entry from its first occurrence; use WaitForCount or Clear
    // for that.
    bool WaitFor(const QString& entry, int timeoutMs = 10000) const
    {
        std::unique_lock<std::mutex> guard(lock_);
        return changed_.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] { return entries_.contains(entry); });
    }

private:
    mutable std::mutex lock_;
    mutable std::condition_variable changed_;
    QStringList entries_;
};

// Subscribes lambdas to events. Keep it alive longer than the events it listens to (declare it
// first), or have the events' owners gone before it.
class Subscriptions
{
public:
    // The argument types are deduced from the event and F from the callable; a std::function
    // parameter could not be deduced from a lambda, so the conversion happens inside.
    template <typename... A, typename F> void On(Tovik::System::Event<void(A...)>& event, F function)
    {
        auto* listener = new Listener<A...>(std::function<void(A...)>(function));
        owned_.emplace_back(listener);
        event += Tovik::System::Delegate<void(A...)>(listener, &Listener<A...>::Call);
    }

private:
    // A common base with a virtual destructor lets one vector own and correctly delete listeners
    // of different signatures.
    struct Base
    {
        virtual ~Base() = default;
    };
    template <typename... A> struct Listener : Base
    {
        explicit Listener(std::function<void(A...)> f)
            : function(std::move(f))
        {
        }
        void Call(A... args) { function(args...); }
        std::function<void(A...)> function;
    };
    // Delegates keep the listeners' addresses, so each listener lives on the heap: growth of the
    // vector moves the pointers, not the objects.
    std::vector<std::unique_ptr<Base>> owned_;
};

// A device back-end for tests: it records what the manager asks of it and exposes the raisers.
class FakeDevice : public Tovik::Network::Device
{
public:
    FakeDevice(Tovik::Network::DeviceManager* manager, Tovik::Network::DEVICE_KIND kind, Journal* journal,
        bool initializes = true)
        : Device(manager)
        , kind_(kind)
        , journal_(journal)
        , initializes_(initializes)
    {
    }
    ~FakeDevice() override
    {
        // Runs while the base part, and so its events, still exists. The entry ends in
        // subscribed=0 only if both events have no listeners left, which lets a test check that
        // they were unsubscribed before deletion.
        Note(QStringLiteral("Delete subscribed=%1").arg(!DeviceStateChanged.IsEmpty() || !ScanningFailed.IsEmpty()));
    }

    Tovik::Network::DEVICE_KIND GetKind() const override { return kind_; }
    void Initialize() override
    {
        Note(QStringLiteral("Initialize"));
        // With initializes set to false the call is still recorded but IsInitialized stays false,
        // which plays a back-end that fails to initialize.
        initialized_ = initializes_;
    }
    void Deinitialize() override
    {
        Note(QStringLiteral("Deinitialize"));
        // The hook runs after the journal entry and before the base class's own work, so a test
        // can act in the middle of a shutdown.
        if (onDeinitialize)
            onDeinitialize();
        Device::Deinitialize();
    }
    bool IsInitialized() const override { return initialized_; }
    void Start() override
    {
        Device::Start();
        SetStarted(true);
        // Noted last, so a test that waits for this entry finds the device already marked as
        // started.
        Note(QStringLiteral("Start"));
    }
    void Refresh(bool force) override { Note(QStringLiteral("Refresh(%1)").arg(force)); }
    bool TryClose() override
    {
        Note(QStringLiteral("TryClose"));
        return true;
    }
    // This and the other stubs down to RetrieveIpAddress leave no journal entry, so waiting for
    // one would run into the time-out.
    void StartScanning() override { }
    void StartConnecting(const QString&) override { }
    bool StartDisconnecting() override { return false; }
    bool TurnOn() override { return false; }
    bool TurnOff() override { return false; }
    Tovik::System::DateTime GetConnectedTime() override { return Tovik::System::DateTime(); }
    QString RetrieveDefaultGateway() override { return QString(); }
    QString RetrieveIpAddress() override { return QString(); }

    void SetPollingLogEnabled(bool enabled) override { Note(QStringLiteral("PollingLog(%1)").arg(enabled)); }
    void SetSupplicantLogEnabled(bool enabled) override { Note(QStringLiteral("SupplicantLog(%1)").arg(enabled)); }
    void SetConnectionModePreferenceSettings(bool a, bool b) override
    {
        // Flags are printed as numbers: true and false give "ModeSettings(1,0)".
        Note(QStringLiteral("ModeSettings(%1,%2)").arg(a).arg(b));
    }
    bool IsLedSupported() const override { return ledSupported; }
    void SetLedMode(bool enabled) override { Note(QStringLiteral("Led(%1)").arg(enabled)); }
    void ProcessGlobalDeviceInserted(const QString& path) override { Note(QStringLiteral("Inserted ") + path); }
    void ProcessGlobalDeviceRemoved(const QString& path) override { Note(QStringLiteral("Removed ") + path); }
    void ProcessGlobalIpAddressChanged() override { Note(QStringLiteral("IpChanged")); }
    void ProcessSleep() override
    {
        // Noted before the base call, so entries that call leads to come after this one; seeing it
        // does not mean the base has finished.
        Note(QStringLiteral("Sleep"));
        Device::ProcessSleep();
    }
    void ProcessWakeup(quint32 powerEvent) override
    {
        Note(QStringLiteral("Wakeup(%1)").arg(powerEvent));
        Device::ProcessWakeup(powerEvent);
    }
    QStringList GetSupportedDevicePaths() override { return supportedPaths; }
    QString GetExclusivityId() const override { return exclusivityId; }
    bool CheckExclusivity(const QString& ownId, const QString& otherId) const override
    {
        // Without a predicate nothing conflicts; the check is needed because calling an empty
        // std::function throws.
        return conflicts && conflicts(ownId, otherId);
    }
    bool IsThresholdLimitationSupported() const override { return thresholdLimited; }
    void UpdateNetworkProfile() override { Note(QStringLiteral("UpdateNetworkProfile")); }

    using Device::IsAboutToSleep;
    using Device::OnBatteryStatusChanged;
    using Device::OnChangePasswordCompleted;
    using Device::OnConnectionFailed;
    using Device::OnConnectionModePreferenceChangeCompleted;
    using Device::OnDeviceInfoChanged;
    using Device::OnDeviceMessageCacheInitialized;
    using Device::OnDeviceStateChanged;
    using Device::OnDisablePasswordCompleted;
    using Device::OnEnablePasswordCompleted;
    using Device::OnEnterCardUnlockCodeCompleted;
    using Device::OnEnterPasswordCompleted;
    using Device::OnFirmwareUpdateCompleted;
    using Device::OnFirmwareUpdateDetected;
    using Device::OnFirmwareUpdateDownloading;
    using Device::OnFirmwareUpdateInstalling;
    using Device::OnIpAddressChanged;
    using Device::OnMessageDeletedFromCache;
    using Device::OnMessageReceived;
    using Device::OnMessageSendingFailed;
    using Device::OnMessageSendingStarted;
    using Device::OnMessageSendingSucceeded;
    using Device::OnNetworkListRetrievalCompleted;
    using Device::OnNetworkSelectionCompleted;
    using Device::OnResetPasswordCompleted;
    using Device::OnScanningFailed;
    using Device::SetDeviceInfo;
    using Device::SetDeviceState;
    using Device::SetStarted;
    using Device::TryRaiseOnScanningSucceeded;
    using Device::UpdateDeviceState;

    // What Invoker_RetrieveDeviceState reports. Assigning it raises no event by itself, and like
    // the fields below it has no lock, so set it while no other thread reads it.
    Tovik::Network::DEVICE_STATE hardwareState = Tovik::Network::DEVICE_STATE_Absent;
    bool ledSupported = false;
    bool thresholdLimited = false;
    QStringList supportedPaths;
    QString exclusivityId;
    std::function<bool(const QString&, const QString&)> conflicts;
    std::function<void()> onDeinitialize;

protected:
    Tovik::Network::DEVICE_STATE Invoker_RetrieveDeviceState() override { return hardwareState; }

private:
    void Note(const QString& what)
    {
        // The kind goes in front as its integer value, since devices of several kinds may share a
        // journal: a kind of value 2 writes "2 Start". The text is substituted last, so a percent
        // sign in a path stays as it is. A null journal turns recording off.
        if (journal_)
            journal_->Add(QStringLiteral("%1 %2").arg(int(kind_)).arg(what));
    }

    Tovik::Network::DEVICE_KIND kind_;
    Journal* journal_;
    bool initializes_;
    bool initialized_ = false;
};

// Registers fake back-ends for the kinds a test names and puts back what they replaced (a real
// back-end's own factory included), so no test leans on what an earlier one left.
class FakeBackEnds
{
public:
    explicit FakeBackEnds(Journal* journal)
        : journal_(journal)
    {
    }
    ~FakeBackEnds()
    {
        using Tovik::Network::Private::DeviceFactories;
        for (const auto& entry : replaced_) {
            // An empty factory means the kind had none before, so it is unregistered instead of
            // being given an empty one.
            if (entry.second)
                DeviceFactories::Register(entry.first, entry.second);
            else
                DeviceFactories::Unregister(entry.first);
        }
    }

    void Add(Tovik::Network::DEVICE_KIND kind, bool initializes = true)
    {
        // Only the first Add for a kind saves the old factory. A second one, say to change
        // initializes, would find the fake's factory here and the destructor would then put the
        // fake back.
        if (!replaced_.count(kind))
            replaced_[kind] = Tovik::Network::Private::DeviceFactories::Find(kind);
        initializes_[kind] = initializes;
        // Copied to a local so that the lambda captures the pointer itself and not this; the
        // factory then does not depend on the FakeBackEnds object.
        Journal* journal = journal_;
        Tovik::Network::Private::DeviceFactories::Register(
            kind, [kind, journal, initializes](Tovik::Network::DeviceManager* manager) -> Tovik::Network::Device* {
                return new FakeDevice(manager, kind, journal, initializes);
            });
    }

private:
    Journal* journal_;
    std::map<Tovik::Network::DEVICE_KIND, bool> initializes_;
    std::map<Tovik::Network::DEVICE_KIND, Tovik::Network::Private::DeviceFactories::Factory> replaced_;
};

// Gives null when the manager has no device of this kind or the device is not a FakeDevice, so
// check the result before using it.
inline FakeDevice* Fake(Tovik::Network::DeviceManager& manager, Tovik::Network::DEVICE_KIND kind)
{
    return dynamic_cast<FakeDevice*>(manager.GetDevice(kind));
}
