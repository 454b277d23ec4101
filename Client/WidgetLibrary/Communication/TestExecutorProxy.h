#pragma once

#include "Communication/ProtocolMessage.h"
#include "Communication/RemoteAsyncResult.h"
#include "Communication/RemoteInvoker.h"
#include "System/CriticalSection.h"
#include "System/DateTime.h"
#include "System/Delegate.h"

#include <QRect>
#include <QSharedPointer>
#include <QString>

#include <atomic>

namespace Tovik {

namespace System {
class SynchronizeInvoke;
}

namespace Communication {

// A control's text as the executor reads it: a presence byte, then the text when there is one.
struct OptionalText
{
    bool present = false;
    QString text;
};
ProtocolMessage& operator<<(ProtocolMessage& message, const OptionalText& value);
ProtocolMessage& operator>>(ProtocolMessage& message, OptionalText& value);

// The client's end of the pipe to an outside GUI test executor: the executor's requests go to the
// GUI test hook on the GUI thread, and the clicks it records go back as "ProcessControlClicked".
// At most one link exists at a time, and only to an executor of the same user.
class TestExecutorProxy : public RemoteInvoker
{
public:
    static const QString PipeName;

    ~TestExecutorProxy() override;

    // One attempt; true when a link exists afterwards. The executor's requests run on the invoker's
    // thread (the GUI thread); disconnected runs when the link ends, on the pipe's thread.
    static bool TryConnect(const System::Delegate<void()>& disconnected, System::SynchronizeInvoke* guiInvoker,
        const QString& buildVersion, const QString& pipeName = PipeName);
    static void TryDisconnect();
    static TestExecutorProxy* GetInstance();
    static System::CriticalSection SyncRoot;

    void InvokeAsync_ProcessControlClicked(const QString& id, const System::DateTime& time);
    // For the hook's controlClicked: sends the click while a link exists.
    static void ForwardControlClicked(const QString& id, const System::DateTime& time);

protected:
    void InitCallbacks() override;

private:
    TestExecutorProxy(const System::Delegate<void()>& disconnected, System::SynchronizeInvoke* guiInvoker);

    void ProtocolDisposedRoutine();
    static void CheckGuiThread();

    // Run on the GUI thread; they hold nothing of the proxy, which may be gone when they run.
    static void SetTestExecutionMode(int mode);
    static bool Click(QString id);
    static bool SelectItem(QString id, int index);
    static QRect GetControlRect(QString id);
    static bool IsControlVisible(QString id);
    static bool IsControlDisabled(QString id);
    static bool IsControlChecked(QString id);
    static OptionalText GetText(QString id);

    // The executor's requests with a result, on the receive thread: each waits for its handler on
    // the GUI thread, unless this proxy is being destroyed meanwhile (then the default answer).
    template <typename R, typename... A> R OnGuiThread(R (*handler)(A...), A... args);
    bool ClickRequest(QString id);
    bool SelectItemRequest(QString id, int index);
    QRect GetControlRectRequest(QString id);
    bool IsControlVisibleRequest(QString id);
    bool IsControlDisabledRequest(QString id);
    bool IsControlCheckedRequest(QString id);
    OptionalText GetTextRequest(QString id);

    System::Delegate<void()> disconnected_;
    System::SynchronizeInvoke* guiInvoker_;
    QSharedPointer<Protocol> protocol_;
    std::atomic<bool> closing_{false};

    static QSharedPointer<TestExecutorProxy> instance_;
};

}
}
