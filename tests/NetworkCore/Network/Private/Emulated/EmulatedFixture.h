#pragma once

#include "TestRoot.h"

#include "Network/DeviceManager.h"
#include "Network/Messages/IncomingSmsStatusReportMessage.h"
#include "Network/Messages/IncomingUssdMessage.h"
#include "Network/Private/Emulated/EmulatedDevice.h"
#include "Network/Private/Emulated/EmulatedWifiDevice.h"
#include "Platform/Clock.h"
#include "System/Delegate.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

// Lines that arrive on other threads, with waits for the next one that matches.
class LineLog
{
public:
    void Add(const QString& line)
    {
        {
            std::lock_guard<std::mutex> guard(lock_);
            lines_.append(line);
        }
        changed_.notify_all();
    }

    // Waits for a line equal to text after the last one found, and moves past it.
    bool WaitFor(const QString& text, int timeoutMs = 10000) { return WaitFor(text, false, timeoutMs); }
    bool WaitForStart(const QString& text, int timeoutMs = 10000) { return WaitFor(text, true, timeoutMs); }

private:
    bool WaitFor(const QString& text, bool prefix, int timeoutMs)
    {
        std::unique_lock<std::mutex> guard(lock_);
        const bool found = changed_.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] {
            for (int i = cursor_; i < lines_.size(); ++i) {
                if (prefix ? lines_.at(i).startsWith(text) : lines_.at(i) == text) {
                    cursor_ = i + 1;
                    return true;
                }
            }
            return false;
        });
        if (!found)
            ADD_FAILURE() << "no \"" << text.toStdString() << "\" after " << cursor_ << " in:\n"
                          << lines_.join(QLatin1Char('\n')).toStdString();
        return found;
    }

public:
    // Waits until some line starts with text, wherever it stands; later waits stay where they were.
    bool WaitUntilSeen(const QString& text, int timeoutMs = 10000)
    {
        int saved;
        {
            std::lock_guard<std::mutex> guard(lock_);
            saved = cursor_;
            cursor_ = 0;
        }
        const bool found = WaitFor(text, true, timeoutMs);
        std::lock_guard<std::mutex> guard(lock_);
        cursor_ = saved;
        return found;
    }

    // Later waits look only at lines that come after this call.
    void SkipToEnd()
    {
        std::lock_guard<std::mutex> guard(lock_);
        cursor_ = lines_.size();
    }

    // The lines after the mark, in order.
    QStringList Since(int mark) const
    {
        std::lock_guard<std::mutex> guard(lock_);
        return lines_.mid(mark);
    }
    int Mark() const
    {
        std::lock_guard<std::mutex> guard(lock_);
        return lines_.size();
    }
    int Count(const QString& text) const
    {
        std::lock_guard<std::mutex> guard(lock_);
        return lines_.count(text);
    }

private:
    mutable std::mutex lock_;
    std::condition_variable changed_;
    QStringList lines_;
    int cursor_ = 0;
};

// Writes every event of a device into a line log, as "<event> <arguments>".
class DeviceEventLog
{
public:
    using DEVICE_KIND = Tovik::Network::DEVICE_KIND;

    explicit DeviceEventLog(Tovik::Network::Device* device) { Subscribe(device); }

    void Subscribe(Tovik::Network::Device* d)
    {
        using Tovik::System::Delegate;
        using namespace Tovik::Network;
        d->DeviceStateChanged += Delegate<void(DEVICE_KIND, DEVICE_STATE)>(this, &DeviceEventLog::State);
        d->ScanningSucceeded +=
            Delegate<void(DEVICE_KIND, QString, QString, int, int, double, int, int)>(this, &DeviceEventLog::Scan);
        d->ScanningFailed += Delegate<void(DEVICE_KIND)>(this, &DeviceEventLog::ScanFailed);
        d->ConnectionFailed += Delegate<void(DEVICE_KIND, QString)>(this, &DeviceEventLog::ConnectionFailed);
        d->IpAddressChanged += Delegate<void(DEVICE_KIND, QString)>(this, &DeviceEventLog::Ip);
        d->FirmwareUpdateDetected += Delegate<void(DEVICE_KIND)>(this, &DeviceEventLog::Detected);
        d->FirmwareUpdateDownloading += Delegate<void(DEVICE_KIND, int)>(this, &DeviceEventLog::Downloading);
        d->FirmwareUpdateInstalling += Delegate<void(DEVICE_KIND, int)>(this, &DeviceEventLog::Installing);
        d->FirmwareUpdateCompleted +=
            Delegate<void(DEVICE_KIND, FIRMWARE_UPDATE_RESULT)>(this, &DeviceEventLog::Completed);
        d->BatteryStatusChanged += Delegate<void(DEVICE_KIND, bool, int)>(this, &DeviceEventLog::Battery);
        d->MessageReceived +=
            Delegate<void(DEVICE_KIND, MessagePointer, MessageReceipt)>(this, &DeviceEventLog::Received);
        d->MessageSendingSucceeded += Delegate<void(DEVICE_KIND, QString, int)>(this, &DeviceEventLog::Sent);
        d->MessageSendingFailed += Delegate<void(DEVICE_KIND, QString, int)>(this, &DeviceEventLog::NotSent);
        d->EnterPasswordCompleted += Delegate<void(DEVICE_KIND, bool)>(this, &DeviceEventLog::EnterPassword);
        d->ResetPasswordCompleted += Delegate<void(DEVICE_KIND, bool)>(this, &DeviceEventLog::ResetPassword);
        d->ChangePasswordCompleted += Delegate<void(DEVICE_KIND, bool)>(this, &DeviceEventLog::ChangePassword);
        d->EnablePasswordCompleted += Delegate<void(DEVICE_KIND, bool)>(this, &DeviceEventLog::EnablePassword);
        d->DisablePasswordCompleted += Delegate<void(DEVICE_KIND, bool)>(this, &DeviceEventLog::DisablePassword);
        d->EnterCardUnlockCodeCompleted += Delegate<void(DEVICE_KIND, bool)>(this, &DeviceEventLog::EnterCardUnlockCode);
        d->NetworkListRetrievalCompleted +=
            Delegate<void(DEVICE_KIND, bool, Device::NetworkMap)>(this, &DeviceEventLog::NetworkList);
        d->NetworkSelectionCompleted += Delegate<void(DEVICE_KIND, bool)>(this, &DeviceEventLog::NetworkSelection);
        d->MessageDeletedFromCache += Delegate<void(DEVICE_KIND, MessagePointer)>(this, &DeviceEventLog::Deleted);
    }

    LineLog log;
    QList<Tovik::Network::MessagePointer> messages;

private:
    void Add(const QString& line) { log.Add(line); }
    static QString Flag(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

    void State(DEVICE_KIND, Tovik::Network::DEVICE_STATE state)
    {
        Add(QStringLiteral("State ")
            + Tovik::Network::DeviceStateHelper::DEVICE_STATE_ToString(state).remove(QStringLiteral("DEVICE_STATE_")));
    }
    void Scan(DEVICE_KIND, QString name, QString baseStation, int quality, int strength, double, int, int percent)
    {
        Add(QStringLiteral("Scanned %1 %2 %3 %4 %5").arg(name, baseStation).arg(quality).arg(strength).arg(percent));
    }
    void ScanFailed(DEVICE_KIND) { Add(QStringLiteral("ScanningFailed")); }
    void ConnectionFailed(DEVICE_KIND, QString reason) { Add(QStringLiteral("ConnectionFailed ") + reason); }
    void Ip(DEVICE_KIND, QString address) { Add(QStringLiteral("Ip ") + address); }
    void Detected(DEVICE_KIND) { Add(QStringLiteral("UpdateDetected")); }
    void Downloading(DEVICE_KIND, int percent) { Add(QStringLiteral("Downloading %1").arg(percent)); }
    void Installing(DEVICE_KIND, int percent) { Add(QStringLiteral("Installing %1").arg(percent)); }
    void Completed(DEVICE_KIND, Tovik::Network::FIRMWARE_UPDATE_RESULT result)
    {
        Add(QStringLiteral("UpdateCompleted %1").arg(int(result)));
    }
    void Battery(DEVICE_KIND, bool discharging, int level)
    {
        Add(QStringLiteral("Battery %1 %2").arg(Flag(discharging)).arg(level));
    }
    void Received(DEVICE_KIND, Tovik::Network::MessagePointer message, Tovik::Network::MessageReceipt)
    {
        {
            std::lock_guard<std::mutex> guard(messagesLock_);
            messages.append(message);
        }
        QString line = QStringLiteral("Received ")
            + Tovik::Network::MESSAGE_KIND_ToString(message->GetKind()).remove(QStringLiteral("MESSAGE_KIND_"));
        if (message->GetKind() == Tovik::Network::MESSAGE_KIND_IncomingSmsStatusReport)
            line += QStringLiteral(" ")
                + QString::number(message.staticCast<Tovik::Network::Messages::IncomingSmsStatusReportMessage>()
                                      ->GetMessageReference());
        if (message->GetKind() == Tovik::Network::MESSAGE_KIND_IncomingUssd) {
            auto ussd = message.staticCast<Tovik::Network::Messages::IncomingUssdMessage>();
            line += QStringLiteral(" [%1] %2 chat=%3")
                        .arg(message->GetContent())
                        .arg(int(ussd->GetUssdStatus()))
                        .arg(ussd->GetChatId());
        }
        Add(line);
    }
    void Sent(DEVICE_KIND, QString id, int reference) { Add(QStringLiteral("Sent %1 %2").arg(id).arg(reference)); }
    void Deleted(DEVICE_KIND, Tovik::Network::MessagePointer message)
    {
        Add(QStringLiteral("DeletedFromCache ") + message->GetContent());
    }
    void NotSent(DEVICE_KIND, QString id, int code) { Add(QStringLiteral("NotSent %1 %2").arg(id).arg(code)); }
    void EnterPassword(DEVICE_KIND, bool ok) { Add(QStringLiteral("EnterPassword ") + Flag(ok)); }
    void ResetPassword(DEVICE_KIND, bool ok) { Add(QStringLiteral("ResetPassword ") + Flag(ok)); }
    void ChangePassword(DEVICE_KIND, bool ok) { Add(QStringLiteral("ChangePassword ") + Flag(ok)); }
    void EnablePassword(DEVICE_KIND, bool ok) { Add(QStringLiteral("EnablePassword ") + Flag(ok)); }
    void DisablePassword(DEVICE_KIND, bool ok) { Add(QStringLiteral("DisablePassword ") + Flag(ok)); }
    void EnterCardUnlockCode(DEVICE_KIND, bool ok) { Add(QStringLiteral("EnterCardUnlockCode ") + Flag(ok)); }
    // "NetworkList <success> <id>=<name>;..." in the order of the ids.
    void NetworkList(DEVICE_KIND, bool ok, Tovik::Network::Device::NetworkMap networks)
    {
        QStringList rows;
        for (auto it = networks.cbegin(); it != networks.cend(); ++it)
            rows.append(QStringLiteral("%1=%2").arg(it.key()).arg(it.value()));
        Add(QStringLiteral("NetworkList ") + Flag(ok) + QLatin1Char(' ') + rows.join(QLatin1Char(';')));
    }
    void NetworkSelection(DEVICE_KIND, bool ok) { Add(QStringLiteral("NetworkSelection ") + Flag(ok)); }

    std::mutex messagesLock_;
};

inline Tovik::Network::SignalThresholds NoThresholds(Tovik::Network::DEVICE_MODEL)
{
    return Tovik::Network::SignalThresholds();
}

// Reaches a device's worker, which only back-ends see.
struct WorkerOf : Tovik::Network::Device
{
    static QSharedPointer<Tovik::System::SingleThreadSynchronizeInvoke> Get(Tovik::Network::Device* d)
    {
        return (d->*(&WorkerOf::GetWorker))();
    }
};

inline void Nothing() { }

// The two emulated devices of one test, on the manual clock, and the pipe they look for.
class EmulatedDevices
{
public:
    explicit EmulatedDevices(const QString& pipeName)
        : manager_(Tovik::Network::DeviceManager::ThresholdsDelegate(&NoThresholds))
    {
        Platform::Clock::UseSimulated(1000000);
        device = Tovik::Network::Private::EmulatedDevice::CreateInstance(&manager_, pipeName, QStringLiteral("5.1.0"));
        wifi = Tovik::Network::Private::EmulatedWifiDevice::CreateInstance(&manager_);
        events.reset(new DeviceEventLog(device));
        wifiEvents.reset(new DeviceEventLog(wifi));
        for (Tovik::Network::Device* d :
            {static_cast<Tovik::Network::Device*>(device), static_cast<Tovik::Network::Device*>(wifi)}) {
            d->Initialize();
            d->Start();
        }
    }
    ~EmulatedDevices()
    {
        device->Deinitialize();
        wifi->Deinitialize();
        delete device;
        delete wifi;
        Platform::Clock::UseMachine();
    }

    // Everything the device's worker had queued is done when this returns.
    static void Sync(Tovik::Network::Device* d)
    {
        if (const auto worker = WorkerOf::Get(d))
            worker->Invoke(Tovik::System::Delegate<void()>(&Nothing));
    }
    void Sync() { Sync(device); }
    void SyncWifi() { Sync(wifi); }
    void Advance(int ms)
    {
        Sync();
        SyncWifi();
        Platform::Clock::Advance(uint64_t(ms));
    }

    Tovik::Network::Private::EmulatedDevice* device = nullptr;
    Tovik::Network::Private::EmulatedWifiDevice* wifi = nullptr;
    std::unique_ptr<DeviceEventLog> events;
    std::unique_ptr<DeviceEventLog> wifiEvents;

private:
    Tovik::Network::DeviceManager manager_;
};
