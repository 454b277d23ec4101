#pragma once

#include "AtModem.h"
#include "FakeDevice.h"
#include "TestRoot.h"

#include "Network/Private/ComPort/ComPortDevice.h"
#include "Platform/Clock.h"
#include "Platform/Devices.h"
#include "System/Logger.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <iostream>
#include <memory>

// The COM-port device in the test's own root, on the manual clock, its events written to a journal.
class ComPortTest : public ::testing::Test
{
protected:
    using ComPortDevice = Tovik::Network::Private::ComPortDevice;

    void SetUp() override
    {
        Platform::Clock::UseSimulated(1000);
        Platform::Devices::UseSimulated();
        logFile_ = root_.File(QStringLiteral("process.log"));
        Tovik::System::Logger::GetInstance()->SetFilename(logFile_);
        Tovik::System::Logger::GetInstance()->SetLogEnabled(true);
        ComPortDevice::SetToolFolder(QStringLiteral(VENDOR_TOOLS_DIR));
    }

    void TearDown() override
    {
        if (device_) {
            device_->Deinitialize();
            delete device_;
            device_ = nullptr;
        }
        if (HasFailure() && modem_) {
            for (const std::string& command : modem_->Commands())
                std::cerr << "modem got: " << command << "\n";
        }
        modem_.reset();
        if (HasFailure())
            std::cerr << ProcessLog().toStdString() << journal_.Entries().join('\n').toStdString() << std::endl;
        ComPortDevice::SetToolFolder(QString());
        Tovik::System::Logger::GetInstance()->SetLogEnabled(false);
        Platform::Devices::UseMachine();
        Platform::Clock::UseMachine();
    }

    void Create(const QList<Tovik::Network::DEVICE_MODEL>& models)
    {
        using namespace Tovik::Network;
        device_ = static_cast<ComPortDevice*>(ComPortDevice::CreateInstance(nullptr));
        for (DEVICE_MODEL model : models)
            device_->EnableDeviceModel(model);
        subscriptions_.On(device_->DeviceStateChanged,
            [this](DEVICE_KIND, DEVICE_STATE s) { Note(QStringLiteral("State %1").arg(s)); });
        subscriptions_.On(
            device_->ScanningSucceeded, [this](DEVICE_KIND, QString name, QString station, int, int, double, int, int) {
                Note(QStringLiteral("ScanningSucceeded %1 %2").arg(name, station));
            });
        subscriptions_.On(device_->ScanningFailed, [this](DEVICE_KIND) { Note(QStringLiteral("ScanningFailed")); });
        subscriptions_.On(device_->ConnectionFailed, [this](DEVICE_KIND, QString p) { Note("ConnectionFailed " + p); });
        subscriptions_.On(device_->IpAddressChanged, [this](DEVICE_KIND, QString a) { Note("IpAddressChanged " + a); });
        subscriptions_.On(device_->EnterPasswordCompleted,
            [this](DEVICE_KIND, bool ok) { Note(QStringLiteral("EnterPassword %1").arg(ok)); });
        subscriptions_.On(
            device_->MessageSendingSucceeded, [this](DEVICE_KIND, QString id, int) { Note("Sent " + id); });
        subscriptions_.On(device_->MessageSendingFailed, [this](DEVICE_KIND, QString id, int code) {
            Note(QStringLiteral("SendingFailed %1 %2").arg(id).arg(code));
        });
        // Kept at once, as by a store that saved them, unless the case keeps them in a store of its own.
        subscriptions_.On(device_->MessageReceived, [this](DEVICE_KIND, MessagePointer m, MessageReceipt receipt) {
            if (keep_)
                keep_(m, receipt);
            else
                receipt.Release();
            Note(QStringLiteral("Received %1 %2").arg(int(m->GetKind())).arg(m->GetContent()));
        });
        subscriptions_.On(
            device_->DeviceMessageCacheInitialized, [this](DEVICE_KIND, MessageList list, MessageReceipt receipt) {
                if (keepList_)
                    keepList_(list, receipt);
                else
                    receipt.Release();
                Note(QStringLiteral("Cache %1").arg(list.size()));
            });
        subscriptions_.On(device_->NetworkListRetrievalCompleted, [this](DEVICE_KIND, bool ok, Device::NetworkMap map) {
            QStringList names;
            for (auto it = map.cbegin(); it != map.cend(); ++it)
                names << QStringLiteral("%1=%2").arg(it.key()).arg(it.value());
            Note(QStringLiteral("NetworkList %1 %2").arg(ok).arg(names.join(',')));
        });
    }

    void StartModem(
        AtModemSimulator::Profile profile, const std::function<void(AtModemSimulator::AtModem&)>& arrange = {})
    {
        modem_ = std::make_unique<AtModemSimulator::AtModem>(profile);
        if (arrange)
            arrange(*modem_);
        std::string error;
        ASSERT_TRUE(modem_->Start(&error)) << error;
    }

    // The device-instance path of the modem's AT port, as an arrival or removal names it.
    QString AtPortPath() const
    {
        for (const Platform::DeviceInterface& d : Platform::Devices::Enumerate()) {
            if (d.port == QString::fromStdString(modem_->PortPath()))
                return Platform::Devices::InstanceId(d);
        }
        return QString();
    }

    void Note(const QString& entry) { journal_.Add(entry); }

    // Moves the clock a second at a time until the journal holds an entry that starts with prefix.
    // Each second waits up to waitMs for the device to answer before the clock moves on.
    bool TickUntil(const QString& prefix, int seconds = 60, int waitMs = 200)
    {
        for (int i = 0; i < seconds; ++i) {
            if (Has(prefix))
                return true;
            const int before = journal_.Entries().size();
            Platform::Clock::Advance(1000);
            WaitForNew(before, waitMs);
            Settle();
        }
        return Has(prefix);
    }

    // Waits until the modem has heard nothing new for a while, so that the clock does not run out
    // an exchange that a loaded machine is slow to finish.
    void Settle()
    {
        if (!modem_ || !modem_->IsRunning())
            return;
        for (int i = 0; i < 50; ++i) {
            const size_t heard = modem_->Transcript().size();
            if (!modem_->WaitForTranscript([heard](const auto& t) { return t.size() > heard; }, 100))
                return;
        }
    }

    bool Has(const QString& prefix) const { return !Events(prefix).isEmpty(); }

    QStringList Events(const QString& prefix) const
    {
        QStringList found;
        for (const QString& e : journal_.Entries())
            if (e.startsWith(prefix))
                found << e;
        return found;
    }

    // Waits, without moving the clock, for an entry that starts with prefix.
    bool WaitFor(const QString& prefix, int timeoutMs = 10000)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!Has(prefix)) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return false;
            WaitForNew(journal_.Entries().size(), int(left.count()));
        }
        return true;
    }

    void WaitForNew(int count, int timeoutMs) { journal_.WaitForCount(count + 1, timeoutMs); }

    QString ProcessLog()
    {
        Tovik::System::Logger::GetInstance()->Flush(5000);
        QFile file(logFile_);
        file.open(QIODevice::ReadOnly);
        return QString::fromUtf8(file.readAll());
    }

    // Declared first so that it outlives the events it listens to.
    Subscriptions subscriptions_;
    Journal journal_;
    TestRoot root_;
    QString logFile_;
    std::unique_ptr<AtModemSimulator::AtModem> modem_;
    std::function<void(Tovik::Network::MessagePointer, Tovik::Network::MessageReceipt)> keep_;
    std::function<void(Tovik::Network::MessageList, Tovik::Network::MessageReceipt)> keepList_;
    ComPortDevice* device_ = nullptr;
};
