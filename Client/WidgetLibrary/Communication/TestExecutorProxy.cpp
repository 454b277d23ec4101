#include "Communication/TestExecutorProxy.h"

#include "Communication/PipeProtocol.h"
#include "GuiTestManager.h"
#include "Platform/Sessions.h"
#include "System/Assert.h"
#include "System/Environment.h"
#include "System/Lock.h"
#include "System/Logger.h"
#include "System/SynchronizeInvoke.h"

namespace Tovik {
namespace Communication {

using System::Delegate;
using System::Lock;

const QString TestExecutorProxy::PipeName = QStringLiteral("Lunetra_LunetraInternet_TestExecutor_Vozid_Pipe");
System::CriticalSection TestExecutorProxy::SyncRoot;
QSharedPointer<TestExecutorProxy> TestExecutorProxy::instance_;

namespace {

const QString kClassName = QStringLiteral("TestExecutorProxy");

// The executor drives the user's windows and reads their texts: only a program of the same user
// may do that.
bool IsSameUserServer(Protocol& protocol)
{
    auto* stream = dynamic_cast<StreamProtocol*>(&protocol);
    if (stream == nullptr)
        return false;
    const Platform::PeerCredentials peer = stream->GetPeerCredentials();
    if (peer.valid && peer.uid == Platform::Sessions::CurrentUserId())
        return true;
    TOVIK_LOG_WARN(kClassName << ": The Test Executor runs as another user, not connected");
    return false;
}

GuiTestManager* Hook() { return GuiTestManager::getInstance(); }

// The invoker of the GUI thread the current link was made with: the handlers' thread check.
std::atomic<System::SynchronizeInvoke*> linkInvoker{nullptr};

}

ProtocolMessage& operator<<(ProtocolMessage& message, const OptionalText& value)
{
    message << value.present;
    if (value.present)
        message << value.text;
    return message;
}

ProtocolMessage& operator>>(ProtocolMessage& message, OptionalText& value)
{
    message >> value.present;
    if (value.present)
        message >> value.text;
    return message;
}

TestExecutorProxy::TestExecutorProxy(const Delegate<void()>& disconnected, System::SynchronizeInvoke* guiInvoker)
    : disconnected_(disconnected)
    , guiInvoker_(guiInvoker)
{
}

TestExecutorProxy::~TestExecutorProxy()
{
    // A request waiting for the GUI thread gives up: this may be the GUI thread, and the pipe's
    // receive thread is joined below.
    closing_ = true;
    if (protocol_)
        protocol_->SetDisposedDelegate(Delegate<void()>());
    SetProtocol(QSharedPointer<Protocol>());
    protocol_.reset();
}

bool TestExecutorProxy::TryConnect(const Delegate<void()>& disconnected, System::SynchronizeInvoke* guiInvoker,
    const QString& buildVersion, const QString& pipeName)
{
    QSharedPointer<RemoteAsyncResult<void>> result;
    {
        Lock guard(SyncRoot);
        if (instance_)
            return true;
        QSharedPointer<Protocol> protocol = PipeProtocol::Connect(pipeName);
        if (!protocol || !IsSameUserServer(*protocol))
            return false;
        QSharedPointer<TestExecutorProxy> proxy(new TestExecutorProxy(disconnected, guiInvoker));
        proxy->protocol_ = protocol;
        protocol->SetDisposedDelegate(Delegate<void()>(proxy.data(), &TestExecutorProxy::ProtocolDisposedRoutine));
        proxy->SetProtocol(protocol);
        protocol->Start();
        instance_ = proxy;
        linkInvoker = guiInvoker;
        result = proxy->BeginInvoke<void>(QStringLiteral("InitializeConnection"), buildVersion,
            static_cast<unsigned int>(Platform::Sessions::ProcessSessionId()),
            Platform::Sessions::UserSid(Platform::Sessions::CurrentUserId()),
            System::Environment::CurrentSessionHasConsoleAccess());
    }
    if (result && result->sent) {
        TOVIK_LOG_INFO(kClassName << ": Connected to the Test Executor");
        return true;
    }
    return false;
}

void TestExecutorProxy::ProtocolDisposedRoutine()
{
    QSharedPointer<TestExecutorProxy> proxy;
    {
        Lock guard(SyncRoot);
        if (instance_.data() == this)
            proxy.swap(instance_);
    }
    if (!proxy)
        return;
    TOVIK_LOG_INFO(kClassName << ": Disconnected from the Test Executor");
    if (!proxy->disconnected_.IsEmpty())
        proxy->disconnected_();
}

void TestExecutorProxy::TryDisconnect()
{
    QSharedPointer<TestExecutorProxy> proxy;
    {
        Lock guard(SyncRoot);
        proxy.swap(instance_);
    }
    if (!proxy)
        return;
    TOVIK_LOG_INFO(kClassName << ": Disconnected from the Test Executor");
    if (!proxy->disconnected_.IsEmpty())
        proxy->disconnected_();
}

TestExecutorProxy* TestExecutorProxy::GetInstance() { return instance_.data(); }

void TestExecutorProxy::InvokeAsync_ProcessControlClicked(const QString& id, const System::DateTime& time)
{
    InvokeAsync(QStringLiteral("ProcessControlClicked"), id, time);
}

void TestExecutorProxy::ForwardControlClicked(const QString& id, const System::DateTime& time)
{
    Lock guard(SyncRoot);
    if (instance_)
        instance_->InvokeAsync_ProcessControlClicked(id, time);
}

void TestExecutorProxy::InitCallbacks()
{
    RegisterCallback(QStringLiteral("SetTestExecutionMode"), guiInvoker_, &TestExecutorProxy::SetTestExecutionMode);
    RegisterCallback(QStringLiteral("Click"), nullptr, &TestExecutorProxy::ClickRequest);
    RegisterCallback(QStringLiteral("SelectItem"), nullptr, &TestExecutorProxy::SelectItemRequest);
    RegisterCallback(QStringLiteral("GetControlRect"), nullptr, &TestExecutorProxy::GetControlRectRequest);
    RegisterCallback(QStringLiteral("IsControlVisible"), nullptr, &TestExecutorProxy::IsControlVisibleRequest);
    RegisterCallback(QStringLiteral("IsControlDisabled"), nullptr, &TestExecutorProxy::IsControlDisabledRequest);
    RegisterCallback(QStringLiteral("IsControlChecked"), nullptr, &TestExecutorProxy::IsControlCheckedRequest);
    RegisterCallback(QStringLiteral("GetText"), nullptr, &TestExecutorProxy::GetTextRequest);
}

template <typename R, typename... A> R TestExecutorProxy::OnGuiThread(R (*handler)(A...), A... args)
{
    if (guiInvoker_ == nullptr)
        return R();
    const QSharedPointer<System::AsyncResult<R>> pending =
        guiInvoker_->BeginInvoke(Delegate<R(A...)>(handler), args...);
    System::EventHandle* event = pending->GetCompletionEventHandle();
    while (!pending->IsCompleted() && !closing_) {
        if (event != nullptr && *event && event->WaitOne(20))
            event->Set();
    }
    return pending->IsCompleted() ? pending->GetResult() : R();
}

bool TestExecutorProxy::ClickRequest(QString id) { return OnGuiThread(&TestExecutorProxy::Click, id); }
bool TestExecutorProxy::SelectItemRequest(QString id, int index)
{
    return OnGuiThread(&TestExecutorProxy::SelectItem, id, index);
}
QRect TestExecutorProxy::GetControlRectRequest(QString id)
{
    return OnGuiThread(&TestExecutorProxy::GetControlRect, id);
}
bool TestExecutorProxy::IsControlVisibleRequest(QString id)
{
    return OnGuiThread(&TestExecutorProxy::IsControlVisible, id);
}
bool TestExecutorProxy::IsControlDisabledRequest(QString id)
{
    return OnGuiThread(&TestExecutorProxy::IsControlDisabled, id);
}
bool TestExecutorProxy::IsControlCheckedRequest(QString id)
{
    return OnGuiThread(&TestExecutorProxy::IsControlChecked, id);
}
OptionalText TestExecutorProxy::GetTextRequest(QString id) { return OnGuiThread(&TestExecutorProxy::GetText, id); }

void TestExecutorProxy::CheckGuiThread()
{
    System::SynchronizeInvoke* gui = linkInvoker.load();
    TOVIK_ALARM_IF(gui == nullptr || gui->InvokeRequired());
}

void TestExecutorProxy::SetTestExecutionMode(int mode)
{
    CheckGuiThread();
    TOVIK_LOG_INFO(kClassName << "::SetTestExecutionMode(mode = " << mode << ")");
    if (GuiTestManager* hook = Hook())
        hook->setExecutionMode(static_cast<TEST_EXECUTION_MODE>(mode));
}

#define TEST_EXECUTOR_PROXY_QUERY(Name, Result, Call, Fallback)                                                        \
    Result TestExecutorProxy::Name(QString id)                                                                         \
    {                                                                                                                  \
        CheckGuiThread();                                                                                              \
        TOVIK_LOG_INFO(kClassName << "::" #Name "(id = " << id << ")");                                                \
        GuiTestManager* hook = Hook();                                                                                 \
        return hook != nullptr ? hook->Call(id) : Fallback;                                                            \
    }
TEST_EXECUTOR_PROXY_QUERY(Click, bool, clickControl, false)
TEST_EXECUTOR_PROXY_QUERY(IsControlVisible, bool, isControlVisible, false)
TEST_EXECUTOR_PROXY_QUERY(IsControlDisabled, bool, isControlDisabled, false)
TEST_EXECUTOR_PROXY_QUERY(IsControlChecked, bool, isControlChecked, false)
#undef TEST_EXECUTOR_PROXY_QUERY

bool TestExecutorProxy::SelectItem(QString id, int index)
{
    CheckGuiThread();
    TOVIK_LOG_INFO(kClassName << "::SelectItem(id = " << id << " ,index = " << index << ")");
    GuiTestManager* hook = Hook();
    return hook != nullptr && hook->selectItem(id, index);
}

QRect TestExecutorProxy::GetControlRect(QString id)
{
    CheckGuiThread();
    TOVIK_LOG_INFO(kClassName << "::GetControlRect(id = " << id << ")");
    GuiTestManager* hook = Hook();
    const QRect rect = hook != nullptr ? hook->getControlRect(id) : QRect();
    TOVIK_LOG_INFO(kClassName << "::GetControlRect rec: x = " << rect.x() << ", y = " << rect.y()
                              << ", width = " << rect.width() << ", height = " << rect.height());
    return rect;
}

OptionalText TestExecutorProxy::GetText(QString id)
{
    CheckGuiThread();
    TOVIK_LOG_INFO(kClassName << "::GetText(id = " << id << ")");
    OptionalText result;
    GuiTestManager* hook = Hook();
    const QSharedPointer<QString> text = hook != nullptr ? hook->getText(id) : QSharedPointer<QString>();
    if (text) {
        result.present = true;
        result.text = *text;
    }
    return result;
}

}
}
