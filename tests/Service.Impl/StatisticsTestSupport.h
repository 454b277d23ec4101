#pragma once

#include "ServiceSettings.h"
#include "Statistics/ServiceStatisticsManager.h"
#include "Statistics/StatisticsDeviceSource.h"
#include "System/Delegate.h"
#include "System/Settings.h"

#include "LoopbackDns.h"
#include "Platform/Clock.h"
#include "Platform/Network.h"
#include "TestRoot.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QtEndian>

#include <atomic>
#include <mutex>

// Devices the statistics manager sees, by kind.
class FakeDevices : public Tovik::Statistics::StatisticsDeviceSource
{
public:
    bool GetInitializedDevice(Tovik::Network::DEVICE_KIND kind, Tovik::Network::DeviceInfo& info,
        Tovik::Network::DEVICE_STATE& state) override
    {
        std::lock_guard<std::mutex> guard(lock_);
        auto it = devices_.find(kind);
        if (it == devices_.end())
            return false;
        info = it->first;
        state = it->second;
        return true;
    }
    void Set(
        Tovik::Network::DEVICE_KIND kind, const QString& imei, const QString& model, Tovik::Network::DEVICE_STATE state)
    {
        Tovik::Network::DeviceInfo info;
        info.SetImei(imei);
        info.SetSupportedNetworkTechnologies(Tovik::Network::NETWORK_TECHNOLOGY_3g);
        info.SetModelName(model);
        std::lock_guard<std::mutex> guard(lock_);
        devices_[kind] = qMakePair(info, state);
    }
    void SetState(Tovik::Network::DEVICE_KIND kind, Tovik::Network::DEVICE_STATE state)
    {
        std::lock_guard<std::mutex> guard(lock_);
        devices_[kind].second = state;
    }

private:
    std::mutex lock_;
    QMap<int, QPair<Tovik::Network::DeviceInfo, Tovik::Network::DEVICE_STATE>> devices_;
};

// A test's own settings, tick clock and wall clock.
class StatisticsTest : public RootedTest
{
protected:
    void SetUp() override
    {
        Tovik::System::Settings::InitializeSettings(Tovik::ServiceSettings::ProductRoot);
        Platform::Clock::UseSimulated(1000000);
        Platform::SimulatedNetwork table;
        dns_.SetAnswer("localhost", {QStringLiteral("127.0.0.1")});
        table.dnsPort = dns_.Port();
        Platform::Network::UseSimulated(table);
        SetNow(Tovik::System::DateTime(true, 2026, 3, 10, 12, 0, 0));
        Tovik::Statistics::ServiceStatisticsManager::SetTimeSource(
            [] { return Tovik::System::DateTime(nowValue_.load()); });
    }
    void TearDown() override
    {
        Tovik::Statistics::ServiceStatisticsManager::SetTimeSource(nullptr);
        Platform::Clock::UseMachine();
        Platform::Network::UseMachine();
    }

    static void SetNow(const Tovik::System::DateTime& now) { nowValue_ = now.GetValue(); }
    static Tovik::System::DateTime Now() { return Tovik::System::DateTime(nowValue_.load()); }
    // Moves both clocks; the manager's timers run before it returns.
    static void Advance(Tovik::Statistics::ServiceStatisticsManager& manager, long long seconds)
    {
        nowValue_ += seconds;
        Platform::Clock::Advance(static_cast<uint64_t>(seconds) * 1000u);
        Barrier(manager);
    }
    // Waits until the manager's thread has run the timers that are due by now: the clock posts
    // that run, but a waiting call may be served first, so the barrier runs them itself.
    static void Barrier(Tovik::Statistics::ServiceStatisticsManager& manager)
    {
        auto invoker = manager.GetInvoker();
        if (invoker)
            invoker->Invoke(
                Tovik::System::Delegate<void()>(static_cast<Tovik::System::SynchronizeInvoke*>(invoker.get()),
                    &Tovik::System::SynchronizeInvoke::RunDueTimers));
    }
    static void Noop() { }

    inline static std::atomic<long long> nowValue_{0};
    LoopbackDns dns_;
};

// Writes the raw statistics file as the manager writes it.
inline void WriteRawStatisticsFile(const Tovik::System::DateTime& start, const Tovik::System::DateTime& end,
    const Tovik::Statistics::ServiceRawStatistics& raw)
{
    using Tovik::Statistics::ServiceStatisticsManager;
    const QByteArray payload = ServiceStatisticsManager::EncodeRawStatistics(start, end, raw);
    QByteArray file(4, '\0');
    qToLittleEndian(ServiceStatisticsManager::ComputeChecksum(payload.constData(), payload.size()), file.data());
    QDir().mkpath(ServiceStatisticsManager::GetStatisticsDirectory());
    QFile f(ServiceStatisticsManager::GetStatisticsDirectory() + "/RawStatistics.bin");
    f.open(QIODevice::WriteOnly);
    f.write(file + payload);
}
