#include "Communication/TroubleshooterProxy.h"

#include "Communication/PipeProtocol.h"
#include "MainService.h"
#include "System/Logger.h"

#include "Platform/Sessions.h"

#include <mutex>

namespace Tovik {
namespace Communication {

const char* const TroubleshooterProxy::PipeName = "Lunetra_LunetraInternet_Service_Troubleshooter_Pipe";

namespace {

std::recursive_mutex troubleshooterListLock;
QList<QSharedPointer<TroubleshooterProxy>> troubleshooterList;
QList<QSharedPointer<TroubleshooterProxy>> disposedList;
QString listeningPipe;
std::mutex fillerLock;
TroubleshooterProxy::ContextFiller contextFiller;

}

TroubleshooterProxy::TroubleshooterProxy()
    : sessionId_(0xFFFFFFFFu)
    , initialized_(false)
    , peerUid_(0xFFFFFFFFu)
{
}

TroubleshooterProxy::~TroubleshooterProxy() { SetProtocol(QSharedPointer<Protocol>()); }

void TroubleshooterProxy::SetContextFiller(const ContextFiller& filler)
{
    std::lock_guard<std::mutex> lock(fillerLock);
    contextFiller = filler;
}

void TroubleshooterProxy::StartListening(const QString& pipeName)
{
    {
        std::lock_guard<std::recursive_mutex> lock(troubleshooterListLock);
        listeningPipe = pipeName;
    }
    PipeProtocol::StartListening(
        pipeName, System::Delegate<void(QSharedPointer<Protocol>)>(&TroubleshooterProxy::PipeProtocol_Connected));
}

void TroubleshooterProxy::StopListening()
{
    QList<QSharedPointer<TroubleshooterProxy>> dropped;
    QString pipe;
    {
        std::lock_guard<std::recursive_mutex> lock(troubleshooterListLock);
        pipe = listeningPipe;
        listeningPipe.clear();
        dropped.swap(troubleshooterList);
        dropped.append(disposedList);
        disposedList.clear();
    }
    if (!pipe.isEmpty())
        PipeProtocol::StopListening(pipe);
    for (const QSharedPointer<TroubleshooterProxy>& program : dropped) {
        if (Protocol* protocol = program->GetProtocol()) {
            protocol->SetDisposedDelegate(System::Delegate<void()>());
            protocol->Disconnect();
        }
    }
    System::LogRepeats::LogPeerCounts();
}

void TroubleshooterProxy::PipeProtocol_Connected(QSharedPointer<Protocol> protocol)
{
    QList<QSharedPointer<TroubleshooterProxy>> released;
    std::lock_guard<std::recursive_mutex> lock(troubleshooterListLock);
    released.swap(disposedList);
    QSharedPointer<TroubleshooterProxy> program(new TroubleshooterProxy());
    protocol->SetDisposedDelegate(System::Delegate<void()>(program.data(), &TroubleshooterProxy::Protocol_Disposed));
    program->SetProtocol(protocol);
    if (auto* stream = dynamic_cast<StreamProtocol*>(protocol.data()))
        stream->ExpectHandshakeWithin(HandshakeTimeoutMs);
    protocol->Start();
    troubleshooterList.append(program);
}

void TroubleshooterProxy::Protocol_Disposed()
{
    std::lock_guard<std::recursive_mutex> guard(troubleshooterListLock);
    for (int i = 0; i < troubleshooterList.size(); ++i) {
        if (troubleshooterList[i].data() == this) {
            // Released by another thread: destroying the connection waits for this receive thread.
            disposedList.append(troubleshooterList.takeAt(i));
            break;
        }
    }
    TOVIK_LOG_INFO("TroubleshooterProxy: Disconnected Troubleshooter with session id = " << sessionId_);
}

void TroubleshooterProxy::InitCallbacks()
{
    RegisterCallback("InitializeConnection", nullptr, &TroubleshooterProxy::InitializeConnection);
    RegisterCallback("RequestForContext", nullptr, &TroubleshooterProxy::RequestForContext);
}

void TroubleshooterProxy::InitializeConnection(QString buildVersion, unsigned int sessionId, QString userSid, bool)
{
    TOVIK_LOG_INFO(
        "TroubleshooterProxy: Connected Troubleshooter with session id = " << sessionId << " and SID = " << userSid);
    Protocol* proto = GetProtocol();
    auto* stream = dynamic_cast<StreamProtocol*>(proto);
    const Platform::PeerCredentials peer = stream ? stream->GetPeerCredentials() : Platform::PeerCredentials();
    if (!peer.valid || sessionId != Platform::Sessions::ProcessSessionId(uint32_t(peer.pid))
        || userSid != Platform::Sessions::UserSid(peer.uid)) {
        TOVIK_LOG_ERROR("TroubleshooterProxy: Troubleshooter with session id = "
            << sessionId << " claims an identity its process does not have");
        if (proto)
            proto->Disconnect();
        return;
    }
    if (buildVersion != QLatin1String(MainService::BuildVersion)) {
        TOVIK_LOG_ERROR("TroubleshooterProxy: Troubleshooter with session id = "
            << sessionId << " has version " << buildVersion << " but Service's version is "
            << MainService::BuildVersion);
        if (proto)
            proto->Disconnect();
        return;
    }
    sessionId_ = sessionId;
    peerUid_ = peer.uid;
    initialized_ = true;
    if (stream)
        stream->HandshakeDone();
}

void TroubleshooterProxy::RequestForContext(QString request)
{
    // The context names the user's devices: only a user who may change the machine reads it.
    if (!initialized_ || !Platform::Sessions::MayChangeMachine(peerUid_)) {
        TOVIK_LOG_ERROR("TroubleshooterProxy: RequestForContext refused for session id = " << sessionId_);
        if (Protocol* proto = GetProtocol())
            proto->Disconnect();
        return;
    }
    QMap<QString, QString> context;
    ContextFiller filler;
    {
        std::lock_guard<std::mutex> guard(fillerLock);
        filler = contextFiller;
    }
    if (filler)
        filler(context);
    InvokeAsync_ProcessContext(context, request);
}

void TroubleshooterProxy::InvokeAsync_ProcessContext(const QMap<QString, QString>& context, const QString& request)
{
    InvokeAsync(QStringLiteral("ProcessContext"), context, request);
}

}
}
