#pragma once

#include "GuiTest.h"
#include "ServiceProxy.h"
#include "TestRoot.h"

#include "Communication/PipeProtocol.h"
#include "GuiUnits/GuiPropertiesUnit.h"
#include "GuiUnits/GuiPropertyChangeUnit.h"
#include "GuiUnits/GuiUnitsTree.h"
#include "GuiUnits/GuiUnitsTreeNode.h"
#include "Plugin/InterfaceContainer.h"
#include "System/Lock.h"
#include "System/Logger.h"
#include "System/SynchronizeInvoke.h"

#include "Platform/Clock.h"

#include <QFile>
#include <QTest>
#include <QUuid>

#include <memory>
#include <mutex>

#include <unistd.h>

namespace Tovik {
namespace Communication {

// Names of the reports handed on to the application, in order.
class RecordingEvents : public ServiceEvents
{
public:
    QStringList Names() const
    {
        std::lock_guard<std::mutex> guard(lock_);
        return names_;
    }

#define RECORDING_EVENT(name, params, args)                                                                            \
    void name params override                                                                                          \
    {                                                                                                                  \
        std::lock_guard<std::mutex> guard(lock_);                                                                      \
        names_ << QStringLiteral(#name);                                                                               \
    }
    SERVICE_PROXY_CALLBACKS(SERVICE_PROXY_NO_EVENT, RECORDING_EVENT)
#undef RECORDING_EVENT

private:
    mutable std::mutex lock_;
    QStringList names_;
};

}
}

using Tovik::Communication::RecordingEvents;

// The client's side as the application sets it up: a GUI invoker in the interface container, the
// unit tree with "App.Properties", and a log of every property change.
class LinkTest : public GuiTest
{
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        container_ = new Tovik::Plugin::InterfaceContainer();
        Tovik::Plugin::InterfaceProvider::SetInstance(container_);
        invoker_.reset(new Tovik::System::SynchronizeInvoke());
        container_->AddInterface<Tovik::System::SynchronizeInvoke>(invoker_.get());
        properties_ = new Tovik::GuiUnits::GuiPropertiesUnit(QStringLiteral("Properties"));
        Tovik::GuiUnits::GuiUnitsTree::Root()[QStringLiteral("App")].AddChildUnit(properties_);
        Tovik::GuiUnits::GuiUnitsTree::Root()[QStringLiteral("App.Properties.Events.PropertyChanged")].AddChildUnit(
            new Tovik::GuiUnits::GuiPropertyChangeUnit(QStringLiteral("All"), QString(), log_.Unit("changed")));
        Tovik::System::Logger::GetInstance()->SetFilename(root_.File(QStringLiteral("client.log")));
        Tovik::System::Logger::GetInstance()->SetLogEnabled(true);
    }
    void TearDown() override
    {
        Tovik::Communication::ServiceProxy::TryDisconnect();
        Tovik::Communication::ServiceProxy::SetEvents(nullptr);
        Tovik::Communication::ServiceProxy::SetPipeName(QLatin1String(Tovik::Communication::ServiceProxy::PipeName));
        Tovik::Communication::ServiceProxy::SetServiceUserId(0);
        Platform::Clock::UseMachine();
        Tovik::System::Logger::GetInstance()->SetLogEnabled(false);
        invoker_.reset();
        Tovik::Plugin::InterfaceProvider::instance_.reset();
        GuiTest::TearDown();
    }

    QVariant Property(const char* name) const { return properties_->GetPropertyVariant(QLatin1String(name)); }
    // The names of the properties whose change ran the handlers, in order.
    QStringList Changed() const
    {
        QStringList names;
        for (const CallLog::Call& call : log_.Calls())
            names << call.args.value(0).toString();
        return names;
    }
    QString Log() const
    {
        Tovik::System::Logger::GetInstance()->Flush(5000);
        QFile f(root_.File(QStringLiteral("client.log")));
        f.open(QIODevice::ReadOnly);
        return QString::fromUtf8(f.readAll());
    }
    // Runs the event loop until the condition holds, for up to a minute (the service program may
    // start slowly under the sanitizers).
    template <typename Condition> static bool WaitFor(Condition condition) { return SpinUntil(condition, 60000); }
    // As every sender asks: under SyncRoot.
    static bool Connected()
    {
        Tovik::System::Lock guard(Tovik::Communication::ServiceProxy::SyncRoot);
        return Tovik::Communication::ServiceProxy::GetInstance() != nullptr;
    }

    TestRoot root_;
    Tovik::Plugin::InterfaceContainer* container_ = nullptr;
    std::unique_ptr<Tovik::System::SynchronizeInvoke> invoker_;
    Tovik::GuiUnits::GuiPropertiesUnit* properties_ = nullptr;
};
