#pragma once

#include "Communication/RemoteInvoker.h"

#include <QMap>
#include <QString>

#include <atomic>
#include <functional>

namespace Tovik {
namespace Communication {

// The service end of one troubleshooting program's connection.
class TroubleshooterProxy : public RemoteInvoker
{
public:
    static const char* const PipeName;
    // A connection that has not completed InitializeConnection by then is closed.
    static const int HandshakeTimeoutMs = 10000;
    using ContextFiller = std::function<void(QMap<QString, QString>&)>;

    TroubleshooterProxy();
    ~TroubleshooterProxy() override;

    static void StartListening(const QString& pipeName = QString::fromLatin1(PipeName));
    static void StopListening();
    // Fills the context variables of every answer; none when unset.
    static void SetContextFiller(const ContextFiller& filler);

protected:
    void InitCallbacks() override;

private:
    static void PipeProtocol_Connected(QSharedPointer<Protocol> protocol);
    void Protocol_Disposed();

    void InitializeConnection(QString buildVersion, unsigned int sessionId, QString userSid, bool hasConsoleAccess);
    void RequestForContext(QString request);
    void InvokeAsync_ProcessContext(const QMap<QString, QString>& context, const QString& request);

    std::atomic<unsigned int> sessionId_;
    std::atomic<bool> initialized_;
    std::atomic<unsigned int> peerUid_;
};

}
}
