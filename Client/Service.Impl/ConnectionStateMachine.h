#pragma once

#include "Network/DeviceKind.h"
#include "Network/DeviceState.h"
#include "Network/NetworkStatistics.h"
#include "Network/State.h"
#include "System/CriticalSection.h"
#include "System/DateTime.h"
#include "System/SynchronizeInvoke.h"
#include "System/TimeSpan.h"

#include <QList>
#include <QSharedPointer>
#include <QString>

#include <atomic>
#include <memory>
#include <utility>

namespace Tovik {

namespace Network {
class Device;
}

// The connection state of the current main device: the states, their entries with the timer,
// flag and client work that goes with each, the connect/disconnect/scan requests, the turn
// off/on queue and the device events that drive it. Every Invoker_ operation runs on the
// invoker given at construction; the timers are that invoker's. A machine lives in a shared
// pointer: what it queues holds it weakly, so work still queued when it stops or goes is dropped.
class ConnectionStateMachine : public std::enable_shared_from_this<ConnectionStateMachine>
{
public:
    // What the machine needs of the service around it.
    class Host
    {
    public:
        virtual ~Host() = default;
        virtual Network::Device* GetDevice(Network::DEVICE_KIND kind) = 0;
        virtual QList<Network::Device*> GetExclusiveDevices(Network::Device* device) = 0;
        virtual void PushState(Network::STATE displayedState) = 0;
        virtual void PushNetworkStatistics(const Network::NetworkStatistics& statistics) = 0;
        virtual void PushConnectedTime(const System::DateTime& time) = 0;
        virtual void PushTimeToStartConnecting(const System::DateTime& time) = 0;
        virtual bool IsAutoConnectEnabled() = 0;
        virtual System::DateTime Now() = 0;
        // Blocks the service thread; the pause before an automatic connect.
        virtual void Pause(int milliseconds) = 0;
        virtual void TrafficPass() = 0;
        virtual void SetWwanConnected(bool connected) = 0;
        // Leaving Connected: the base-station entry of the statistics.
        virtual void ConnectionLeft() = 0;
        virtual void SetCurrentGateway(const QString& gateway) = 0;
        virtual void ReloadBaseStationSettings() = 0;
        virtual void CheckPreferredWifiNetworks() = 0;
        virtual void TurnOffWifiDevice(Network::DEVICE_KIND kind) = 0;
        virtual void TurnOnWifiDevice(Network::DEVICE_KIND kind) = 0;
        virtual void ProcessWifiDeviceStateChanged(Network::DEVICE_KIND kind, Network::DEVICE_STATE state) = 0;
        virtual void ProcessFixedDeviceStateChanged(Network::DEVICE_KIND kind, Network::DEVICE_STATE state) = 0;
        // The statistics manager's records of scans and connections; dropped while it is not started.
        virtual void AddScanningSuccess(const QString& deviceId) = 0;
        virtual void AddScanningFailure(const QString& deviceId) = 0;
        virtual void AddConnectedNetworkEntry(
            const QString& deviceId, const QString& baseStationId, Network::NETWORK_TECHNOLOGY technology) = 0;
        virtual void AddConnectionFailure(const QString& deviceId, const QString& baseStationId, const QString& phase,
            Network::NETWORK_TECHNOLOGY technology) = 0;
    };

    static const int ConnectionFailShownMs = 5000;
    static const int FailureWindowSeconds = 240;
    static const int RelaxationFailureCount = 5;
    static const int AutoconnectPauseMs = 500;
    static const unsigned int ScanFailureQuietMs = 5000;

    static std::shared_ptr<ConnectionStateMachine> Create(
        Host& host, QSharedPointer<System::SynchronizeInvoke> invoker, System::CriticalSection& lock);
    ~ConnectionStateMachine();
    ConnectionStateMachine(const ConnectionStateMachine&) = delete;
    ConnectionStateMachine& operator=(const ConnectionStateMachine&) = delete;

    // Timers are created here and disposed by Stop; both on the invoker.
    void Invoker_Start();
    void Invoker_Stop();

    Network::STATE GetState();
    Network::STATE GetDisplayedState();
    Network::DEVICE_KIND GetCurrentMainDeviceKind();
    void SetCurrentKinds(Network::DEVICE_KIND wifiKind, Network::DEVICE_KIND fixedKind);
    Network::NetworkStatistics GetNetworkStatistics();
    // The main record itself, for the traffic tick; the caller holds the lock.
    Network::NetworkStatistics& NetworkStatisticsMain() { return networkStatisticsMain_; }
    // Empties the turn-off/on queue (a Wi-Fi radio switched off by hand); the caller holds the lock.
    void ClearTurnOnOffQueue()
    {
        devicesToTurnOff_.clear();
        deviceToTurnOn_ = Network::DEVICE_KIND_Null;
    }
    System::DateTime GetConnectedTime();
    System::DateTime GetTimeToStartConnecting();
    bool IsRelaxationRequired();
    bool IsConnectionFailShown();
    int GetConnectionFailureCount();

    // Requests from any thread: each posts its work to the invoker.
    void StartConnecting();
    void StartDisconnecting();
    void StartScanning();
    void StartConnectingIfReadyToConnect();
    void TurnOnDevice();
    void TurnOffDevice();
    void TurnOnWifi();
    void TurnOffWifi();
    // The device manager's reports, from its threads.
    void ProcessDeviceStateChanged(Network::DEVICE_KIND kind, Network::DEVICE_STATE deviceState);
    void ProcessScanningSucceeded(Network::DEVICE_KIND kind, const QString& networkName, const QString& baseStationId,
        int signalQuality, int signalStrength, double referenceSignalQuality, int referenceSignalStrength,
        int signalQualityPercent);
    void ProcessScanningFailed(Network::DEVICE_KIND kind);
    void ProcessConnectionFailed(Network::DEVICE_KIND kind, const QString& phase);

    void Invoker_StartConnecting(bool force);
    void Invoker_StartConnectingIfReadyToConnect();
    void Invoker_StartDisconnecting();
    void Invoker_StartScanning();
    void Invoker_ProcessDelayedTurnOnOff();
    void Invoker_TurnOffMainDevice(Network::DEVICE_KIND kind);
    void Invoker_TurnOnMainDevice(Network::DEVICE_KIND kind);

    void Invoker_ProcessDeviceStateChanged(Network::DEVICE_KIND kind, Network::DEVICE_STATE deviceState);
    void Invoker_ProcessMainDeviceStateChanged(Network::DEVICE_KIND kind, Network::DEVICE_STATE deviceState);
    void Invoker_ProcessScanningSucceeded(Network::DEVICE_KIND kind, QString networkName, QString baseStationId,
        int signalQuality, int signalStrength, double referenceSignalQuality, int referenceSignalStrength,
        int signalQualityPercent);
    void Invoker_ProcessScanningFailed(Network::DEVICE_KIND kind);
    void Invoker_ProcessConnectionFailed(Network::DEVICE_KIND kind, QString phase);

    // The reset for a new current main device, up to and including the mapping of its present
    // state; statistics is the fresh record the device starts with.
    void Invoker_ResetForMainDevice(Network::DEVICE_KIND kind, const Network::NetworkStatistics& statistics);

    void Invoker_NotifyAutoconnectTimeoutTimerRoutine();
    void Invoker_NotifyConnectionFailTimeoutTimerRoutine();
    void Invoker_RefreshDeviceState();
    void RemoveOldConnectionFailures();

    void Invoker_GotoDeviceAbsentState();
    void Invoker_GotoScanningState();
    void Invoker_GotoReadyToConnectState();
    void Invoker_GotoNoNetworkState();
    void Invoker_GotoConnectingState();
    void Invoker_GotoConnectionFailState();
    void Invoker_GotoObtainingIpState();
    void Invoker_GotoConnectionStatusCheckState();
    void CountTrafficBeforeFirstSample();
    void Invoker_GotoConnectedState(bool retrieveConnectedTimeFromDevice, unsigned int connectionId);
    void Invoker_GotoSoftwareOffState();
    void Invoker_GotoHardwareOffState();
    void Invoker_GotoSimAbsentState();
    void Invoker_GotoPasswordRequiredState();
    void Invoker_GotoPasswordResetRequiredState();
    void Invoker_GotoCardUnlockCodeRequiredState();
    void Invoker_GotoWaitAutoconnectState(System::TimeSpan delay);
    void Invoker_GotoPermissionDeniedState();

private:
    ConnectionStateMachine(
        Host& host, QSharedPointer<System::SynchronizeInvoke> invoker, System::CriticalSection& lock);

    template <auto Method, typename Signature = decltype(Method)> struct Queued;
    template <auto Method, typename... A> struct Queued<Method, void (ConnectionStateMachine::*)(A...)>
    {
        using Routine = System::Delegate<void(std::weak_ptr<ConnectionStateMachine>, A...)>;
        static void Run(std::weak_ptr<ConnectionStateMachine> machine, A... args)
        {
            const std::shared_ptr<ConnectionStateMachine> alive = machine.lock();
            if (alive && !alive->stopped_)
                ((*alive).*Method)(args...);
        }
    };
    // Queues the member on the invoker; it runs only if the machine is still there, and not
    // stopped, by then.
    template <auto Method, typename... V> void Post(V&&... args)
    {
        using Call = Queued<Method>;
        invoker_->InvokeAsync(typename Call::Routine(&Call::Run), weak_from_this(), std::forward<V>(args)...);
    }

    void ChangeState(Network::STATE newState);
    void Invoker_ProcessStateChanged(Network::STATE oldState, Network::STATE newState);
    void StopConnectionFailTimer();
    // Sets the shown failure and starts its timer; the state stays as it is.
    void ShowConnectionFail();
    void StopAutoconnectTimer();
    Network::Device* MainDevice();
    void PushStatisticsAndState();
    void FillTurnOn(Network::Device* device);

    Host& host_;
    const QSharedPointer<System::SynchronizeInvoke> invoker_;
    std::atomic<bool> stopped_{false};
    System::CriticalSection& lock_;
    unsigned int connectionFailTimerId_;
    unsigned int autoconnectTimerId_;
    Network::STATE state_;
    Network::DEVICE_KIND currentMainDeviceKind_;
    Network::DEVICE_KIND currentWifiDeviceKind_;
    Network::DEVICE_KIND currentFixedDeviceKind_;
    Network::NetworkStatistics networkStatisticsMain_;
    System::DateTime connectedTime_;
    System::DateTime timeToStartConnecting_;
    bool isConnectionFailShown_;
    bool isRelaxationRequired_;
    QList<System::DateTime> connectionFailureTimes_;
    bool isDisconnectRequested_;
    quint32 lastScanningFailureTick_;
    QList<Network::DEVICE_KIND> devicesToTurnOff_;
    Network::DEVICE_KIND deviceToTurnOn_;
};

}
