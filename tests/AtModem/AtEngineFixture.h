#pragma once

#include "AtModem.h"
#include "AtScenario.h"
#include "ModemPort.h"
#include "TestRoot.h"

#include "Network/Private/Facilities/AtCommandController.h"
#include "Network/Private/SupportedDevices.h"
#include "Platform/Clock.h"
#include "Platform/Devices.h"
#include "System/Logger.h"

#include <QFile>
#include <QStringList>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <iostream>
#include <memory>
#include <mutex>
#include <vector>

// A list of texts that worker threads add to and tests wait on.
class Recorder
{
public:
    void Add(const QString& text)
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            items_.append(text);
        }
        changed_.notify_all();
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        items_.clear();
    }
    QStringList Items() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return items_;
    }
    bool WaitFor(const std::function<bool(const QStringList&)>& condition, int timeoutMs = 10000)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return condition(items_); });
    }
    bool WaitForItem(const QString& text, int timeoutMs = 10000)
    {
        return WaitFor([&](const QStringList& items) { return items.contains(text); }, timeoutMs);
    }
    bool WaitForPrefix(const QString& prefix, int timeoutMs = 10000)
    {
        return WaitFor(
            [&](const QStringList& items) {
                for (const QString& item : items) {
                    if (item.startsWith(prefix))
                        return true;
                }
                return false;
            },
            timeoutMs);
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    QStringList items_;
};

// A delivered-status report of the message with this reference, to +79991234567 (TS 23.040
// 9.2.2.3; no service-centre address).
inline QString statusReportPdu(int reference)
{
    return QStringLiteral("0006") + QStringLiteral("%1").arg(reference, 2, 16, QLatin1Char('0')).toUpper()
        + QStringLiteral("0B919799214365F7"
                         "62217031850321"
                         "62217031950321"
                         "00");
}

// Receipts of messages not yet saved while hold is set; released at once otherwise.
class HeldReceipts
{
public:
    std::atomic<bool> hold{false};
    void Take(const Tovik::Network::MessageReceipt& receipt)
    {
        if (!hold) {
            receipt.Release();
            return;
        }
        std::lock_guard<std::mutex> guard(mutex_);
        receipts_.push_back(receipt);
    }
    void ReleaseAll()
    {
        std::vector<Tovik::Network::MessageReceipt> receipts;
        {
            std::lock_guard<std::mutex> guard(mutex_);
            receipts.swap(receipts_);
        }
        for (const auto& receipt : receipts)
            receipt.Release();
    }

private:
    std::mutex mutex_;
    std::vector<Tovik::Network::MessageReceipt> receipts_;
};

// The engine's events and its COM-traffic log, as texts.
struct EngineEvents
{
    HeldReceipts held;
    Recorder events;
    Recorder comLog;

    void ComLine(QString line) { comLog.Add(line); }
    void EnterPin(bool ok) { events.Add(QStringLiteral("EnterPinCompleted:%0").arg(ok)); }
    void ResetPin(bool ok) { events.Add(QStringLiteral("ResetPinCompleted:%0").arg(ok)); }
    void ChangePin(bool ok) { events.Add(QStringLiteral("ChangePinCompleted:%0").arg(ok)); }
    void EnablePin(bool ok) { events.Add(QStringLiteral("EnablePinCompleted:%0").arg(ok)); }
    void DisablePin(bool ok) { events.Add(QStringLiteral("DisablePinCompleted:%0").arg(ok)); }
    void UnlockCode(bool ok) { events.Add(QStringLiteral("EnterCardUnlockCodeCompleted:%0").arg(ok)); }
    void StateChanged() { events.Add(QStringLiteral("OperationStateChanged")); }
    void ReadFailed() { events.Add(QStringLiteral("PortReadFailed")); }
    void WriteFailed() { events.Add(QStringLiteral("PortWriteFailed")); }
    // Taken and saved at once, unless held.
    void Sms(QString pdu, Tovik::Network::MessageReceipt receipt)
    {
        held.Take(receipt);
        events.Add(QStringLiteral("SmsReceived:") + pdu);
    }
    void Cbs(QString pdu) { events.Add(QStringLiteral("CbsReceived:") + pdu); }
};

struct DialectInfo
{
    AtModemSimulator::Profile profile;
    Tovik::Network::DEVICE_MODEL deviceModel;
    Tovik::Network::Private::Facilities::AT_DEVICE_MODEL model;
    const char* modelName;
    int pinTries; // with a fresh SIM; -1 where the dialect has no command for them
    int pukTries;
};

inline const DialectInfo& Dialect(AtModemSimulator::Profile profile)
{
    using namespace Tovik::Network;
    using namespace Tovik::Network::Private::Facilities;
    using AtModemSimulator::Profile;
    static const DialectInfo all[] = {
        {Profile::Huawei, DEVICE_MODEL_Huawei, Huawei, "HUAWEI MC-500", 3, 10},
        {Profile::Dravo, DEVICE_MODEL_Dravo, Dravo, "Dravo DM-3100", -1, -1},
        {Profile::DravoIcera, DEVICE_MODEL_DravoIcera, DravoIcera, "Dravo DM-7200", -1, -1},
        {Profile::WqKavo, DEVICE_MODEL_LunetraWqKavo, WqKavo, "LM-400", 3, 10},
        {Profile::ArvelleLteBrisk, DEVICE_MODEL_ArvelleLteBrisk, ArvelleLteBrisk, "Arvelle ALB-100", 3, 10},
        {Profile::ArvelleBrisk, DEVICE_MODEL_ArvelleBrisk, ArvelleBrisk, "Arvelle AB-20", 3, 10},
    };
    for (const DialectInfo& info : all) {
        if (info.profile == profile)
            return info;
    }
    return all[0];
}

// A simulated modem in the test's own root, found through the device tree as a USB modem's AT
// port is, and an engine on the manual clock: polls and time-outs run only when the test advances it.
class AtEngineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureApplication();
        Platform::Clock::UseSimulated(1000);
        logFile_ = root_.File(QStringLiteral("process.log"));
        Tovik::System::Logger::GetInstance()->SetFilename(logFile_);
        Tovik::System::Logger::GetInstance()->SetLogEnabled(true);
    }

    void TearDown() override
    {
        if (HasFailure() && qEnvironmentVariableIsSet("AT_ENGINE_TEST_DUMP"))
            std::cerr << ProcessLog().toStdString() << events_.comLog.Items().join('\n').toStdString() << std::endl;
        engine_.reset();
        modem_.reset();
        Tovik::System::Logger::GetInstance()->SetLogEnabled(false);
        Platform::Clock::UseMachine();
    }

    void StartModem(AtModemSimulator::Profile profile)
    {
        modem_ = std::make_unique<AtModemSimulator::AtModem>(profile);
        std::string error;
        ASSERT_TRUE(modem_->Start(&error)) << error;
    }

    // The AT port of the running modem, as the supported-device table finds it among the devices.
    QString FindAtPort(Tovik::Network::DEVICE_MODEL model)
    {
        for (const Platform::DeviceInterface& device : Platform::Devices::Enumerate()) {
            for (const auto& row : Tovik::Network::Private::SupportedDevices::GetComPortDevices()) {
                if (row.model == model && !device.port.isEmpty()
                    && row.MatchesPort(
                        device.friendlyName, device.vid.toUShort(nullptr, 16), device.pid.toUShort(nullptr, 16)))
                    return device.port;
            }
        }
        return QString();
    }

    void CreateEngine()
    {
        using namespace Tovik::Network::Private::Facilities;
        using Tovik::System::Delegate;
        engine_ = std::make_unique<AtCommandController>(Delegate<void(QString)>(&events_, &EngineEvents::ComLine));
        AtCommandController& e = *engine_;
        e.EnterPinCompleted += Delegate<void(bool)>(&events_, &EngineEvents::EnterPin);
        e.ResetPinCompleted += Delegate<void(bool)>(&events_, &EngineEvents::ResetPin);
        e.ChangePinCompleted += Delegate<void(bool)>(&events_, &EngineEvents::ChangePin);
        e.EnablePinCompleted += Delegate<void(bool)>(&events_, &EngineEvents::EnablePin);
        e.DisablePinCompleted += Delegate<void(bool)>(&events_, &EngineEvents::DisablePin);
        e.EnterCardUnlockCodeCompleted += Delegate<void(bool)>(&events_, &EngineEvents::UnlockCode);
        e.OperationStateChanged += Delegate<void()>(&events_, &EngineEvents::StateChanged);
        e.PortReadFailed += Delegate<void()>(&events_, &EngineEvents::ReadFailed);
        e.PortWriteFailed += Delegate<void()>(&events_, &EngineEvents::WriteFailed);
        e.SmsReceived += Delegate<void(QString, Tovik::Network::MessageReceipt)>(&events_, &EngineEvents::Sms);
        e.CbsReceived += Delegate<void(QString)>(&events_, &EngineEvents::Cbs);
    }

    // Starts the modem (after `arrange` set it up) and opens the engine on its AT port.
    bool Open(AtModemSimulator::Profile profile, const std::function<void(AtModemSimulator::AtModem&)>& arrange = {})
    {
        StartModem(profile);
        if (!modem_ || !modem_->IsRunning())
            return false;
        if (arrange)
            arrange(*modem_);
        const QString port = FindAtPort(Dialect(profile).deviceModel);
        EXPECT_FALSE(port.isEmpty());
        CreateEngine();
        return engine_->OpenDevice(port, Dialect(profile).model);
    }

    // Makes the next poll due; it runs on the engine's worker.
    void Poll() { Platform::Clock::Advance(1000); }

    int CommandCount(const std::string& pattern) const { return CommandCount(pattern, modem_->Transcript()); }
    // The same in a transcript, as a condition of WaitForTranscript sees it (the modem is locked then).
    static int CommandCount(const std::string& pattern, const std::vector<AtModemSimulator::AtModem::TranscriptEntry>& t)
    {
        int count = 0;
        for (const auto& entry : t) {
            count += entry.kind == AtModemSimulator::AtModem::TranscriptEntry::Kind::Command
                    && AtModemSimulator::CommandMatches(pattern, entry.text)
                ? 1
                : 0;
        }
        return count;
    }

    QString ProcessLog()
    {
        Tovik::System::Logger::GetInstance()->Flush(5000);
        QFile file(logFile_);
        file.open(QIODevice::ReadOnly);
        return QString::fromUtf8(file.readAll());
    }

    TestRoot root_;
    QString logFile_;
    std::unique_ptr<AtModemSimulator::AtModem> modem_;
    EngineEvents events_;
    std::unique_ptr<Tovik::Network::Private::Facilities::AtCommandController> engine_;
};
