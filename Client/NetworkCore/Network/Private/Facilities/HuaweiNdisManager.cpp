/*
 * Drives a modem's data connection through a vendor NDIS library held in one shared pointer. Each
 * call takes its own copy of that pointer, so replacing the library cannot unload it under a
 * running call. The constructor selects the first device and registers plain static callbacks,
 * which forward to the connector in currentInstance_. Connect and Disconnect only start the work;
 * the outcome arrives in the connect callback, which updates connected_ and raises the connector's
 * events. staticLock_ guards currentInstance_ and is taken before syncRoot_, which guards one
 * connector's fields.
 */
#include "Network/Private/Facilities/HuaweiNdisManager.h"

#include "Network/IpHelper.h"
#include "Network/Private/Facilities/HuaweiNdisApi.h"
#include "Network/Private/SystemNames.h"
#include "System/Assert.h"
#include "System/Logger.h"

#include <QElapsedTimer>

#include <cstring>
#include <mutex>

namespace Tovik {
namespace Network {
namespace Private {
namespace Facilities {

namespace {

// Byte offsets into the fixed request record. The user name field ends where the password begins:
// 1542 + 257 = 1799. The password field ends at 1799 + 257 = 2056, before the trailer byte at
// 2060, and all of it lies within RequestSize, 2064.
const int ApnOffset = 1028;
const int UserNameOffset = 1542;
const int PasswordOffset = 1799;
const int FieldSize = 257;
const int TrailerOffset = 2060;

// The shared library instance; its own lock, so that a replacement never waits for a callback.
std::mutex apiMutex;
std::shared_ptr<HuaweiNdisApi> sharedApi;

// Copies at most 256 bytes into a 257-byte field, so the last byte stays zero and the text is
// terminated; a 300-character name is cut to 256. This relies on the record being zero-filled
// beforehand. Characters outside Latin-1 do not survive the conversion.
void putField(QByteArray& record, int offset, const QString& text)
{
    const QByteArray bytes = text.toLatin1().left(FieldSize - 1);
    std::memcpy(record.data() + offset, bytes.constData(), size_t(bytes.size()));
}

}

System::CriticalSection HuaweiNdisManager::staticLock_;
HuaweiNdisManager* HuaweiNdisManager::currentInstance_ = nullptr;

// Hands out a counted reference, not a bare pointer: the caller's copy keeps the library object
// alive for the whole call even if LoadHuaweiNdisLibrary swaps it meanwhile. The result is null
// until a library has been set.
std::shared_ptr<HuaweiNdisApi> HuaweiNdisManager::Api()
{
    std::lock_guard<std::mutex> lock(apiMutex);
    return sharedApi;
}

void HuaweiNdisManager::LoadHuaweiNdisLibrary(const QString& folder)
{
    // Built before the lock is taken, so other callers of Api do not wait while the new library
    // object is constructed.
    auto api = std::make_shared<HuaweiNdisApi>(folder);
    // Declared outside the locked block so that the old object, if this is its last reference, is
    // destroyed after apiMutex has been released.
    std::shared_ptr<HuaweiNdisApi> previous;
    {
        std::lock_guard<std::mutex> lock(apiMutex);
        previous = std::move(sharedApi);
        sharedApi = std::move(api);
    }
    // previous goes here, or with the last call still using it.
}

// Leaves initialized_ false and registers nothing when the library is absent or not loaded, when
// there is no device, or when the selection fails. Only device 0 is tried.
HuaweiNdisManager::HuaweiNdisManager()
{
    const std::shared_ptr<HuaweiNdisApi> api = Api();
    if (!api || !api->IsApiLoaded() || api->NdisGetDeviceCount() == 0)
        return;
    const char* name = api->NdisGetDeviceName(0);
    // A deep copy of the name, so that it does not depend on the library's buffer during the later
    // calls. A null name becomes an empty one.
    const QByteArray deviceName = name ? QByteArray(name) : QByteArray();
    QElapsedTimer timer;
    timer.start();
    const unsigned int selected = api->NdisSelectDevice(deviceName.constData());
    LogApiCall("NdisSelectDevice", selected, timer.elapsed());
    if (selected != 0)
        return;
    api->NdisSetCallback(&HuaweiNdisManager::NdisConnectCallback);
    // Here zero means failure, unlike the calls where zero is success. A failure is only logged,
    // since device events are merely logged anyway and connecting does not depend on them.
    if (api->NdisDevEventReg(&HuaweiNdisManager::NdisDeviceEventCallback) == 0)
        TOVIK_LOG_ERROR("HuaweiNdisManager"
            << "Cannot set DeviceEventCallback");
    const QString adapterId = IpHelper::RetrieveAdapterIdByAdapterName(QString::fromLatin1(deviceName));
    {
        // This lock is released before staticLock_ is taken. The callbacks take staticLock_ first
        // and syncRoot_ second, so nesting them the other way round here could deadlock.
        Lock lock(syncRoot_);
        adapterId_ = adapterId;
        initialized_ = true;
    }
    Lock lock(staticLock_);
    currentInstance_ = this;
}

HuaweiNdisManager::~HuaweiNdisManager()
{
    // Waits for a callback in progress, because the callbacks hold the same lock while they use
    // the instance. Later callbacks find null and only log a warning.
    Lock lock(staticLock_);
    currentInstance_ = nullptr;
}

QString HuaweiNdisManager::GetAdapterId()
{
    Lock lock(syncRoot_);
    return adapterId_;
}

QByteArray HuaweiNdisManager::BuildConnectRequest(const QString& apn, const QString& userName, const QString& password)
{
    // Zero-filling matters: it supplies the terminators putField leaves out and clears the gaps
    // between fields.
    QByteArray record(RequestSize, '\0');
    putField(record, ApnOffset, apn);
    putField(record, UserNameOffset, userName);
    putField(record, PasswordOffset, password);
    record[TrailerOffset] = char(0xFF);
    return record;
}

std::shared_ptr<HuaweiNdisApi> HuaweiNdisManager::LoadedApi(const char* operation)
{
    std::shared_ptr<HuaweiNdisApi> api = Api();
    // Null has two causes with different logging: no library at all is silent, while one that is
    // present but not loaded is logged with the operation's name.
    if (api && !api->IsApiLoaded()) {
        TOVIK_LOG_ERROR("HuaweiNdisManager: Called Tovik::Network::Private::Facilities::HuaweiNdisManager::"
            << operation << " when Huawei NDIS API is not initialized");
        return nullptr;
    }
    return api;
}

bool HuaweiNdisManager::Connect()
{
    const std::shared_ptr<HuaweiNdisApi> api = LoadedApi("Connect");
    if (!api)
        return false;
    QByteArray request;
    {
        // The settings are copied into the record under the lock, and the library is called
        // without it, so a slow call does not block the setters or the state queries.
        Lock lock(syncRoot_);
        request = BuildConnectRequest(apn_, userName_, password_);
    }
    QElapsedTimer timer;
    timer.start();
    const unsigned int result = api->NdisConnectAsync(request.constData());
    LogApiCall("NdisConnectAsync", result, timer.elapsed());
    // The record held the password: it does not outlive the call.
    request.fill('\0');
    // True means only that the request was accepted. Whether the connection came up is told later
    // by NdisConnectCallback.
    return result == 0;
}

bool HuaweiNdisManager::Disconnect()
{
    const std::shared_ptr<HuaweiNdisApi> api = LoadedApi("Disconnect");
    if (!api)
        return false;
    QElapsedTimer timer;
    timer.start();
    const unsigned int result = api->NdisDisconnectAsync();
    LogApiCall("NdisDisconnectAsync", result, timer.elapsed());
    return result == 0;
}

void HuaweiNdisManager::CheckExternalConnection()
{
    const std::shared_ptr<HuaweiNdisApi> api = LoadedApi("CheckExternalConnection");
    if (!api)
        return;
    // The library is asked before syncRoot_ is taken. The answer only refreshes connected_; unlike
    // the connect callback, this raises no event.
    const bool connected = api->NdisGetConnState() == 1;
    Lock lock(syncRoot_);
    connected_ = connected;
}

void HuaweiNdisManager::OnPowerEvent(unsigned int event)
{
    const std::shared_ptr<HuaweiNdisApi> api = Api();
    // Works without any connector instance and does not use LoadedApi, so a power event while the
    // library is not loaded passes without an error in the log.
    if (!api || !api->IsApiLoaded())
        return;
    const unsigned int result = api->NdisOnPowerbroadcast(event, 0);
    if (result != 0)
        TOVIK_LOG_ERROR("HuaweiNdisManager"
            << ": NdisOnPowerbroadcast returned an error: " << result);
}

void HuaweiNdisManager::LogApiCall(const char* name, unsigned int result, qint64 milliseconds)
{
    TOVIK_LOG_INFO("HuaweiNDIS API: " << name << " returned " << NdisApiErrorToString(result)
                                      << ", invocation time: " << milliseconds << " ms");
}

void HuaweiNdisManager::NdisConnectCallback(unsigned int message, int state, unsigned int error)
{
    // Held for the whole forwarded call, so the instance cannot finish its destruction meanwhile.
    // The event handlers therefore run with staticLock_ held.
    Lock lock(staticLock_);
    if (currentInstance_)
        currentInstance_->ProcessNdisConnectCallback(message, state, error);
    else
        TOVIK_LOG_WARN("NdisConnectCallback is called when no instance of HuaweiNdisManager is available");
}

void HuaweiNdisManager::NdisDeviceEventCallback(int state)
{
    Lock lock(staticLock_);
    if (currentInstance_)
        currentInstance_->ProcessNdisDeviceEventCallback(state);
    else
        TOVIK_LOG_WARN("NdisDeviceEventCallback is called when no instance of HuaweiNdisManager is available");
}

void HuaweiNdisManager::ProcessNdisConnectCallback(unsigned int message, int state, unsigned int error)
{
    TOVIK_LOG_INFO("HuaweiNdisManager"
        << "::"
        << "ProcessNdisConnectCallback"
        << "("
        << "uMsg = " << message << ", ndisconnstate = " << ConnStateName(state)
        << ", dwError = " << NdisApiErrorToString(error) << ")");
    switch (state) {
    case 0: {
        {
            // The inner scope ends the lock before OnDisconnected, so a handler can query the
            // connector, for example with IsConnected, and already sees the new state.
            Lock lock(syncRoot_);
            connected_ = false;
        }
        OnDisconnected();
        break;
    }
    case 1: {
        {
            Lock lock(syncRoot_);
            connected_ = true;
        }
        OnConnected();
        break;
    }
    // Connecting and disconnecting are transitional: connected_ keeps its value and no event is
    // raised until a final state arrives.
    case 2:
    case 3:
        break;
    // The two failure states raise their event but leave connected_ as it was.
    case 4:
        TOVIK_LOG_ERROR("HuaweiNdisManager"
            << ": Connection failed");
        OnConnectionFailed();
        break;
    case 5:
        TOVIK_LOG_ERROR("HuaweiNdisManager"
            << ": Disconnection failed");
        OnDisconnectionFailed();
        break;
    default:
        TOVIK_UNEXPECTED_SWITCH_VALUE(state);
        break;
    }
}

void HuaweiNdisManager::ProcessNdisDeviceEventCallback(int state)
{
    TOVIK_LOG_INFO("HuaweiNdisManager"
        << "::"
        << "ProcessNdisDeviceEventCallback"
        << "("
        << "ndisdevstate = " << DeviceStateName(state) << ")");
}

QString HuaweiNdisManager::ConnStateName(int state)
{
    static const char* const names[] = {"NDISCS_Disconnected", "NDISCS_Connected", "NDISCS_Connecting",
        "NDISCS_Disconnecting", "NDISCS_ConnectFailed", "NDISCS_DisconnectFailed"};
    // The range check covers negative values too, so -1 and 6 both give "unknown" and the table is
    // not read out of bounds.
    if (state < 0 || state >= int(sizeof names / sizeof names[0]))
        return QStringLiteral("unknown");
    return QString::fromLatin1(names[state]);
}

QString HuaweiNdisManager::DeviceStateName(int state)
{
    static const char* const names[] = {"NDIS_READY", "NDIS_DISABLE", "NDIS_REMOVE"};
    if (state < 0 || state >= int(sizeof names / sizeof names[0]))
        return QStringLiteral("unknown");
    return QString::fromLatin1(names[state]);
}

QString HuaweiNdisManager::NdisApiErrorToString(unsigned int code)
{
    // The position in the table is the error code, so entries must not be reordered or removed.
    // The null entries hold the place of codes without a name: 18 falls through to the switch and
    // becomes "unknown (0x12)".
    static const char* const names[] = {"SUCCESS", "ERROR_Malformed_Message", "ERROR_No_Memmory", "ERROR_Internal",
        "ERROR_Aborted", "ERROR_Client_IDs_Exausted", "ERROR_Unabortable_Transaction", "ERROR_Invalid_Client_ID",
        "ERROR_No_Thresholds", "ERROR_Invalid_Handle", "ERROR_Invalid_Profile", "ERROR_Invalid_Pin_ID",
        "ERROR_Incorrect_Pin", "ERROR_No_Network_Found", "ERROR_Call_Failed", "ERROR_Out_Of_Call",
        "ERROR_Not_Provisioned", "ERROR_Missing_Arguement", nullptr, "ERROR_Arguement_Too_Long", nullptr, nullptr,
        "ERROR_Invalid_Transaction_ID", "ERROR_Device_In_Use", "ERROR_OP_Network_Unsupported",
        "ERROR_OP_Device_Unsupported", "ERROR_No_Effect", "ERROR_No_Free_Profile", "ERROR_Invalid_PDP_Type",
        "ERROR_Invalid_Technology_Preference", "ERROR_Invalid_Profile_Type", "ERROR_Invalid_Service_Type",
        "ERROR_Invalid_Register_Action", "ERROR_Invalid_PS_Attach_Action", "ERROR_Authentication_Failed",
        "ERROR_Pin_Blocked", "ERROR_Pin_Permanently_Blocked", "ERROR_Sim_Not_Initialized", "ERROR_ALREADY_CONNECTED",
        "ERROR_NO_DEVICE_AVAILABLE", "ERROR_DEVICE_SELECT_FAILED", "ERROR_Invalid_Arguement"};
    if (code < sizeof names / sizeof names[0] && names[code])
        return QString::fromLatin1(names[code]);
    switch (code) {
    case 0x1000:
        return QStringLiteral("CALL_END_REASON_BASE");
    case 0x1001:
        return QStringLiteral("CALL_END_REASON_UNSPECIFIED");
    case 0x1002:
        return QStringLiteral("CALL_END_REASON_WEB_DISCONNECTED");
    case 0xFFFFFFFFu:
        return QStringLiteral("FAILURE");
    default:
        return QStringLiteral("unknown (0x%1)").arg(code, 0, 16);
    }
}

}
}
}
}
