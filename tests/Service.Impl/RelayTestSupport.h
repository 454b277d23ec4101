#pragma once

#include "../NetworkCore/Network/FakeDevice.h"
#include "LoggedTest.h"
#include "LoopbackServers.h"
#include "ServiceInstall.h"
#include "TestPrograms.h"
#include "ThreadTestSupport.h"

#include "Communication/TroubleshooterProxy.h"
#include "Communication/VozidProxy.h"
#include "CoreJsPluginComponent.h"
#include "MainService.h"
#include "Network/DeviceManager.h"
#include "NetworkProfileComponent.h"
#include "ServiceComponent.h"
#include "ServiceFacade.h"

#include <QProcess>
#include <QRegularExpression>
#include <QUuid>

#include <atomic>

// A modem whose SIM, network-search and message-memory requests are noted in the journal.
class RecordingModem : public FakeDevice
{
public:
    RecordingModem(Tovik::Network::DeviceManager* manager, Tovik::Network::DEVICE_KIND kind, Journal* journal)
        : FakeDevice(manager, kind, nullptr)
        , journal_(journal)
    {
        hardwareState = Tovik::Network::DEVICE_STATE_Ready;
        SetDeviceState(Tovik::Network::DEVICE_STATE_Ready);
    }
    void EnterPassword(const QString& pin) override { Note("EnterPassword " + pin); }
    void ChangePassword(const QString& oldPin, const QString& newPin) override
    {
        Note("ChangePassword " + oldPin + " " + newPin);
    }
    void ResetPassword(const QString& puk, const QString& newPin) override
    {
        Note("ResetPassword " + puk + " " + newPin);
    }
    void UpdateNetworkStatisticsPasswordsTriesRemained(Tovik::Network::NetworkStatistics&) override
    {
        Note("TriesRefreshed");
    }
    bool StartNetworkListRetrieval() override
    {
        Note("StartNetworkListRetrieval");
        return false;
    }
    bool StartNetworkSelection(quint32 networkId) override
    {
        Note("StartNetworkSelection " + QString::number(networkId));
        return true;
    }
    void DeleteMessageFromCache(const Tovik::Network::MessagePointer& message) override
    {
        Note("DeleteMessageFromCache " + message->GetMessageId());
    }
    void UpdateNetworkProfile() override { Note("Profile " + GetNetworkProfile().GetId()); }
    QString RetrieveDefaultGateway() override
    {
        Note("RetrieveDefaultGateway");
        return QStringLiteral("10.64.64.64");
    }
    // While a gate is set, a send first waits there, and so does its caller: a modem that is busy.
    void SendMessageW(const Tovik::Network::MessagePointer& message) override
    {
        if (Gate* gate = heldSends.load()) {
            sendsHeld.Increment();
            gate->Wait(ScaledWait(60000));
        }
        FakeDevice::SendMessageW(message);
    }

    std::atomic<Gate*> heldSends{nullptr};
    WaitableCounter sendsHeld;

private:
    void Note(const QString& what) { journal_->Add(what); }
    Journal* journal_;
};

// A client program on the test's pipe; it prints what the service sends it.
class PipeClient
{
public:
    PipeClient(const QString& pipe, const QStringList& operations = QStringList())
    {
        process_.start(TestProgramPath(QStringLiteral("VozidTestClient")),
            QStringList{
                pipe, QLatin1String(Tovik::MainService::BuildVersion), QStringLiteral("own"), QStringLiteral("own")}
                << operations);
    }
    ~PipeClient()
    {
        process_.closeWriteChannel();
        if (!process_.waitForFinished(10000))
            process_.kill();
        process_.waitForFinished(10000);
    }
    // Waits until count calls of that name (or name and arguments) have arrived.
    bool WaitForCalls(const QString& call, int count = 1, int timeoutMs = 30000)
    {
        for (;;) {
            while (process_.canReadLine())
                lines_ << QString::fromUtf8(process_.readLine()).trimmed();
            if (Calls(call).size() >= count)
                return true;
            if (process_.state() == QProcess::NotRunning || !process_.waitForReadyRead(timeoutMs))
                return false;
        }
    }
    // The calls that start with the text, in arrival order, without "CALL ".
    QStringList Calls(const QString& start = QString()) const
    {
        QStringList calls;
        for (const QString& line : lines_)
            if (line.startsWith(QLatin1String("CALL ") + start))
                calls << line.mid(5);
        return calls;
    }
    const QStringList& Lines() const { return lines_; }

private:
    QProcess process_;
    QStringList lines_;
};

// The service started on fake devices, its client pipe on a name of the test's own, and a modem
// that is the current main device.
class RelayTest : public LoggedTest
{
protected:
    void SetUp() override
    {
        using namespace Tovik;
        LoggedTest::SetUp();
        install_ = root_.File(QStringLiteral("install"));
        PrepareServiceInstall(install_);
        PointServersAtLoopback();
        NetworkProfileComponent::Register();
        CoreJsPluginComponent::Register();
        Journal* journal = &journal_;
        Network::Private::DeviceFactories::Register(
            Network::DEVICE_KIND_ComPort, [journal](Network::DeviceManager* manager) -> Network::Device* {
                return new RecordingModem(manager, Network::DEVICE_KIND_ComPort, journal);
            });
        MainService::GetInstance()->StartOnOwnInvoker();
        started_ = true;
        pipe_ = QStringLiteral("Vozid_") + QUuid::createUuid().toString(QUuid::Id128).left(12);
        Communication::VozidProxy::StartListening(pipe_);
        // Steps run in order on the service thread: once this request reaches the modem, the modem
        // has become the current main device.
        MainService::GetInstance()->RetrieveNetworkList();
        ASSERT_TRUE(journal_.WaitFor(QStringLiteral("StartNetworkListRetrieval"), 20000));
        journal_.Clear();
    }
    void TearDown() override
    {
        using namespace Tovik;
        Communication::VozidProxy::StopListening();
        if (started_)
            MainService::GetInstance()->StopOnOwnInvoker();
        for (int role = 0; role < ServiceComponent::ROLE_Count; ++role)
            ServiceComponent::RegisterFactory(static_cast<ServiceComponent::ROLE>(role), nullptr);
        Network::Private::DeviceFactories::Unregister(Network::DEVICE_KIND_ComPort);
        LoggedTest::TearDown();
    }

    static RecordingModem* Modem()
    {
        const std::shared_ptr<Tovik::Network::DeviceManager> devices = Tovik::ServiceFacade::GetDeviceManager();
        return devices ? dynamic_cast<RecordingModem*>(devices->GetDevice(Tovik::Network::DEVICE_KIND_ComPort))
                       : nullptr;
    }

    // Connects a client and waits for its handshake.
    std::unique_ptr<PipeClient> Connect(const QStringList& operations = QStringList())
    {
        std::unique_ptr<PipeClient> client(new PipeClient(pipe_, operations));
        EXPECT_TRUE(client->WaitForCalls(QStringLiteral("SetSupportedDevicePaths")))
            << client->Lines().join('\n').toStdString();
        return client;
    }

    Journal journal_;
    QString install_;
    QString pipe_;
    bool started_ = false;
};
