#pragma once

#include "Communication/RemoteInvoker.h"
#include "System/CriticalSection.h"
#include "System/Delegate.h"

#include <QList>
#include <QMap>
#include <QSharedPointer>
#include <QString>

namespace Tovik {
namespace Communication {

// The troubleshooting program's end of the service's troubleshooter pipe.
class ServiceProxy : public RemoteInvoker
{
public:
    using HandlerList = QList<System::Delegate<void()>>;
    // Receives the service's context answers on the GUI thread.
    using ContextHandler = void (*)(QMap<QString, QString>, QString);

    static const char* const PipeName;

    explicit ServiceProxy(const HandlerList& disconnectionHandlers);
    ~ServiceProxy() override;

    // True when connected already, or when the connection was made and InitializeConnection handed
    // to the pipe. A pipe whose other end is not the service is dropped.
    static bool Connect(const HandlerList& disconnectionHandlers);
    // Drops the current connection without calling its handlers.
    static void Disconnect();
    // Callers hold SyncRoot.
    static QSharedPointer<ServiceProxy> GetInstance();
    static System::CriticalSection SyncRoot;

    static void SetContextHandler(ContextHandler handler);
    // The pipe's name and the user the service runs as (the superuser), besides the one the machine
    // settings name; tests point them elsewhere.
    static void SetPipeName(const QString& name);
    static void SetServiceUserId(unsigned uid);

    QSharedPointer<RemoteAsyncResult<void>> InvokeAsync_InitializeConnection(
        const QString& buildVersion, unsigned int sessionId, const QString& userSid, bool hasConsoleAccess);
    QSharedPointer<RemoteAsyncResult<void>> InvokeAsync_RequestForContext(const QString& requestId);

protected:
    void InitCallbacks() override;

private:
    void Protocol_Disposed();
    void ProcessContext(QMap<QString, QString> context, QString requestId);

    unsigned int sessionId_;
    QString userSid_;
    HandlerList disconnectionHandlers_;
};

}
}
