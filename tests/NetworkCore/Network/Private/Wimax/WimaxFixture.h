#pragma once

#include "FakeDevice.h"
#include "LogCapture.h"
#include "TestRoot.h"
#include "WimaxSim.h"

#include "Network/DeviceState.h"
#include "Platform/Clock.h"
#include "Platform/Network.h"
#include "Platform/Testing.h"
#include "System/Delegate.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

// Returns once everything posted to the device's worker before it has run.
struct WimaxWorker : Tovik::Network::Device
{
    static void Sync(Tovik::Network::Device* d)
    {
        if (const auto worker = (d->*(&WimaxWorker::GetWorker))())
            worker->Invoke(Tovik::System::Delegate<void()>(&Nothing));
    }
    static void Nothing() { }
};

// A device of the family under test with the fake library behind it; events go to the journal as
// "<state>", "Failed <phase>", "IP <address>", "ScanOk <name> <quality> <strength>", "ScanFailed".
template <typename D> class WimaxFixture : public RootedTest
{
protected:
    void SetUp() override
    {
        Platform::Clock::UseSimulated(1000000);
        SetAddress(QString());
        log_.reset(new LogCapture(root_.File(QStringLiteral("wimax.log"))));
    }

    void TearDown() override
    {
        if (device_) {
            device_->Deinitialize();
            delete device_;
            device_ = nullptr;
        }
        if (sim_)
            sim_->WaitIdle(10000);
        log_.reset();
        Platform::Testing::Reset();
    }

    // The adapter of the card's MAC 00:1D:E1:01:02:03, with the address when not empty.
    void SetAddress(const QString& address)
    {
        Platform::NetworkAdapter a;
        a.index = 7;
        a.id = QStringLiteral("{wimax}");
        a.description = QStringLiteral("WiMAX adapter");
        a.physicalAddress = QByteArray::fromHex("001DE1010203");
        a.up = true;
        if (!address.isEmpty())
            a.ipv4Addresses << address;
        Platform::SimulatedNetwork table;
        table.adapters.push_back(a);
        Platform::Network::UseSimulated(table);
    }

    void Watch()
    {
        subscriptions_.On(
            device_->DeviceStateChanged, [this](Tovik::Network::DEVICE_KIND, Tovik::Network::DEVICE_STATE s) {
                journal_.Add(
                    Tovik::Network::DeviceStateHelper::DEVICE_STATE_ToString(s).mid(int(strlen("DEVICE_STATE_"))));
            });
        subscriptions_.On(device_->ConnectionFailed,
            [this](Tovik::Network::DEVICE_KIND, QString phase) { journal_.Add(QStringLiteral("Failed ") + phase); });
        subscriptions_.On(device_->IpAddressChanged,
            [this](Tovik::Network::DEVICE_KIND, QString ip) { journal_.Add(QStringLiteral("IP ") + ip); });
        subscriptions_.On(device_->ScanningSucceeded,
            [this](Tovik::Network::DEVICE_KIND, QString name, QString, int quality, int strength, double, int, int) {
                journal_.Add(QStringLiteral("ScanOk %1 %2 %3").arg(name).arg(quality).arg(strength));
            });
        subscriptions_.On(device_->ScanningFailed,
            [this](Tovik::Network::DEVICE_KIND) { journal_.Add(QStringLiteral("ScanFailed")); });
    }

    // Runs everything queued on the library's thread and then on the device's worker.
    void Settle()
    {
        ASSERT_TRUE(sim_->WaitIdle(10000));
        WimaxWorker::Sync(device_);
    }

    void Advance(int ms)
    {
        Platform::Clock::Advance(uint64_t(ms));
        WimaxWorker::Sync(device_);
    }

    QString LogText() const { return log_->Text(); }

    Subscriptions subscriptions_;
    Journal journal_;
    std::unique_ptr<WimaxSim> sim_;
    std::unique_ptr<LogCapture> log_;
    D* device_ = nullptr;
};
