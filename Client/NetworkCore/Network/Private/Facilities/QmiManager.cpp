/*
 * Runs a modem's data connection by exchanging QMI messages over a local socket. Public methods
 * queue work on invoker_, and the routines prefixed Invoker_ own the socket and do the input and
 * output. Opening asks a control socket for the name of the service socket, then requests the
 * status and starts a polling timer. Received bytes are collected in pending_, cut into frames,
 * decoded and turned into connection events. syncRoot_ guards the shared fields and is released
 * before blocking calls and events. A lost device is closed and reopened with the adapter id that
 * was kept.
 */
#include "Network/Private/Facilities/QmiManager.h"

#include "Network/Private/Facilities/QmiMessages.h"
#include "Network/Private/SystemNames.h"
#include "Platform/Paths.h"
#include "Platform/Registry.h"
#include "System/Assert.h"
#include "System/Logger.h"
#include "System/SingleThreadSynchronizeInvoke.h"

#include <QDir>
#include <QLocalSocket>

namespace Tovik {
namespace Network {
namespace Private {
namespace Facilities {

namespace {

// The Windows setup class of network adapters. Its subkeys describe one adapter each, with the
// adapter's id in NetCfgInstanceId.
const char NetworkAdapterClassKey[] =
    "SYSTEM\\CurrentControlSet\\Control\\Class\\{4D36E972-E325-11CE-BFC1-08002BE10318}";
// Caps the control socket's reply, so a peer that keeps sending cannot make it grow without end.
// The two waits below are in milliseconds and apply to each single wait, not to a whole exchange.
const int ServiceNameMax = 261;
const int ControlWaitMs = 3000;
const int WriteWaitMs = 5000;

// "QmiManager::<routine>(data = <frames>)", the line each routine that moves frames starts with.
void LogFrames(const char* routine, const QByteArray& data)
{
    TOVIK_LOG_INFO("QmiManager::" << routine << "(data = " << Qmi::LogText(data) << ")");
}

// Logs a response, and its error when it failed; whether it succeeded.
bool LogResponse(const char* name, int result, uint16_t error)
{
    TOVIK_LOG_INFO("QmiManager"
        << ": " << name);
    // Zero is success. The error code is looked at only when the result is something else.
    if (result == 0)
        return true;
    TOVIK_LOG_ERROR("QmiManager"
        << ": " << name << " failed: error code = " << Qmi::ErrorName(error));
    return false;
}

}

// Returns before the device is open, as opening is queued on the invoker. Until that has run,
// IsOpen is false and Connect refuses.
QmiManager::QmiManager(const QString& adapterId)
    : invoker_(new System::SingleThreadSynchronizeInvoke(QStringLiteral("QmiManager::Invoker")))
{
    timerId_ = invoker_->CreateTimer();
    invoker_->InvokeAsync(Delegate<void(QString)>(this, &QmiManager::Invoker_InitDevice), adapterId);
}

QmiManager::~QmiManager()
{
    // Dispose still needs the invoker to close the socket, so the invoker is released only
    // afterwards.
    Dispose();
    invoker_.reset();
}

QString QmiManager::DeviceFolder() { return QDir(Platform::Paths::RuntimeDir()).filePath(QStringLiteral("qmi")); }

bool QmiManager::IsOpen()
{
    Lock lock(syncRoot_);
    return serviceFile_ != nullptr;
}

// True means the request was queued. A refusal by the modem comes later as OnConnectionFailed, and
// success as OnConnected once the modem reports the status.
bool QmiManager::Connect()
{
    if (!IsOpen())
        return false;
    invoker_->InvokeAsyncIfRequired(Delegate<void()>(this, &QmiManager::Invoker_Connect));
    return true;
}

bool QmiManager::Disconnect()
{
    {
        Lock lock(syncRoot_);
        // The modem can only be told to stop a session by its handle. A connection learned from a
        // status report alone has no stored handle, so this returns false for it.
        if (serviceFile_ == nullptr || !connected_ || packetDataHandle_ == 0)
            return false;
    }
    invoker_->InvokeAsyncIfRequired(Delegate<void()>(this, &QmiManager::Invoker_Disconnect));
    return true;
}

void QmiManager::CheckExternalConnection() { }

QString QmiManager::RetrieveControlFilePath(const QString& adapterId)
{
    TOVIK_LOG_INFO("QmiManager"
        << ": Retrieving control file path for adapter with id " << adapterId);
    QString result;
    const QString classKey = QString::fromLatin1(NetworkAdapterClassKey);
    for (const QString& sub : Platform::Registry::SubKeys(Platform::Registry::LocalMachine, classKey)) {
        const QString key = classKey + '\\' + sub;
        QString instanceId;
        // The empty id is excluded because every string contains the empty string, and the first
        // adapter would match. Searching for a substring lets an id given without the registry
        // value's braces match as well.
        if (!Platform::Registry::GetString(
                Platform::Registry::LocalMachine, key, QStringLiteral("NetCfgInstanceId"), &instanceId)
            || adapterId.isEmpty() || !instanceId.contains(adapterId, Qt::CaseInsensitive))
            continue;
        QString controlFile;
        if (Platform::Registry::GetString(
                Platform::Registry::LocalMachine, key, QStringLiteral("UWDeviceControlFile"), &controlFile)
            && !controlFile.isEmpty()) {
            // Keeps what follows the last backslash: \\.\abc becomes abc. Without a backslash
            // lastIndexOf gives -1, so the text is taken from position 0, whole.
            result = controlFile.mid(controlFile.lastIndexOf('\\') + 1);
            break;
        }
    }
    TOVIK_LOG_INFO("QmiManager"
        << ": Control file path: " << result);
    return result;
}

void QmiManager::Invoker_InitDevice(QString adapterId)
{
    // The polling routine also calls this to reopen, so an open device must be left alone.
    if (IsOpen())
        return;
    const QString controlName = RetrieveControlFilePath(adapterId);
    // Names come from the registry: only a plain file name inside the device folder is taken.
    if (controlName.isEmpty() || controlName.contains('/') || controlName == QLatin1String("..")
        || controlName == QLatin1String("."))
        return;

    QLocalSocket control;
    control.connectToServer(QDir(DeviceFolder()).filePath(controlName));
    if (!control.waitForConnected(ControlWaitMs)) {
        TOVIK_LOG_ERROR("QmiManager"
            << ": Cannot open control file: error code = " << int(control.error()));
        return;
    }
    // The request is a single byte naming the wanted service; the answer is the name of the socket
    // that serves it.
    control.write(QByteArray(1, char(Qmi::ServiceWds)));
    QByteArray reply;
    if (control.waitForBytesWritten(ControlWaitMs)) {
        // The name may arrive in pieces. Reading ends at the size cap, after 3000 ms without data,
        // or when the peer has closed and its last bytes are read.
        while (reply.size() < ServiceNameMax
            && (control.bytesAvailable() > 0 || control.waitForReadyRead(ControlWaitMs))) {
            reply += control.read(ServiceNameMax - reply.size());
            if (control.state() != QLocalSocket::ConnectedState && control.bytesAvailable() == 0)
                break;
        }
    }
    control.abort();
    const QString serviceName = QString::fromLatin1(reply).trimmed();
    // The reply becomes part of a path, so a name with a slash is refused, which keeps it from
    // leading into another folder.
    if (serviceName.isEmpty() || serviceName.contains('/')) {
        TOVIK_LOG_ERROR("QmiManager"
            << ": Cannot retrieve service file name: error code = " << int(control.error()));
        return;
    }

    // Owned through serviceFile_ once opened and deleted in Invoker_CloseDevice; on a failed
    // connect it is deleted here.
    auto* service = new QLocalSocket();
    service->connectToServer(QDir(DeviceFolder()).filePath(serviceName));
    if (!service->waitForConnected(ControlWaitMs)) {
        TOVIK_LOG_ERROR("QmiManager"
            << ": Cannot open service file: error code = " << int(service->error()));
        delete service;
        return;
    }
    // Data is taken as it arrives and a lost device is noticed at once; the timer still polls.
    QObject::connect(
        service, &QLocalSocket::readyRead, service, [this] { Invoker_PollingTimerRoutine(); }, Qt::QueuedConnection);
    // Queued delivery keeps the handler from running inside a socket call, where closing the
    // device would delete the socket under that call. With the socket as receiver, deliveries
    // still queued vanish when it is deleted.
    QObject::connect(
        service, &QLocalSocket::disconnected, service, [this] { Invoker_PollingTimerRoutine(); }, Qt::QueuedConnection);
    {
        Lock lock(syncRoot_);
        // Keeping the id is what lets the polling routine reopen the device after a loss.
        adapterId_ = adapterId;
        serviceFile_ = service;
        clientId_ = Qmi::ClientIdOfServiceFile(serviceName);
        // Bytes left from an earlier socket would be taken for the start of the new stream's first
        // frame.
        pending_.clear();
    }
    TOVIK_LOG_INFO("QmiManager"
        << ": Device opened");
    // Asks at once, so a connection that was already up before the device was opened is noticed.
    Invoker_RequestForConnectionStatus();
    // A reopen passes here with the timer already running, so it is stopped before being started
    // again.
    invoker_->StopTimer(timerId_);
    invoker_->StartTimer(timerId_, Delegate<void()>(this, &QmiManager::Invoker_PollingTimerRoutine), 1000, false);
    Lock lock(syncRoot_);
    initialized_ = true;
}

// Takes syncRoot_ itself, so callers fetch the number after leaving their own locked block. The
// counter is shared by all requests.
uint16_t QmiManager::NextTransactionId()
{
    Lock lock(syncRoot_);
    transactionId_ = Qmi::NextTransactionId(transactionId_);
    return transactionId_;
}

void QmiManager::Invoker_SendMessage(QByteArray data)
{
    LogFrames("Invoker_SendMessage", data);
    QLocalSocket* service;
    uint8_t clientId;
    {
        Lock lock(syncRoot_);
        service = serviceFile_;
        clientId = clientId_;
    }
    // Without an open device the message is dropped silently; it is not kept for a later reopen.
    if (!service)
        return;
    // The envelope carries the client id received on opening, the same id by which incoming frames
    // are filtered.
    const QByteArray frame = Qmi::WrapQmux(Qmi::ServiceWds, clientId, data);
    const qint64 written = service->write(frame);
    if (written < 0) {
        TOVIK_LOG_WARN("QmiManager"
            << ": WriteFile() failed. Error code: " << int(service->error()));
        Invoker_CloseDevice(true);
        return;
    }
    // Waits until the socket has passed on everything, at most 5000 ms for each step. A timeout is
    // treated like a lost device: it is closed and reopened, and the message is not sent again.
    while (service->bytesToWrite() > 0) {
        if (!service->waitForBytesWritten(WriteWaitMs)) {
            TOVIK_LOG_WARN("QmiManager"
                << ": GetOverlappedResult() failed. Error code: " << int(service->error()));
            Invoker_CloseDevice(true);
            return;
        }
    }
    if (written < frame.size()) {
        TOVIK_LOG_WARN("QmiManager"
            << ": Failed to write " << frame.size() << " bytes (only " << written << " bytes are written)");
        Invoker_CloseDevice(true);
        return;
    }
    // Handles an answer that has already arrived without waiting for the next timer tick.
    Invoker_PollingTimerRoutine();
}

// Called by the timer, by the socket's signals and after each send. It reopens a missing device,
// or else reads all that is available and then checks whether the device is still there.
void QmiManager::Invoker_PollingTimerRoutine()
{
    QLocalSocket* service;
    QString adapterId;
    {
        Lock lock(syncRoot_);
        service = serviceFile_;
        adapterId = adapterId_;
        if (disposed_)
            return;
    }
    if (!service) {
        // The id is empty after a deliberate close, so only a device that was lost is opened
        // again.
        if (!adapterId.isEmpty())
            Invoker_InitDevice(adapterId);
        return;
    }
    while (service->bytesAvailable() > 0) {
        const QByteArray chunk = service->read(QMUX_MAX_DATA_LEN);
        // One frame at a time: a broken one costs only itself.
        QList<QByteArray> messages;
        {
            Lock lock(syncRoot_);
            // A read can end in the middle of a frame. If it brings one and a half frames, the
            // first is taken out now and the half stays in pending_ until the next read completes
            // it.
            pending_ += chunk;
            for (;;) {
                Qmi::QmuxFrame frame;
                const Qmi::Take taken = Qmi::TakeQmuxFrame(&pending_, &frame);
                if (taken == Qmi::Take::NeedMore)
                    break;
                // No frame boundary can be found in such data, so the whole buffer is discarded.
                // Messages taken out before it are still handled below.
                if (taken == Qmi::Take::Bad) {
                    TOVIK_LOG_WARN("QmiManager"
                        << ": Unframed data dropped: " << pending_.size() << " bytes");
                    pending_.clear();
                    break;
                }
                // Frames of other services or clients are not ours; 0xFF is every client.
                if (frame.service == Qmi::ServiceWds && (frame.clientId == clientId_ || frame.clientId == 0xFF))
                    messages.append(frame.message);
            }
        }
        // Handled after the lock is released, because handling takes syncRoot_ again and may raise
        // events. It may also close the device and delete the socket, so the socket is compared
        // with serviceFile_ before it is touched again.
        for (const QByteArray& message : messages) {
            Invoker_ProcessReceivedMessage(message);
            Lock lock(syncRoot_);
            if (serviceFile_ != service)
                return; // closed (and maybe reopened) while the message was handled
        }
    }
    // Checked after reading, so data sent just before the peer closed is still processed.
    if (service->state() != QLocalSocket::ConnectedState) {
        TOVIK_LOG_WARN("QmiManager"
            << ": ReadFile() failed. Error code: " << int(service->error()));
        Invoker_CloseDevice(true);
    }
}

void QmiManager::Invoker_ProcessReceivedMessage(QByteArray data)
{
    LogFrames("Invoker_ProcessReceivedMessage", data);
    // An exception from decoding, or from a handler further down, ends here in the log and costs
    // only this message; the polling goes on.
    try {
        QList<Qmi::Message> messages;
        int dataLen = 0;
        const Qmi::Decode decoded = Qmi::DecodeMessages(data, &messages, &dataLen);
        for (const Qmi::Message& message : messages) {
            const QByteArray body = Qmi::EncodeMessage(message).mid(Qmi::MessageHeaderSize);
            // Status responses and status indications share one message id, so the flags decide
            // which handler gets the body. Other messages are ignored.
            if (message.flags == Qmi::FlagResponse
                && (message.messageId == Qmi::StartNetworkInterface || message.messageId == Qmi::StopNetworkInterface
                    || message.messageId == Qmi::GetPktSrvcStatus))
                HandleResponse(message.messageId, body);
            else if (message.flags == Qmi::FlagIndication && message.messageId == Qmi::GetPktSrvcStatus)
                HandleIndication(body);
        }
        // Messages decoded before the malformed part have already been handled above.
        if (decoded == Qmi::Decode::Malformed)
            TOVIK_LOG_WARN("QmiManager"
                << ": Malformed QMI message dropped (" << dataLen << " bytes)");
        else
            TOVIK_ALARM_IF(dataLen != 0);
    } catch (const std::exception& e) {
        TOVIK_LOG_ERROR("QmiManager"
            << ": Cannot process received data: " << e.what());
    }
}

void QmiManager::HandleResponse(uint16_t messageId, const QByteArray& body)
{
    const Qmi::WdsResponse response = Qmi::InterpretResponse(messageId, body);
    const int result = response.result;
    const uint16_t error = response.error;
    const uint32_t handle = response.packetDataHandle;
    const bool hasHandle = response.hasHandle;
    const int status = response.status;
    switch (messageId) {
    case Qmi::StartNetworkInterface:
        // Success does not raise OnConnected, as the modem has only accepted the request; that
        // event follows a reported status. The handle is kept because Disconnect needs it.
        if (!LogResponse("QMI_WDS_START_NETWORK_INTERFACE_RESP", result, error)) {
            OnConnectionFailed();
        } else if (hasHandle) {
            TOVIK_LOG_INFO("QmiManager"
                << ": packetDataHandle = " << handle);
            Lock lock(syncRoot_);
            packetDataHandle_ = handle;
        }
        break;
    case Qmi::StopNetworkInterface:
        if (!LogResponse("QMI_WDS_STOP_NETWORK_INTERFACE_RESP", result, error))
            OnDisconnectionFailed();
        break;
    default:
        // A negative status is not passed on, so connected_ keeps its value.
        if (LogResponse("QMI_WDS_GET_PKT_SRVC_STATUS_RESP", result, error) && status >= 0) {
            TOVIK_LOG_INFO("QmiManager"
                << ": connectionStatus = " << status);
            Invoker_ProcessConnectionStatus(status);
        }
        break;
    }
}

void QmiManager::HandleIndication(const QByteArray& body)
{
    TOVIK_LOG_INFO("QmiManager"
        << ": QMI_WDS_PKT_SRVC_STATUS_IND");
    // One indication can yield several statuses, which are applied in order.
    for (const Qmi::WdsStatus& indication : Qmi::InterpretStatusIndication(body)) {
        TOVIK_LOG_INFO("QmiManager"
            << ": connectionStatus = " << indication.status << ", reconfigRequired = " << indication.reconfigRequired);
        Invoker_ProcessConnectionStatus(indication.status);
    }
}

void QmiManager::Invoker_ProcessConnectionStatus(int status)
{
    bool was;
    bool now;
    {
        Lock lock(syncRoot_);
        was = connected_;
        // Only status 2 counts as connected; any other value counts as disconnected. Events are
        // raised on a change alone: from a disconnected start, reports of 2, 2, 1 give one
        // OnConnected and one OnDisconnected.
        connected_ = status == 2;
        now = connected_;
    }
    if (was == now)
        return;
    if (now)
        OnConnected();
    else
        OnDisconnected();
}

void QmiManager::Invoker_Connect()
{
    QString apn, userName, password;
    {
        // The settings are copied out because sending takes the same lock and can block for
        // seconds.
        Lock lock(syncRoot_);
        apn = apn_;
        userName = userName_;
        password = password_;
    }
    Invoker_SendMessage(Qmi::StartNetworkInterfaceRequest(NextTransactionId(), apn, userName, password));
}

void QmiManager::Invoker_Disconnect()
{
    uint32_t handle;
    {
        Lock lock(syncRoot_);
        handle = packetDataHandle_;
    }
    Invoker_SendMessage(Qmi::StopNetworkInterfaceRequest(NextTransactionId(), handle));
}

void QmiManager::Invoker_RequestForConnectionStatus()
{
    Invoker_SendMessage(Qmi::GetPktSrvcStatusRequest(NextTransactionId()));
}

// With reopen true the device was lost and is to be opened again; with false it is closed for
// good. It works with no device open too, and still resets the state then.
void QmiManager::Invoker_CloseDevice(bool reopen)
{
    bool wasConnected = false;
    QLocalSocket* service = nullptr;
    {
        Lock lock(syncRoot_);
        if (serviceFile_) {
            wasConnected = connected_;
            service = serviceFile_;
            // Cleared under the lock before the socket is deleted, so code that reads serviceFile_
            // afterwards sees a closed device.
            serviceFile_ = nullptr;
            pending_.clear();
        }
        connected_ = false;
        // The handle belonged to the old session and must not be used to stop a later one.
        packetDataHandle_ = 0;
        if (!reopen)
            adapterId_.clear();
    }
    if (service) {
        // Removes the signal connections first, so that the abort does not queue another polling
        // call.
        service->disconnect();
        service->abort();
        delete service;
        TOVIK_LOG_INFO("QmiManager"
            << ": Device closed");
    }
    if (!reopen)
        invoker_->StopTimer(timerId_);
    // Raised last, when the fields are already reset and the lock is free, and only if a
    // connection was really up.
    if (wasConnected)
        OnDisconnected();
    if (reopen)
        Invoker_PollingTimerRoutine();
}

void QmiManager::CloseDevice()
{
    invoker_->Invoke(Delegate<void(bool)>(this, &QmiManager::Invoker_CloseDevice), false);
}

void QmiManager::Dispose()
{
    if (disposed_)
        return;
    // The order matters: closing needs a working invoker, so the invoker is disposed of last.
    // disposed_ makes a second call, such as the destructor's, do nothing, and stops the polling
    // routine from reopening the device.
    CloseDevice();
    {
        Lock lock(syncRoot_);
        disposed_ = true;
    }
    invoker_->Dispose(false);
}

}
}
}
}
