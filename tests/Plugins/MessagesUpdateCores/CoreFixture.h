#pragma once

#include "GuiTest.h"
#include "Screenshot.h"
#include "ServiceProxy.h"
#include "VozidApplication.h"

#include "Communication/PipeProtocol.h"
#include "Communication/RemoteInvoker.h"
#include "GuiUnits/Executable.h"
#include "GuiUnits/GuiActionUnit.h"
#include "GuiUnits/GuiPropertiesUnit.h"
#include "GuiUnits/GuiUnitsTree.h"
#include "GuiUnits/GuiUnitsTreeNode.h"
#include "Network/Message.h"
#include "System/Delegate.h"
#include "System/Lock.h"

#include <QUuid>

#include <atomic>
#include <mutex>

#include <unistd.h>

namespace Tovik {

// Reaches the application object's plug-in loader for the tests.
class VozidApplicationTestAccess
{
public:
    static void LoadPlugins() { VozidApplication::getInstance()->loadPlugins(); }
    // As the client's shutdown does it once the unit tree is gone.
    static void UnloadPlugins()
    {
        VozidApplication::getInstance()->unloadPlugins();
        VozidApplication::getInstance()->plugins.clear();
    }
    static int PluginCount() { return static_cast<int>(VozidApplication::getInstance()->plugins.size()); }
};

}

// The service's end of the client pipe: records the update answers and the messages it is sent.
// Told to refuse changes, it answers a message as the service answers a login that may not change
// the connection: with the refusal naming the operation, and nothing done.
class FakeUpdateService : public Tovik::Communication::RemoteInvoker
{
public:
    explicit FakeUpdateService(const QSharedPointer<Tovik::Communication::Protocol>& link)
    {
        SetProtocol(link);
        link->Start();
    }
    ~FakeUpdateService() override { SetProtocol(QSharedPointer<Tovik::Communication::Protocol>()); }

    QStringList Calls()
    {
        std::lock_guard<std::mutex> guard(lock_);
        return calls_;
    }
    void Drop() { GetProtocol()->Disconnect(); }
    void RefuseChanges(bool refuse) { refuseChanges_ = refuse; }

protected:
    void InitCallbacks() override
    {
        RegisterCallback(QStringLiteral("InitializeConnection"), nullptr, &FakeUpdateService::InitializeConnection);
        RegisterCallback(QStringLiteral("CheckForUpdate"), nullptr, &FakeUpdateService::CheckForUpdate);
        RegisterCallback(QStringLiteral("DownloadUpdate"), nullptr, &FakeUpdateService::DownloadUpdate);
        RegisterCallback(QStringLiteral("InstallFirmwareUpdate"), nullptr, &FakeUpdateService::InstallFirmwareUpdate);
        RegisterCallback(QStringLiteral("CancelUpdateOperation"), nullptr, &FakeUpdateService::CancelUpdateOperation);
        RegisterCallback(QStringLiteral("ProcessUpdateInstallUserConfirmation"), nullptr,
            &FakeUpdateService::ProcessUpdateInstallUserConfirmation);
        RegisterCallback(QStringLiteral("SendNetworkMessage"), nullptr, &FakeUpdateService::SendNetworkMessage);
    }

private:
    void InitializeConnection(QString, unsigned int, QString, bool) { Record(QStringLiteral("InitializeConnection")); }
    void CheckForUpdate() { Record(QStringLiteral("CheckForUpdate")); }
    void DownloadUpdate(bool rejected) { Record(QStringLiteral("DownloadUpdate %1").arg(rejected)); }
    void InstallFirmwareUpdate(bool rejected) { Record(QStringLiteral("InstallFirmwareUpdate %1").arg(rejected)); }
    void CancelUpdateOperation() { Record(QStringLiteral("CancelUpdateOperation")); }
    void ProcessUpdateInstallUserConfirmation() { Record(QStringLiteral("ProcessUpdateInstallUserConfirmation")); }
    void SendNetworkMessage(QSharedPointer<Tovik::Network::Message> message)
    {
        Record(QStringLiteral("SendNetworkMessage %1")
                   .arg(message ? Tovik::Network::MESSAGE_KIND_ToString(message->GetKind()) : QString()));
        if (refuseChanges_)
            InvokeAsync(QStringLiteral("ProcessOperationRefused"), QStringLiteral("SendNetworkMessage"));
    }
    void Record(const QString& call)
    {
        std::lock_guard<std::mutex> guard(lock_);
        calls_ << call;
    }

    std::mutex lock_;
    QStringList calls_;
    std::atomic<bool> refuseChanges_{false};
};

// A fresh unit tree with the client core's property sets and recorded actions, the plug-in cores
// loaded into it by the client's loader, and a stand-in service listening on a pipe of the case's
// own. The tree goes before the cores are deinitialised and unloaded, as at the client's shutdown.
class CoreTest : public GuiTest
{
protected:
    void SetUp() override
    {
        using namespace Tovik::GuiUnits;
        GuiTest::SetUp();
        appProperties_ = new GuiPropertiesUnit(QStringLiteral("Properties"));
        GuiUnitsTree::Root()[QStringLiteral("App")].AddChildUnit(appProperties_);
        updateProperties_ = new GuiPropertiesUnit(QStringLiteral("Properties"));
        GuiUnitsTree::Root()[QStringLiteral("App.Update")].AddChildUnit(updateProperties_);
        for (const char* action : {"RemoveNetworkMessage", "UpdateNetworkMessageUnread", "ShowMessageBox", "OpenUrl"})
            GuiUnitsTree::Root()[QStringLiteral("App.Actions")].AddChildUnit(
                new GuiActionUnit(QLatin1String(action), log_.Unit(QLatin1String(action))));
        // Recorded, and sent on to the service while the client is connected, as the core sends it.
        GuiUnitsTree::Root()[QStringLiteral("App.Actions")].AddChildUnit(new GuiActionUnit(
            QStringLiteral("SendNetworkMessage"), log_.Unit(QStringLiteral("SendNetworkMessage"), [](const QVariantList& args) {
                Tovik::System::Lock guard(Tovik::Communication::ServiceProxy::SyncRoot);
                if (auto* proxy = Tovik::Communication::ServiceProxy::GetInstance())
                    proxy->InvokeAsync_SendNetworkMessage(Tovik::Network::Message::FromVariantMap(args.value(0).toMap()));
                return QVariant();
            })));

        using Tovik::Communication::ServiceProxy;
        pipe_ = QStringLiteral("PluginCore_") + QUuid::createUuid().toString(QUuid::Id128);
        ServiceProxy::SetPipeName(pipe_);
        ServiceProxy::SetServiceUserId(::geteuid());
        Tovik::Communication::PipeProtocol::StartListening(pipe_,
            Tovik::System::Delegate<void(QSharedPointer<Tovik::Communication::Protocol>)>(this, &CoreTest::Accept));

        Tovik::VozidApplicationTestAccess::LoadPlugins();
    }
    void TearDown() override
    {
        using Tovik::Communication::ServiceProxy;
        ServiceProxy::TryDisconnect();
        Tovik::Communication::PipeProtocol::StopListening(pipe_);
        {
            std::lock_guard<std::mutex> guard(lock_);
            service_.reset();
        }
        ServiceProxy::SetPipeName(QLatin1String(ServiceProxy::PipeName));
        ServiceProxy::SetServiceUserId(0);
        if (Tovik::VozidApplication::getInstance()->isLocked())
            Tovik::VozidApplication::getInstance()->lock(false);
        GuiTest::TearDown();
        Tovik::VozidApplicationTestAccess::UnloadPlugins();
    }

    // Connected, with the handshake received by the stand-in service.
    void Connect()
    {
        // The listener takes the new link on its own thread: until it has, Service() is still the
        // stand-in of a link dropped before.
        const QSharedPointer<FakeUpdateService> before = Connected() ? nullptr : Service();
        Tovik::Communication::ServiceProxy::TryConnect(true);
        ASSERT_TRUE(Connected());
        ASSERT_TRUE(SpinUntil(
            [&] {
                const QSharedPointer<FakeUpdateService> service = Service();
                return service && service != before && !service->Calls().isEmpty();
            },
            60000));
    }
    static bool Connected()
    {
        Tovik::System::Lock guard(Tovik::Communication::ServiceProxy::SyncRoot);
        return Tovik::Communication::ServiceProxy::GetInstance() != nullptr;
    }
    QSharedPointer<FakeUpdateService> Service()
    {
        std::lock_guard<std::mutex> guard(lock_);
        return service_;
    }
    // What the service was sent after the handshake, once it has received count calls.
    QStringList Answers(int count)
    {
        SpinUntil([&] { return Service()->Calls().size() >= count + 1; }, 60000);
        return Service()->Calls().mid(1);
    }

    void SetAppProperty(const char* name, const QVariant& value)
    {
        appProperties_->SetPropertyVariant(QLatin1String(name), value);
    }
    void SetUpdateProperty(const char* name, const QVariant& value)
    {
        updateProperties_->SetPropertyVariant(QLatin1String(name), value);
    }
    QVariant AppProperty(const char* name) const { return appProperties_->GetPropertyVariant(QLatin1String(name)); }
    static void Run(const QString& path, const QList<QVariant>& args = {})
    {
        Tovik::GuiUnits::Executable::ExecuteVariant(path, args);
    }
    static void Raise(const QString& path, const QList<QVariant>& args = {})
    {
        Tovik::GuiUnits::Executable::ExecuteChildrenVariant(path, args);
    }
    // The recorded actions' calls, each as its name followed by its arguments' texts.
    QStringList Actions() const
    {
        QStringList calls;
        for (const CallLog::Call& call : log_.Calls()) {
            QStringList parts{call.name};
            for (const QVariant& arg : call.args)
                parts << arg.toString();
            calls << parts.join(QLatin1Char(' '));
        }
        return calls;
    }

    // The window in English and in Russian, switched as the client switches; saved for a look.
    static void SaveInBothLanguages(QWidget* window, const QString& name)
    {
        for (auto language : {Tovik::Localization::LANGUAGE_English, Tovik::Localization::LANGUAGE_Russian}) {
            Tovik::VozidApplication::getInstance()->changeLanguage(language);
            // The layouts the new texts asked for, as the event loop would run them before painting.
            QCoreApplication::processEvents();
            EXPECT_FALSE(SaveScreenshot(window,
                name
                    + (language == Tovik::Localization::LANGUAGE_English ? QStringLiteral("_en")
                                                                         : QStringLiteral("_ru")))
                             .isEmpty());
        }
    }

    Tovik::GuiUnits::GuiPropertiesUnit* appProperties_ = nullptr;
    Tovik::GuiUnits::GuiPropertiesUnit* updateProperties_ = nullptr;

private:
    void Accept(QSharedPointer<Tovik::Communication::Protocol> link)
    {
        std::lock_guard<std::mutex> guard(lock_);
        service_ = QSharedPointer<FakeUpdateService>::create(link);
    }

    QString pipe_;
    std::mutex lock_;
    QSharedPointer<FakeUpdateService> service_;
};
