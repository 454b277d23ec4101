#include "Network/Private/Facilities/AtCommandController.h"

#include "Network/Private/Facilities/AtHelper.h"
#include "Network/Private/Facilities/AtIdentityReplies.h"
#include "Network/Private/Facilities/AtLineFraming.h"
#include "Network/Private/Facilities/AtNetworkReplies.h"
#include "Network/Private/Facilities/AtPortText.h"
#include "Network/Private/Facilities/AtResponsePatterns.h"
#include "Network/Private/Facilities/AtSimReplies.h"
#include "Network/Private/Facilities/AtSmsReplies.h"
#include "Network/Private/Facilities/AtTechnologyReplies.h"
#include "Network/Private/Facilities/AtUssdReplies.h"
#include "Network/Private/Facilities/GsmUtils.h"
#include "System/Assert.h"
#include "System/Logger.h"
#include "System/MathUtils.h"
#include "System/SingleThreadSynchronizeInvoke.h"
#include "System/Type.h"

#include "Network/Messages/IncomingIncompleteSmsMessage.h"
#include "Network/Messages/IncomingPartialSmsMessage.h"
#include "Network/Messages/IncomingSimpleSmsMessage.h"
#include "Network/Messages/IncomingSmsStatusReportMessage.h"
#include "Network/Private/SystemNames.h"

#include <algorithm>
#include <limits>

namespace Tovik {
namespace Network {
namespace Private {
namespace Facilities {

namespace {

const int PollingPeriodMs = 1000;
const int LevelFailures = AtHelper::AT_LOG_LEVEL_Failures;
const int LevelAll = AtHelper::AT_LOG_LEVEL_All;

QString quote(const QString& text) { return QStringLiteral("\"") + text + QStringLiteral("\""); }

}

AtCommandController::AtCommandController(const Delegate<void(QString)>& comLogger)
    : comLogger_(comLogger)
    , className_(System::Type::GetShortName(*this))
{
    invoker_ = QSharedPointer<System::SingleThreadSynchronizeInvoke>::create(className_ + QStringLiteral("::Invoker"));
    pollingTimerId_ = invoker_->CreateTimer();
}

AtCommandController::~AtCommandController() { Dispose(); }

void AtCommandController::Dispose()
{
    if (!invoker_)
        return;
    CloseDevice(true);
    invoker_->Dispose(false);
    invoker_.reset();
}

// --- open, close and the worker's set-up -------------------------------------------------------

bool AtCommandController::OpenDevice(const QString& portName, AT_DEVICE_MODEL model)
{
    if (Lock lock = Lock(lock_)) {
    } else {
        if (operationState_ != AT_DEVICE_OPERATION_STATE_Closed) {
            TOVIK_LOG_ERROR(className_ << ": Opening an already opened device");
            return false;
        }
        isPortOperationPermitted_ = true;
    }
    invoker_->Invoke(Delegate<void(QString, AT_DEVICE_MODEL)>(this, &AtCommandController::Invoker_InitializeComPort),
        portName, model);
    Lock lock(lock_);
    if (operationState_ != AT_DEVICE_OPERATION_STATE_Closed)
        return true;
    TOVIK_LOG_ERROR(className_ << ": COM port initialization failed");
    isPortOperationPermitted_ = false;
    return false;
}

void AtCommandController::CloseDevice(bool wait)
{
    QString chatId;
    if (Lock lock = Lock(lock_)) {
    } else {
        isPortOperationPermitted_ = false;
        operationState_ = AT_DEVICE_OPERATION_STATE_Closed;
        invoker_->StopTimer(pollingTimerId_);
        modelName_.clear();
        imsi_.clear();
        imei_.clear();
        firmwareVersion_.clear();
        iccid_.clear();
        networkName_.clear();
        bsid_.clear();
        lac_.clear();
        model_ = Unknown;
        registrationStatus_ = DEVICE_REGISTRATION_STATUS_NotRegistered;
        networkId_ = 0;
        connectionMode_ = DEVICE_CONNECTION_MODE_Unknown;
        connectionModePreference_ = DEVICE_CONNECTION_MODE_PREFERENCE_Unknown;
        pendingPreferenceChanges_ = 0;
        pinEnabled_ = PASSWORD_PROTECTION_MODE_Unknown;
        cardUnlockTries_ = -1;
        pinTries_ = -1;
        pukTries_ = -1;
        rsrq_ = 127.0;
        rsrp_ = 127;
        rssi_ = 127;
        sinr_ = 127;
        isStatusReportExpected_ = false;
        acknowledgesReports_ = false;
        isConnected_ = false;
        isCbsExpected_ = false;
        isTriesRefreshRequested_ = false;
        isHuaweiNdisModeSupported_ = false;
        isAutoNetworkSelection_ = true;
        isSmsCacheInitialized_ = false;
        deviceSmsCache_.clear();
        skippedSmsIndexes_.clear();
        // The store asks again once the next device's store is read.
        waitingSmsDeletions_.clear();
        chatId = ussdChatId_;
    }
    if (!chatId.isEmpty())
        RaiseIfSubscribed(UssdCancelled, chatId);
    const Delegate<void()> release(this, &AtCommandController::Invoker_ReleasePort);
    if (wait)
        invoker_->Invoke(release);
    else
        invoker_->InvokeAsync(release);
}

void AtCommandController::Invoker_ReleasePort() { invoker_atHelper_.reset(); }

bool AtCommandController::IsPortOperationPermitted()
{
    Lock lock(lock_);
    return isPortOperationPermitted_;
}

bool AtCommandController::HasPort() { return !TOVIK_ALARM_IF(!invoker_atHelper_); }

int AtCommandController::ExchangeLogLevel()
{
    Lock lock(lock_);
    return operationState_ <= AT_DEVICE_OPERATION_STATE_Initializing ? LevelAll : LevelFailures;
}

QString AtCommandController::QueryReply(
    const QString& command, const QString& prefix, int timeout, int logLevel, int* errorCode)
{
    return AtResponsePatterns::RemoveMatch(
        prefix, invoker_atHelper_->RetrieveSingleString(command, prefix, timeout, logLevel, errorCode));
}

bool AtCommandController::CheckSimOnError(int errorCode)
{
    if (errorCode == 0)
        return false;
    Invoker_CheckSimAndPin();
    return true;
}

bool AtCommandController::IsLteElseReset(const std::function<void()>& reset)
{
    Lock lock(lock_);
    if (connectionMode_ == DEVICE_CONNECTION_MODE_Lte)
        return true;
    reset();
    return false;
}

bool AtCommandController::IsFullReply(const QStringList& fields, int needed, const char* command)
{
    if (fields.size() >= needed)
        return true;
    TOVIK_LOG_WARN(
        className_ << ": " << command << " did not return a full response: " << fields.join(QStringLiteral(";")));
    return false;
}

template <typename... Args, typename... Values>
bool AtCommandController::RaiseOrWarn(
    System::Event<void(Args...)>& event, const QString& warning, const Values&... values)
{
    if (event.IsEmpty()) {
        TOVIK_LOG_WARN(warning);
        return false;
    }
    event.Raise(values...);
    return true;
}

void AtCommandController::SetOperationState(AT_DEVICE_OPERATION_STATE state)
{
    Lock lock(lock_);
    operationState_ = state;
}

void AtCommandController::Invoker_InitializeComPort(QString portName, AT_DEVICE_MODEL model)
{
    invoker_atHelper_ = QSharedPointer<AtHelper>::create(
        portName, Delegate<bool()>(this, &AtCommandController::IsPortOperationPermitted), comLogger_);
    if (!invoker_atHelper_->IsPortOpen()) {
        invoker_atHelper_.reset();
        TOVIK_LOG_ERROR(className_ << ": AtHelper did not open COM port: " << portName);
        return;
    }
    invoker_atHelper_->UnsolicitedStringRead +=
        Delegate<void(QString)>(this, &AtCommandController::AtHelper_UnsolicitedStringRead);
    invoker_atHelper_->ReadFailed += Delegate<void()>(this, &AtCommandController::AtHelper_ReadFailed);
    invoker_atHelper_->WriteFailed += Delegate<void()>(this, &AtCommandController::AtHelper_WriteFailed);

    invoker_atHelper_->DoSimpleCmd(QStringLiteral("ATZ"), 3, LevelAll);
    invoker_atHelper_->DoSimpleCmd(QStringLiteral("AT+CMEE=1"), 3, LevelAll);
    invoker_->StartTimer(pollingTimerId_, Delegate<void()>(this, &AtCommandController::Invoker_PollingTimerRoutine),
        PollingPeriodMs, true);
    {
        Lock lock(lock_);
        model_ = model;
    }
    Invoker_InitializeDevice();
}

void AtCommandController::Invoker_InitializeDevice()
{
    if (!HasPort())
        return;
    Invoker_RetrieveModelName();
    const AT_DEVICE_MODEL model = GetModel();
    if (model == Huawei) {
        if (ParseDialModeSupportsNdis(
                QueryReply(QStringLiteral("AT^DIALMODE?"), QStringLiteral("^\\^DIALMODE:\\s*"), 3, LevelAll))) {
            Lock lock(lock_);
            isHuaweiNdisModeSupported_ = true;
        }
    }

    if (!Invoker_CheckSimAndPin()) {
        TOVIK_LOG_WARN(className_ << ": Could not determine SIM/PIN state");
        CloseDevice(false);
        return;
    }
    AT_DEVICE_OPERATION_STATE state = GetOperationState();
    if (state == AT_DEVICE_OPERATION_STATE_SimBusy || state == AT_DEVICE_OPERATION_STATE_SimAbsent)
        return;
    bool blocked;
    {
        Lock lock(lock_);
        blocked = isSimBlocked_;
    }
    if (blocked) {
        // What the modem still tells of the tries; a blocked SIM often answers nothing, and then
        // none are left.
        Invoker_RetrieveTriesRemained();
        Lock lock(lock_);
        pinTries_ = std::max(pinTries_, 0);
        pukTries_ = std::max(pukTries_, 0);
        return;
    }

    if (!Invoker_RetrieveTriesRemained()) {
        TOVIK_LOG_WARN(className_ << ": Could not retrieve PIN tries");
        CloseDevice(false);
        return;
    }
    state = GetOperationState();
    switch (state) {
    case AT_DEVICE_OPERATION_STATE_PinRequired: {
        Lock lock(lock_);
        pinEnabled_ = PASSWORD_PROTECTION_MODE_Enabled;
        return;
    }
    case AT_DEVICE_OPERATION_STATE_PukRequired:
    case AT_DEVICE_OPERATION_STATE_CardUnlockCodeRequired:
        return;
    default:
        break;
    }

    Invoker_RetrieveStaticData();
    bool complete;
    {
        Lock lock(lock_);
        complete = !imsi_.isEmpty() && !firmwareVersion_.isEmpty() && !modelName_.isEmpty() && !iccid_.isEmpty();
    }
    if (!complete) {
        TOVIK_LOG_WARN(className_ << ": Could not retrieve device static data");
        CloseDevice(false);
        return;
    }
    if (!HasPort())
        return;
    for (const char* command : {"AT+CMGF=0", "AT+CREG=2", "AT+CGREG=2"})
        invoker_atHelper_->DoSimpleCmd(QString::fromLatin1(command), 3, LevelAll);
    // Delivery reports come routed as +CDS (<ds> 1). A modem left in phase 2+ (+CSMS=1) by another
    // program wants each acknowledged with +CNMA and routes nothing more after one that is not
    // (TS 27.005 3.4.4); in phase 2 it acknowledges them itself. One that keeps phase 2+ gets +CNMA,
    // and so does one that never answers, which is asked once only.
    QString imei;
    {
        Lock lock(lock_);
        imei = imei_;
    }
    bool phase2 = false;
    if (imei.isEmpty() || !invoker_silentToCsms_.contains(imei)) {
        const QString command = QStringLiteral("AT+CSMS=0");
        const QStringList lines =
            invoker_atHelper_->RetrieveAllStrings(command, QStringLiteral("^\\+CSMS:"), 3, LevelAll);
        phase2 = !lines.isEmpty() && AtResponsePatterns::Matches(QStringLiteral("^\\s*OK\\s*$"), lines.last());
        // Silence on a port that is still open and in use, not a close that cut the exchange.
        const bool silent = lines.isEmpty() || !IsAtFinalResult(lines.last());
        if (silent && !imei.isEmpty() && invoker_atHelper_->IsPortOpen() && IsPortOperationPermitted()) {
            TOVIK_LOG_WARN(className_ << ": " << command << " got no answer; it is not sent to this modem again");
            invoker_silentToCsms_.insert(imei);
        }
    }
    {
        Lock lock(lock_);
        acknowledgesReports_ = !phase2;
    }
    invoker_atHelper_->DoSimpleCmd(QStringLiteral("AT+CNMI=1,0,0,1,0"), 3, LevelAll);
    Invoker_TryResetConnectionModePreference();
    SetOperationState(AT_DEVICE_OPERATION_STATE_Ready);
}

void AtCommandController::Invoker_RetrieveModelName()
{
    if (!HasPort())
        return;
    const int level = ExchangeLogLevel();
    const QString pattern = QStringLiteral("^[^+\\^%]");
    const QString manufacturer = invoker_atHelper_->RetrieveSingleString(QStringLiteral("AT+GMI"), pattern, 3, level);
    const QString model = invoker_atHelper_->RetrieveSingleString(QStringLiteral("AT+GMM"), pattern, 3, level);
    Lock lock(lock_);
    modelName_ = ComposeAtModelName(manufacturer, model);
}

void AtCommandController::Invoker_RetrieveStaticData()
{
    if (!HasPort())
        return;
    const QString imsi =
        invoker_atHelper_->RetrieveSingleString(QStringLiteral("AT+CIMI"), QStringLiteral("^\\d+"), 3, LevelAll);
    const QString imei =
        invoker_atHelper_->RetrieveSingleString(QStringLiteral("AT+CGSN"), QStringLiteral("^\\d+"), 3, LevelAll);
    const QString firmware = PickFirmwareVersion(
        invoker_atHelper_->RetrieveAllStrings(QStringLiteral("AT+GMR"), QStringLiteral("^[^+\\^%]"), 3, LevelAll));
    const AT_DEVICE_MODEL model = GetModel();
    QString iccid;
    if (model == ArvelleLteBrisk || model == ArvelleBrisk) {
        iccid = QueryReply(QStringLiteral("AT+ICCID"), QStringLiteral("^ICCID:\\s*"), 3, LevelAll);
    }
    if (iccid.isEmpty())
        iccid = Invoker_RetrieveIccid();
    {
        Lock lock(lock_);
        imsi_ = imsi;
        imei_ = imei;
        firmwareVersion_ = firmware;
        iccid_ = iccid;
    }
    if (model == WqKavo)
        Invoker_RetrieveConnectionStatusRmnetWqKavo();
    Invoker_RetrieveModelSpecificValues();
    Invoker_RetrievePinEnabled();
}

QString AtCommandController::Invoker_RetrieveIccid()
{
    if (!HasPort())
        return QString();
    QStringList fields;
    const QString iccid = ParseCrsmIccid(
        QueryReply(QStringLiteral("AT+CRSM=176,12258,0,0,10"), QStringLiteral("^\\+CRSM:\\s*"), 3, LevelAll), &fields);
    if (iccid.isEmpty())
        TOVIK_LOG_ERROR(className_ << ": Can't get ICCID, size: " << fields.size()
                                   << ", response: " << fields.join(QStringLiteral("; ")));
    return iccid;
}

void AtCommandController::Invoker_PollingTimerRoutine()
{
    AT_DEVICE_OPERATION_STATE before;
    bool refreshTries;
    AT_DEVICE_MODEL model;
    {
        Lock lock(lock_);
        before = operationState_;
        refreshTries = isTriesRefreshRequested_;
        isTriesRefreshRequested_ = false;
        model = model_;
    }
    switch (before) {
    case AT_DEVICE_OPERATION_STATE_Closed:
        TOVIK_LOG_WARN(className_ << ": Polling should not happen in AT_DEVICE_OPERATION_STATE_Closed");
        break;
    case AT_DEVICE_OPERATION_STATE_Initializing:
        TOVIK_LOG_WARN(className_ << ": Polling should not happen in AT_DEVICE_OPERATION_STATE_Initializing");
        break;
    case AT_DEVICE_OPERATION_STATE_SimBusy:
    case AT_DEVICE_OPERATION_STATE_SimAbsent:
    case AT_DEVICE_OPERATION_STATE_PinRequired:
    case AT_DEVICE_OPERATION_STATE_PukRequired:
    case AT_DEVICE_OPERATION_STATE_CardUnlockCodeRequired:
        Invoker_InitializeDevice();
        break;
    case AT_DEVICE_OPERATION_STATE_Ready:
        if (refreshTries)
            Invoker_RetrieveTriesRemained();
        Invoker_RetrieveSignalStrength();
        Invoker_RetrieveSms();
        Invoker_DeleteWaitingSms();
        Invoker_RetrieveModelSpecificValues();
        Invoker_RetrieveRegistrationInfo();
        Invoker_RetrieveNetworkName();
        if (model == WqKavo || model == ArvelleLteBrisk || model == ArvelleBrisk)
            Invoker_CheckSimAndPin();
        break;
    default:
        TOVIK_UNEXPECTED_SWITCH_VALUE(before);
        break;
    }
    bool changed;
    {
        Lock lock(lock_);
        changed = operationState_ != before;
    }
    if (changed)
        RaiseIfSubscribed(OperationStateChanged);
}

void AtCommandController::Invoker_RetrieveModelSpecificValues()
{
    const AT_DEVICE_MODEL model = GetModel();
    switch (model) {
    case Huawei:
        Invoker_RetrieveConnectionModePreference_Huawei();
        Invoker_RetrieveConnectionMode_Huawei();
        Invoker_RetrieveSignalQuality_Huawei();
        break;
    case Dravo:
        Invoker_RetrieveConnectionModePreference_Dravo();
        Invoker_RetrieveConnectionMode_Dravo();
        break;
    case DravoIcera:
        Invoker_RetrieveConnectionModePreference_DravoIcera();
        Invoker_RetrieveConnectionMode_DravoIcera();
        break;
    case WqKavo:
        Invoker_RetrieveConnectionModePreference_WqKavo();
        Invoker_RetrieveConnectionMode_WqKavo();
        Invoker_RetrieveReferenceSignalLevel_WqKavo();
        Invoker_RetrieveSignalQuality_WqKavo();
        break;
    case ArvelleLteBrisk:
    case ArvelleBrisk:
        Invoker_RetrieveConnectionModePreference_ArvelleLteBrisk();
        Invoker_RetrieveConnectionMode_ArvelleLteBrisk();
        break;
    case Unknown:
        break;
    default:
        TOVIK_UNEXPECTED_SWITCH_VALUE(model);
        break;
    }
}

// --- SIM and PIN ----------------------------------------------------------------------------------

bool AtCommandController::Invoker_CheckSimAndPin()
{
    if (!HasPort())
        return false;
    AT_DEVICE_OPERATION_STATE state;
    AT_DEVICE_MODEL model;
    {
        Lock lock(lock_);
        state = operationState_;
        model = model_;
    }
    const int level = state <= AT_DEVICE_OPERATION_STATE_Initializing ? LevelAll : LevelFailures;
    const AT_DEVICE_OPERATION_STATE ready = state == AT_DEVICE_OPERATION_STATE_Ready
        ? AT_DEVICE_OPERATION_STATE_Ready
        : AT_DEVICE_OPERATION_STATE_Initializing;

    {
        Lock lock(lock_);
        isSimBlocked_ = false;
    }
    int errorCode = 0;
    const QString answer =
        QueryReply(QStringLiteral("AT+CPIN?"), QStringLiteral("^\\+CPIN:\\s*"), 3, level, &errorCode);
    switch (errorCode) {
    case 0:
        switch (ParseCpinAnswer(answer)) {
        case AtSimLock::Ready:
            if (model == Huawei)
                return Invoker_CheckCardLockHuawei(ready, level);
            {
                Lock lock(lock_);
                operationState_ = ready;
                cardUnlockTries_ = -1;
            }
            return true;
        case AtSimLock::SimPin:
            SetOperationState(AT_DEVICE_OPERATION_STATE_PinRequired);
            return true;
        case AtSimLock::SimPuk:
            SetOperationState(AT_DEVICE_OPERATION_STATE_PukRequired);
            return true;
        case AtSimLock::OtherLock: {
            Lock lock(lock_);
            operationState_ = AT_DEVICE_OPERATION_STATE_CardUnlockCodeRequired;
            cardUnlockTries_ = 0;
            return true;
        }
        case AtSimLock::Unknown:
            TOVIK_LOG_WARN(className_ << ": Strange response for +CPIN: " << answer);
            return false;
        }
        return false;
    case 13:
        // A SIM that fails right after asking for its PUK has used up its last PUK try: it is
        // blocked, not missing, and no code is left to try.
        if (state == AT_DEVICE_OPERATION_STATE_PukRequired) {
            TOVIK_LOG_INFO(className_ << ": SIM is blocked");
            Lock lock(lock_);
            isSimBlocked_ = true;
            pinTries_ = 0;
            pukTries_ = 0;
            return true;
        }
        [[fallthrough]];
    case 10:
    case 15:
        TOVIK_LOG_INFO(className_ << ": SIM is missing");
        SetOperationState(AT_DEVICE_OPERATION_STATE_SimAbsent);
        return true;
    case 14:
        TOVIK_LOG_INFO(className_ << ": SIM is busy");
        SetOperationState(AT_DEVICE_OPERATION_STATE_SimBusy);
        return true;
    default:
        TOVIK_LOG_INFO(className_ << ": Unknown CPIN failure: " << errorCode);
        return false;
    }
}

bool AtCommandController::Invoker_CheckCardLockHuawei(AT_DEVICE_OPERATION_STATE readyState, int logLevel)
{
    invoker_atHelper_->RetrieveSingleString(QStringLiteral("AT+CIMI"), QStringLiteral("^\\d+"), 10, logLevel);
    const AtCardLockReply lock = ParseCardLockReply(
        QueryReply(QStringLiteral("AT^CARDLOCK?"), QStringLiteral("^\\^CARDLOCK:\\s*"), 3, logLevel));
    const QString fields = lock.fields.join(QStringLiteral("; "));
    switch (lock.kind) {
    case AtCardLockReply::TooFewFields:
        TOVIK_LOG_WARN(className_ << ": Strange response for ^CARDLOCK: " << fields);
        return false;
    case AtCardLockReply::NotANumber:
        TOVIK_LOG_WARN(className_ << ": Conversion to int for ^CARDLOCK value failed: " << fields);
        return false;
    case AtCardLockReply::Locked:
    case AtCardLockReply::NoTriesLeft: {
        Lock guard(lock_);
        operationState_ = AT_DEVICE_OPERATION_STATE_CardUnlockCodeRequired;
        cardUnlockTries_ = lock.tries;
        return true;
    }
    case AtCardLockReply::Unlocked: {
        Lock guard(lock_);
        operationState_ = readyState;
        cardUnlockTries_ = -1;
        return true;
    }
    case AtCardLockReply::UnknownStatus:
        TOVIK_LOG_WARN(className_ << ": Unknown ^CARDLOCK status value: " << lock.status);
        return false;
    }
    return false;
}

bool AtCommandController::Invoker_RetrieveTriesRemained()
{
    if (!HasPort())
        return false;
    const AT_DEVICE_MODEL model = GetModel();
    int pin = -1;
    int puk = -1;
    {
        Lock lock(lock_);
        pin = pinTries_;
        puk = pukTries_;
    }
    // A one-line reply that does not parse is logged as it came.
    const auto queryTries = [&](const QString& command, const QString& prefix,
                                bool (*parse)(const QString&, int*, int*), const char* name) {
        const QString text = QueryReply(command, prefix, 3, LevelAll);
        if (!parse(text, &pin, &puk))
            TOVIK_LOG_WARN(className_ << ": Strange response for " << name << ": "
                                      << text.split(QLatin1Char(',')).join(QStringLiteral("; ")));
    };
    switch (model) {
    case Huawei:
        queryTries(QStringLiteral("AT^CPIN?"), QStringLiteral("^\\^CPIN:\\s*"), ParseHuaweiCpinTries, "^CPIN");
        break;
    case WqKavo: {
        int errorCode = 0;
        const QStringList lines = invoker_atHelper_->RetrieveAllStrings(
            QStringLiteral("AT+CPINR"), QStringLiteral("^\\+CPINR:\\s*"), 3, ExchangeLogLevel(), &errorCode);
        if (errorCode != 0) {
            Lock lock(lock_);
            isTriesRefreshRequested_ = true;
        } else {
            ParseCpinrTries(lines, &pin, &puk);
        }
        break;
    }
    case ArvelleLteBrisk:
    case ArvelleBrisk:
        queryTries(QStringLiteral("AT+PNNM?"), QStringLiteral("^\\+PNNM:\\s*"), ParsePnnmTries, "+PNNM?");
        break;
    case Dravo:
    case DravoIcera:
    case Unknown: {
        Lock lock(lock_);
        pinTries_ = -1;
        pukTries_ = -1;
        return true;
    }
    default:
        TOVIK_UNEXPECTED_SWITCH_VALUE(model);
        return false;
    }
    Lock lock(lock_);
    pinTries_ = pin;
    pukTries_ = puk;
    return pin != -1 && puk != -1;
}

void AtCommandController::Invoker_RetrievePinEnabled()
{
    if (!HasPort())
        return;
    const QString text = QueryReply(QStringLiteral("AT+CLCK=\"SC\",2"), QStringLiteral("^\\+CLCK:\\s*"), 3, LevelAll);
    const PASSWORD_PROTECTION_MODE mode = ParseClckMode(text);
    if (mode == PASSWORD_PROTECTION_MODE_Unknown)
        TOVIK_LOG_WARN(className_ << ": Possible bad response from AT+CLCK: " << text);
    Lock lock(lock_);
    pinEnabled_ = mode;
}

template <typename... Args, typename... Values>
bool AtCommandController::PostWhen(
    AT_DEVICE_OPERATION_STATE needed, void (AtCommandController::*work)(Args...), const Values&... values)
{
    Lock lock(lock_);
    if (operationState_ != needed)
        return false;
    invoker_->InvokeAsync(Delegate<void(Args...)>(this, work), values...);
    return true;
}

template <typename... Args, typename... Values>
void AtCommandController::PostInState(AT_DEVICE_OPERATION_STATE needed, const char* entryPoint,
    void (AtCommandController::*work)(Args...), const Values&... values)
{
    if (!PostWhen(needed, work, values...))
        TOVIK_LOG_WARN(className_ << ": " << entryPoint << " was called when the device did not expect it");
}

void AtCommandController::EnterPin(const QString& pin)
{
    PostInState(AT_DEVICE_OPERATION_STATE_PinRequired, "EnterPin", &AtCommandController::Invoker_EnterPin, pin);
}

void AtCommandController::ResetPin(const QString& puk, const QString& newPin)
{
    PostInState(AT_DEVICE_OPERATION_STATE_PukRequired, "ResetPin", &AtCommandController::Invoker_ResetPin, puk, newPin);
}

void AtCommandController::EnterCardUnlockCode(const QString& code)
{
    PostInState(AT_DEVICE_OPERATION_STATE_CardUnlockCodeRequired, "EnterCardUnlockCode",
        &AtCommandController::Invoker_EnterCardUnlockCode, code);
}

void AtCommandController::ChangePin(const QString& oldPin, const QString& newPin)
{
    PostInState(AT_DEVICE_OPERATION_STATE_Ready, "ChangePin", &AtCommandController::Invoker_ChangePin, oldPin, newPin);
}

void AtCommandController::EnablePin(const QString& pin)
{
    PostInState(AT_DEVICE_OPERATION_STATE_Ready, "EnablePin", &AtCommandController::Invoker_SetPinEnabled, true, pin);
}

void AtCommandController::DisablePin(const QString& pin)
{
    PostInState(AT_DEVICE_OPERATION_STATE_Ready, "DisablePin", &AtCommandController::Invoker_SetPinEnabled, false, pin);
}

bool AtCommandController::RunCodeCommand(System::Event<void(bool)>& completed, bool valid, const char* refusal,
    const QString& command, int logLevel, const std::function<void()>& refresh)
{
    if (!HasPort())
        return false;
    if (!valid) {
        TOVIK_LOG_WARN(className_ << ": " << refusal);
        RaiseIfSubscribed(completed, false);
        return false;
    }
    const bool success = invoker_atHelper_->DoSimpleCmd(command, 3, logLevel);
    refresh();
    RaiseIfSubscribed(completed, success);
    return true;
}

void AtCommandController::Invoker_EnterPin(QString pin)
{
    if (RunCodeCommand(EnterPinCompleted, IsValidPin(pin), "EnterPin refused a PIN that is not 4 to 8 digits",
            QStringLiteral("AT+CPIN=\"%0\"").arg(pin), LevelFailures, [this] { Invoker_InitializeDevice(); }))
        RaiseIfSubscribed(OperationStateChanged);
}

void AtCommandController::Invoker_ResetPin(QString puk, QString newPin)
{
    if (RunCodeCommand(ResetPinCompleted, IsValidPuk(puk) && IsValidPin(newPin),
            "ResetPin refused a PUK that is not 8 digits or a PIN that is not 4 to 8 digits",
            QStringLiteral("AT+CPIN=\"%0\",\"%1\"").arg(puk, newPin), LevelFailures,
            [this] { Invoker_InitializeDevice(); }))
        RaiseIfSubscribed(OperationStateChanged);
}

void AtCommandController::Invoker_EnterCardUnlockCode(QString code)
{
    if (RunCodeCommand(EnterCardUnlockCodeCompleted, IsValidUnlockCode(code),
            "EnterCardUnlockCode refused a code that is not 1 to 16 digits",
            QStringLiteral("AT^CARDLOCK=\"%0\"").arg(code), LevelAll, [this] { Invoker_InitializeDevice(); }))
        RaiseIfSubscribed(OperationStateChanged);
}

void AtCommandController::Invoker_ChangePin(QString oldPin, QString newPin)
{
    RunCodeCommand(ChangePinCompleted, IsValidPin(oldPin) && IsValidPin(newPin),
        "ChangePin refused a PIN that is not 4 to 8 digits",
        QStringLiteral("AT+CPWD=\"SC\",\"%0\",\"%1\"").arg(oldPin, newPin), LevelFailures,
        [this] { Invoker_RetrieveTriesRemained(); });
}

void AtCommandController::Invoker_SetPinEnabled(bool enable, QString pin)
{
    RunCodeCommand(enable ? EnablePinCompleted : DisablePinCompleted, IsValidPin(pin),
        enable ? "EnablePin refused a PIN that is not 4 to 8 digits"
               : "DisablePin refused a PIN that is not 4 to 8 digits",
        QStringLiteral("AT+CLCK=\"SC\",%0,\"%1\"").arg(enable ? QStringLiteral("1") : QStringLiteral("0"), pin),
        LevelFailures, [this] {
            Invoker_RetrievePinEnabled();
            Invoker_RetrieveTriesRemained();
        });
}

// --- unsolicited lines and port failures ----------------------------------------------------------

void AtCommandController::AtHelper_UnsolicitedStringRead(QString line)
{
    invoker_->InvokeAsync(Delegate<void(QString)>(this, &AtCommandController::Invoker_ProcessComString), line);
}

void AtCommandController::AtHelper_ReadFailed()
{
    RaiseOrWarn(PortReadFailed, className_ + QStringLiteral(": PortReadFailed event is empty"));
}

void AtCommandController::AtHelper_WriteFailed()
{
    RaiseOrWarn(PortWriteFailed, className_ + QStringLiteral(": PortWriteFailed event is empty"));
}

void AtCommandController::Invoker_ProcessComString(QString line)
{
    QString payload;
    switch (ClassifyUnsolicitedLine(line, &payload)) {
    case AtUnsolicitedKind::Ussd:
        TOVIK_LOG_INFO(className_ << ": Network-initiated USSD received: " << line);
        Invoker_ProcessNewUssd(payload, QString());
        return;
    case AtUnsolicitedKind::CellBroadcast: {
        Lock lock(lock_);
        isCbsExpected_ = true;
        return;
    }
    case AtUnsolicitedKind::StatusReport: {
        Lock lock(lock_);
        isStatusReportExpected_ = true;
    }
        TOVIK_LOG_INFO(className_ << ": CDS started");
        return;
    case AtUnsolicitedKind::LteRsrp:
        Invoker_ProcessLteRsrp(payload);
        return;
    case AtUnsolicitedKind::Hcsq:
        Invoker_ProcessHcsq(payload);
        return;
    case AtUnsolicitedKind::NwState:
        TOVIK_LOG_INFO(className_ << ": Connection mode changed: " << line);
        Invoker_ProcessNwState(payload);
        return;
    case AtUnsolicitedKind::Qrmnet:
        Invoker_ProcessQrmnetWq(payload.trimmed());
        return;
    case AtUnsolicitedKind::Other:
        break;
    }

    // Only a hex line is the PDU that a +CBM or +CDS announced; anything else leaves it expected.
    const bool pdu = IsHexPdu(line);
    bool cbs = false;
    bool statusReport = false;
    if (pdu) {
        Lock lock(lock_);
        cbs = isCbsExpected_;
        statusReport = isStatusReportExpected_;
        isCbsExpected_ = false;
        isStatusReportExpected_ = false;
    }
    if (cbs) {
        TOVIK_LOG_INFO(className_ << ": CBS received: " << line);
        Invoker_ProcessNewCbs(line);
    }
    if (statusReport) {
        TOVIK_LOG_INFO(className_ << ": Status report received: " << line);
        RaiseSmsReceived(line);
        bool acknowledge;
        {
            Lock lock(lock_);
            acknowledge = acknowledgesReports_;
        }
        if (acknowledge && HasPort())
            invoker_atHelper_->DoSimpleCmd(QStringLiteral("AT+CNMA"), 3, LevelFailures);
    } else if (!line.startsWith(QLatin1String("AT"), Qt::CaseInsensitive)) {
        TOVIK_LOG_INFO(className_ << "::Invoker_ProcessComString(str = " << line << ")");
    }
}

void AtCommandController::Invoker_ProcessNewCbs(QString pdu)
{
    RaiseOrWarn(CbsReceived, QStringLiteral("CBS received, but no recepient is available"), pdu);
}

// --- SMS ------------------------------------------------------------------------------------------

namespace {

// The cache key of a decoded stored PDU; none for a kind the store cannot hold.
bool makeSmsKey(const QSharedPointer<Message>& message, AtCommandController::AtSmsKey* key)
{
    key->address = message->GetAddress();
    key->timeStamp = message->GetTimeStamp();
    key->partNumber = 0;
    switch (message->GetKind()) {
    case MESSAGE_KIND_IncomingSimpleSms:
        key->reference = message.staticCast<Messages::IncomingSimpleSmsMessage>()->GetMessageReference();
        return true;
    case MESSAGE_KIND_IncomingPartialSms: {
        const auto part = message.staticCast<Messages::IncomingPartialSmsMessage>();
        key->reference = part->GetMessageReference();
        key->partNumber = part->GetPartNumber();
        return true;
    }
    case MESSAGE_KIND_IncomingSmsStatusReport:
        key->reference = message.staticCast<Messages::IncomingSmsStatusReportMessage>()->GetMessageReference();
        return true;
    default:
        TOVIK_UNEXPECTED_SWITCH_VALUE(message->GetKind());
        return false;
    }
}

}

bool AtCommandController::AtSmsKey::operator<(const AtSmsKey& other) const
{
    if (!(timeStamp == other.timeStamp))
        return timeStamp < other.timeStamp;
    if (address != other.address)
        return address < other.address;
    if (reference != other.reference)
        return reference < other.reference;
    if (partNumber != other.partNumber)
        return partNumber < other.partNumber;
    return index < other.index;
}

bool AtCommandController::AtSmsKey::operator==(const AtSmsKey& other) const
{
    return IsSameMessage(other) && index == other.index;
}

bool AtCommandController::AtSmsKey::IsSameMessage(const AtSmsKey& other) const
{
    return timeStamp == other.timeStamp && address == other.address && reference == other.reference
        && partNumber == other.partNumber;
}

void AtCommandController::SendSms(const QString& pdu, const QString& messageId)
{
    PostWhen(AT_DEVICE_OPERATION_STATE_Ready, &AtCommandController::Invoker_SendSms, pdu, messageId);
}

void AtCommandController::DeleteMessageFromCache(const QSharedPointer<Message>& message)
{
    PostWhen(AT_DEVICE_OPERATION_STATE_Ready, &AtCommandController::Invoker_DeleteMessageFromCache, message);
}

void AtCommandController::Invoker_SendSms(QString pdu, QString messageId)
{
    if (!HasPort())
        return;
    if (!IsHexPdu(pdu)) {
        TOVIK_LOG_ERROR(className_ << ": SMS refused, its PDU is not hexadecimal");
        RaiseIfSubscribed(SmsSendingFailed, messageId, 500);
        return;
    }
    QStringList lines;
    AtSmsSendReply reply;
    if (invoker_atHelper_->WriteData(QStringLiteral("AT+CMGS=%0").arg(pdu.size() / 2 - 1), true)) {
        lines = invoker_atHelper_->ReadPortData(AtPatternOrFinalError(QStringLiteral("^>\\s*$")), QRegExp(), 3, 0);
        reply = ParseSmsSendReply(lines);
    }
    if (reply.prompt) {
        lines.clear();
        if (invoker_atHelper_->WriteData(pdu + QChar(26), false))
            lines = invoker_atHelper_->ReadPortData(
                AtFinalResultPattern(), AtResponsePatterns::Get(QStringLiteral("^\\+CMGS:\\s*")), 60, 0);
        reply = ParseSmsSendReply(lines);
        if (reply.ok && reply.reference) {
            TOVIK_LOG_INFO(className_ << ": Sent SMS id: " << reply.referenceText);
            RaiseIfSubscribed(SmsSendingSucceeded, messageId, *reply.reference);
            return;
        }
    }
    if (reply.errorCode) {
        TOVIK_LOG_INFO(className_ << ": SMS sending error code: " << reply.errorText);
        RaiseIfSubscribed(SmsSendingFailed, messageId, *reply.errorCode);
        return;
    }
    TOVIK_LOG_ERROR(className_ << ": Message sending failure, no error message: " << lines.join(QStringLiteral(":")));
    RaiseIfSubscribed(SmsSendingFailed, messageId, 500);
}

bool AtCommandController::Invoker_RetrieveSmsCount(int& used, int& total)
{
    used = 0;
    total = 0;
    if (!HasPort())
        return false;
    int error = 0;
    const QString reply =
        QueryReply(QStringLiteral("AT+CPMS?"), QStringLiteral("^\\+CPMS:\\s*"), 1, LevelFailures, &error);
    if (CheckSimOnError(error))
        return false;
    const std::optional<AtSmsStoreCount> count = ParseSmsStoreCount(reply);
    if (!count)
        return false;
    used = count->used;
    total = count->total;
    return true;
}

bool AtCommandController::Invoker_ReadSms(int index, QString& pdu, bool& isRead)
{
    if (!HasPort())
        return false;
    int error = 0;
    const QStringList lines = invoker_atHelper_->RetrieveAllStrings(
        QStringLiteral("AT+CMGR=%0").arg(index), QStringLiteral("^\\+CMGR:\\s*"), 3, LevelFailures, &error, true);
    if (error != 0)
        return false;
    const std::optional<AtStoredSms> stored = ParseStoredSms(lines);
    if (!stored)
        return false;
    pdu = stored->pdu;
    isRead = stored->isRead;
    return true;
}

void AtCommandController::Invoker_RetrieveAllSmses(int used, int total, SmsMap& read, SmsMap& unread)
{
    QSet<int> skipped;
    {
        Lock lock(lock_);
        skipped = skippedSmsIndexes_;
    }
    // Modems number their stores from 0 or from 1 (SIM records are): indexes 0 to total cover both.
    for (int index = 0; index <= total && read.size() + unread.size() + skipped.size() < used; ++index) {
        if (skipped.contains(index))
            continue;
        QString pdu;
        bool isRead = false;
        if (!Invoker_ReadSms(index, pdu, isRead))
            continue;
        const QSharedPointer<Message> message = GsmUtils::DecodeSms(pdu);
        if (!message) {
            // An SMS-SUBMIT or a PDU this engine cannot read: it stays in the store, counted but never read again.
            TOVIK_LOG_WARN(
                className_ << ": the stored SMS at index " << index << " cannot be decoded; it is left in the store");
            skipped.insert(index);
            Lock lock(lock_);
            skippedSmsIndexes_.insert(index);
            continue;
        }
        AtSmsKey key;
        if (!makeSmsKey(message, &key))
            return;
        key.index = index;
        (isRead ? read : unread).insert(key, AtSmsFields{pdu, index, nullptr});
    }
}

void AtCommandController::RaiseSmsReceived(const QString& pdu, const MessageReceipt& receipt)
{
    RaiseOrWarn(SmsReceived, QStringLiteral("Sms received, but no recepient is available"), pdu, receipt);
}

MessageReceipt AtCommandController::KeptReceipt(const QList<std::shared_ptr<std::atomic<bool>>>& flags)
{
    return MessageReceipt([flags] {
        for (const auto& flag : flags)
            flag->store(true);
    });
}

int AtCommandController::Invoker_TrimSmsStore(SmsMap& cache, int count, bool noneSkipped)
{
    int waiting = 0;
    auto it = cache.begin();
    for (int n = count; n > 0; --n) {
        if (it == cache.end()) {
            // Messages left undecoded in the store are not in the cache and may outnumber it.
            if (noneSkipped)
                TOVIK_ALARM_IF(it == cache.end());
            break;
        }
        if (!it->kept || !it->kept->load()) {
            ++waiting;
            ++it;
            continue;
        }
        invoker_atHelper_->DoSimpleCmd(QStringLiteral("AT+CMGD=%0").arg(it->index), 3, LevelAll);
        it = cache.erase(it);
    }
    return waiting;
}

void AtCommandController::Invoker_RetrieveSms()
{
    if (!HasPort())
        return;
    int used = 0;
    int total = 0;
    if (!Invoker_RetrieveSmsCount(used, total))
        return;
    const int keep = std::max(0, std::min(total - 3, 10));
    bool first;
    int known;
    {
        Lock lock(lock_);
        first = !isSmsCacheInitialized_;
        isSmsCacheInitialized_ = true;
        if (first)
            deviceSmsCache_.clear();
        known = deviceSmsCache_.size() + skippedSmsIndexes_.size();
    }
    if (known == used && !first) {
        // Messages that were not yet saved when they were read may go now.
        if (keep < used) {
            SmsMap cache;
            {
                Lock lock(lock_);
                cache = deviceSmsCache_;
            }
            const int before = cache.size();
            Invoker_TrimSmsStore(cache, used - keep, known == cache.size());
            if (cache.size() != before) {
                Lock lock(lock_);
                deviceSmsCache_ = cache;
            }
        }
        return;
    }

    SmsMap read;
    SmsMap unread;
    Invoker_RetrieveAllSmses(used, total, read, unread);
    int found;
    {
        Lock lock(lock_);
        found = read.size() + unread.size() + skippedSmsIndexes_.size();
    }
    if (found != used) {
        TOVIK_LOG_WARN(
            className_ << ": the read SMS count is different from what +CPMS repots: " << found << ", " << used);
        Lock lock(lock_);
        if (first)
            isSmsCacheInitialized_ = false;
        // A remembered index may hold another message by now: the next reading starts afresh.
        skippedSmsIndexes_.clear();
        return;
    }

    // Trimming deletes from the store: only messages that someone has taken and saved may go. A
    // message already cached keeps what was known of it.
    SmsMap cacheCopy;
    {
        Lock lock(lock_);
        cacheCopy = deviceSmsCache_;
    }
    for (SmsMap* table : {&read, &unread}) {
        for (auto it = table->begin(); it != table->end(); ++it) {
            const auto cached = cacheCopy.constFind(it.key());
            it->kept = cached != cacheCopy.constEnd() && cached->kept ? cached->kept
                                                                      : std::make_shared<std::atomic<bool>>(false);
        }
    }
    bool handedOver = true;
    for (auto it = unread.constBegin(); it != unread.constEnd(); ++it) {
        handedOver = handedOver && !SmsReceived.IsEmpty();
        RaiseSmsReceived(it->pdu, KeptReceipt({it->kept}));
    }
    if (first) {
        QStringList pdus;
        QList<std::shared_ptr<std::atomic<bool>>> flags;
        for (auto it = read.constBegin(); it != read.constEnd(); ++it) {
            pdus.append(it->pdu);
            flags.append(it->kept);
        }
        if (!RaiseOrWarn(DeviceSmsCacheInitialized, QStringLiteral("DeviceSmsCacheInitialized event is empty"), pdus,
                KeptReceipt(flags)))
            handedOver = false;
    } else {
        for (auto it = read.constBegin(); it != read.constEnd(); ++it) {
            if (cacheCopy.contains(it.key()))
                continue;
            handedOver = handedOver && !SmsReceived.IsEmpty();
            RaiseSmsReceived(it->pdu, KeptReceipt({it->kept}));
        }
    }

    SmsMap deviceSmsCache = read;
    for (auto it = unread.constBegin(); it != unread.constEnd(); ++it)
        deviceSmsCache.insert(it.key(), it.value());

    if (keep < used) {
        if (!handedOver)
            TOVIK_LOG_WARN(className_ << ": the SMS store is not trimmed, its messages were not handed over");
        else if (const int waiting = Invoker_TrimSmsStore(deviceSmsCache, used - keep, found == deviceSmsCache.size()))
            TOVIK_LOG_INFO(className_ << ": " << waiting << " stored SMS wait to be saved before the store is trimmed");
    }
    Lock lock(lock_);
    deviceSmsCache_ = deviceSmsCache;
}

void AtCommandController::Invoker_DeleteMessageFromCache(QSharedPointer<Message> message)
{
    if (!HasPort() || !message)
        return;
    QList<AtSmsKey> keys;
    const auto addKey = [&](const System::DateTime& timeStamp, quint16 reference, quint8 part) {
        AtSmsKey key;
        key.timeStamp = timeStamp;
        key.address = message->GetAddress();
        key.reference = reference;
        key.partNumber = part;
        keys.append(key);
    };
    switch (message->GetKind()) {
    case MESSAGE_KIND_IncomingSimpleSms: {
        const auto sms = message.staticCast<Messages::IncomingSimpleSmsMessage>();
        if (sms->GetPartsCount() <= 1) {
            addKey(sms->GetTimeStamp(), sms->GetMessageReference(), 0);
        } else {
            for (int p = 1; p <= sms->GetPartsCount(); ++p)
                addKey(sms->GetPartTimeStamp(quint8(p - 1)), sms->GetMessageReference(), quint8(p));
        }
        break;
    }
    case MESSAGE_KIND_IncomingIncompleteSms: {
        const auto sms = message.staticCast<Messages::IncomingIncompleteSmsMessage>();
        for (int p = 1; p <= sms->GetPartsCount(); ++p) {
            if (sms->IsPartReady(quint8(p - 1)))
                addKey(sms->GetPartTimeStamp(quint8(p - 1)), sms->GetMessageReference(), quint8(p));
        }
        break;
    }
    case MESSAGE_KIND_IncomingSmsStatusReport: {
        const auto report = message.staticCast<Messages::IncomingSmsStatusReportMessage>();
        addKey(report->GetTimeStamp(), report->GetMessageReference(), 0);
        break;
    }
    default:
        TOVIK_UNEXPECTED_SWITCH_VALUE(message->GetKind());
        break;
    }
    // Every slot under a key, whatever its index.
    for (AtSmsKey& key : keys)
        key.index = std::numeric_limits<int>::min();
    const bool done = Invoker_DeleteKeptSms(keys);
    {
        Lock lock(lock_);
        // The store asks again for every message it still holds as removed: one wait each.
        const auto same = [&](const WaitingSmsDeletion& waiting) {
            return waiting.message == message
                || (waiting.keys == keys && waiting.message->GetMessageId() == message->GetMessageId());
        };
        waitingSmsDeletions_.erase(
            std::remove_if(waitingSmsDeletions_.begin(), waitingSmsDeletions_.end(), same), waitingSmsDeletions_.end());
        if (!done)
            waitingSmsDeletions_.append(WaitingSmsDeletion{message, keys});
    }
    if (done)
        RaiseIfSubscribed(MessageDeletedFromCache, message);
    else
        TOVIK_LOG_INFO(className_ << ": a stored SMS under the key of a deleted message waits to be saved; "
                                     "the deletion waits with it");
}

// A key does not tell two messages of one sender in one second apart (a single SMS's reference is
// 0), and the message to delete comes without its text. A slot whose message is not on disk yet
// may therefore hold another message: it stays until it is kept, as trimming also waits.
bool AtCommandController::Invoker_DeleteKeptSms(const QList<AtSmsKey>& keys)
{
    QList<int> indexes;
    bool waiting = false;
    {
        Lock lock(lock_);
        for (const AtSmsKey& key : keys) {
            auto it = deviceSmsCache_.lowerBound(key);
            while (it != deviceSmsCache_.end() && it.key().IsSameMessage(key)) {
                if (it->kept && it->kept->load()) {
                    indexes.append(it->index);
                    it = deviceSmsCache_.erase(it);
                } else {
                    waiting = true;
                    ++it;
                }
            }
        }
    }
    for (int index : indexes)
        invoker_atHelper_->DoSimpleCmd(QStringLiteral("AT+CMGD=%0").arg(index), 3, LevelAll);
    return !waiting;
}

void AtCommandController::Invoker_DeleteWaitingSms()
{
    QList<WaitingSmsDeletion> waiting;
    {
        Lock lock(lock_);
        waiting = waitingSmsDeletions_;
    }
    if (waiting.isEmpty() || !HasPort())
        return;
    for (const WaitingSmsDeletion& deletion : waiting) {
        if (!Invoker_DeleteKeptSms(deletion.keys))
            continue;
        {
            Lock lock(lock_);
            waitingSmsDeletions_.erase(std::remove_if(waitingSmsDeletions_.begin(), waitingSmsDeletions_.end(),
                                           [&](const WaitingSmsDeletion& w) { return w.message == deletion.message; }),
                waitingSmsDeletions_.end());
        }
        RaiseIfSubscribed(MessageDeletedFromCache, deletion.message);
    }
}

// --- registration, signal and network selection ------------------------------------------------

void AtCommandController::RetrieveNetworkList()
{
    if (!PostWhen(AT_DEVICE_OPERATION_STATE_Ready, &AtCommandController::Invoker_RetrieveNetworkList))
        RaiseIfSubscribed(NetworkListRetrievalCompleted, false, QMap<unsigned int, QString>());
}

void AtCommandController::SelectNetwork(unsigned int networkId)
{
    if (!PostWhen(AT_DEVICE_OPERATION_STATE_Ready, &AtCommandController::Invoker_SelectNetwork, networkId))
        RaiseIfSubscribed(NetworkSelectionCompleted, false);
}

void AtCommandController::SetAutoNetworkSelection()
{
    PostWhen(AT_DEVICE_OPERATION_STATE_Ready, &AtCommandController::Invoker_SetAutoNetworkSelection);
}

void AtCommandController::Invoker_RetrieveRegistrationInfo()
{
    if (!HasPort())
        return;
    bool lte;
    {
        Lock lock(lock_);
        lte = connectionMode_ == DEVICE_CONNECTION_MODE_Lte;
    }
    DEVICE_REGISTRATION_STATUS status = DEVICE_REGISTRATION_STATUS_Unknown;
    QString lac;
    QString cell;
    auto take = [&](const AtRegistrationReply& reply) {
        if (reply.hasStatus)
            status = reply.status;
        if (reply.hasLocation) {
            cell = reply.cell;
            if (reply.hasLac)
                lac = reply.lac;
        }
    };

    // An unsolicited report of the same prefix can come inside the exchange: the answer is picked.
    const auto query = [this](const char* command, const char* prefix, int logLevel, int* errorCode) {
        const QString pattern = QString::fromLatin1(prefix);
        return PickRegistrationAnswer(
            invoker_atHelper_->RetrieveAllStrings(QString::fromLatin1(command), pattern, 1, logLevel, errorCode),
            pattern);
    };
    const auto registered = [](DEVICE_REGISTRATION_STATUS s) {
        return s == DEVICE_REGISTRATION_STATUS_RegisteredHome || s == DEVICE_REGISTRATION_STATUS_RegisteredRoaming;
    };

    // False when the query's error sent the engine to the SIM check.
    const auto ask = [&](const char* command, const char* prefix, const char* name) {
        int errorCode = 0;
        const QString text = query(command, prefix, LevelFailures, &errorCode);
        if (CheckSimOnError(errorCode))
            return false;
        const AtRegistrationReply reply = ParseRegistrationReply(text, lte);
        if (IsFullReply(reply.fields, 2, name))
            take(reply);
        return true;
    };
    if (!ask("AT+CGREG?", "^\\+CGREG:\\s*", "AT+CGREG"))
        return;
    if (!registered(status) && !ask("AT+CREG?", "^\\+CREG:\\s*", "AT+CREG"))
        return;
    if (!registered(status)) {
        // A modem on LTE alone can say so only through +CEREG. Modems without the command answer
        // ERROR, which is no reason for a SIM check.
        int errorCode = 0;
        const QString cereg = query("AT+CEREG?", "^\\+CEREG:\\s*", AtHelper::AT_LOG_LEVEL_None, &errorCode);
        const AtRegistrationReply third = ParseRegistrationReply(cereg, true);
        if (errorCode == 0 && third.hasStatus && registered(third.status)) {
            status = third.status;
            lac.clear();
            cell.clear();
            take(third);
        }
    }

    Lock lock(lock_);
    registrationStatus_ = status;
    bsid_ = cell;
    lac_ = lac;
}

void AtCommandController::Invoker_RetrieveSignalStrength()
{
    if (!HasPort())
        return;
    int errorCode = 0;
    const QStringList lines = invoker_atHelper_->RetrieveAllStrings(
        QStringLiteral("AT+CSQ"), QStringLiteral("^\\+CSQ:\\s*"), 1, LevelFailures, &errorCode);
    if (CheckSimOnError(errorCode))
        return;
    int raw = 0;
    if (!ParseCsqLines(lines, &raw)) {
        TOVIK_LOG_ERROR(className_ << ": can't get signal level: " << lines.join(QStringLiteral("; ")));
        return;
    }
    int dbm = 0;
    if (CsqToDbm(raw, &dbm)) {
        Lock lock(lock_);
        rssi_ = dbm;
    }
}

void AtCommandController::Invoker_RetrieveSignalQuality_Huawei()
{
    if (!HasPort() || !IsLteElseReset([this] { sinr_ = 127; }))
        return;
    const QStringList fields =
        QueryReply(QStringLiteral("AT^LTESCINFO?"), QStringLiteral("^\\^LTESCINFO:\\s*"), 3, 0).split(QLatin1Char(','));
    if (fields.size() >= 2) {
        bool ok = false;
        const int sinr = fields.at(1).trimmed().toInt(&ok, 10);
        Lock lock(lock_);
        sinr_ = ok ? sinr : 127;
        return;
    }
    Invoker_ProcessHcsq(QueryReply(QStringLiteral("AT^HCSQ?"), QStringLiteral("^\\^HCSQ:"), 3, 0));
}

void AtCommandController::Invoker_ProcessHcsq(QString text)
{
    int rsrp = 127;
    int sinr = 127;
    double rsrq = 127.0;
    if (!ParseHcsq(text, &rsrp, &sinr, &rsrq))
        return;
    Lock lock(lock_);
    if (rsrp != rsrp_ || sinr != sinr_ || !System::MathUtils::IsEqualFuzzy(rsrq, rsrq_)) {
        rsrp_ = rsrp;
        sinr_ = sinr;
        rsrq_ = rsrq;
        TOVIK_LOG_INFO(className_ << ": LTE RSRP = " << rsrp << ", SINR = " << sinr << ", RSRQ = " << rsrq);
    }
}

QStringList AtCommandController::QueryLteFields(
    const QString& command, const QString& prefix, int needed, const char* name, const std::function<void()>& reset)
{
    if (!HasPort() || !IsLteElseReset(reset))
        return QStringList();
    const QStringList fields = QueryReply(command, prefix, 3, LevelFailures).split(QLatin1Char(','));
    return IsFullReply(fields, needed, name) ? fields : QStringList();
}

void AtCommandController::Invoker_RetrieveReferenceSignalLevel_WqKavo()
{
    const QStringList fields =
        QueryLteFields(QStringLiteral("AT+LTERSRP?"), QStringLiteral("^\\+LTERSRP:\\s*"), 2, "AT+LTERSRP", [this] {
            rsrp_ = 127;
            rsrq_ = 127.0;
        });
    if (fields.isEmpty())
        return;
    bool rsrpOk = false;
    bool rsrqOk = false;
    const int rsrp = fields.at(0).trimmed().toInt(&rsrpOk, 10);
    const int rsrq = fields.at(1).trimmed().toInt(&rsrqOk, 10);
    Lock lock(lock_);
    rsrp_ = rsrpOk ? rsrp : 127;
    rsrq_ = rsrqOk ? rsrq : 127.0;
}

void AtCommandController::Invoker_RetrieveSignalQuality_WqKavo()
{
    const QStringList fields = QueryLteFields(
        QStringLiteral("AT*QRFINFO?"), QStringLiteral("^\\*QRFINFO:\\s*"), 8, "AT*QRFINFO", [this] { sinr_ = 127; });
    if (fields.isEmpty())
        return;
    bool ok = false;
    const double sinr = fields.at(7).trimmed().toDouble(&ok);
    Lock lock(lock_);
    sinr_ = ok ? int(sinr) : 127;
}

void AtCommandController::Invoker_ProcessLteRsrp(QString text)
{
    const QStringList fields = text.split(QLatin1Char(','));
    if (fields.size() <= 1)
        return;
    const int rsrp = fields.at(0).trimmed().toInt();
    const double rsrq = fields.at(1).trimmed().toDouble();
    Lock lock(lock_);
    if (rsrp != rsrp_ || !System::MathUtils::IsEqualFuzzy(rsrq, rsrq_)) {
        rsrp_ = rsrp;
        rsrq_ = rsrq;
        TOVIK_LOG_INFO(className_ << ": LTE RSRP = " << rsrp << ", RSRQ = " << rsrq);
    }
}

// Switches the +COPS? format and reads the operator's name in it; empty when either step fails.
QString AtCommandController::QueryOperatorName(const QString& format, bool withErrorCode, bool* simCheckRun)
{
    if (!invoker_atHelper_->DoSimpleCmd(QStringLiteral("AT+COPS=3,") + format, 1, LevelFailures))
        return QString();
    int errorCode = 0;
    const QString line = invoker_atHelper_->RetrieveSingleString(QStringLiteral("AT+COPS?"),
        QStringLiteral("^\\+COPS:\\s*"), 1, LevelFailures, withErrorCode ? &errorCode : nullptr);
    if (CheckSimOnError(errorCode)) {
        *simCheckRun = true;
        return QString();
    }
    const QStringList fields = line.split(QLatin1Char(','));
    if (fields.size() <= 2 || !AtResponsePatterns::Matches(QStringLiteral("^\\+COPS:\\s*"), fields.at(0)))
        return QString();
    return CleanOperatorName(fields.at(2));
}

void AtCommandController::Invoker_RetrieveNetworkName()
{
    if (!HasPort())
        return;
    QString name;
    unsigned int id = 0;
    bool automatic = true;
    if (invoker_atHelper_->DoSimpleCmd(QStringLiteral("AT+COPS=3,2"), 1, LevelFailures)) {
        int errorCode = 0;
        const QString line = invoker_atHelper_->RetrieveSingleString(
            QStringLiteral("AT+COPS?"), QStringLiteral("^\\+COPS:\\s*"), 1, LevelFailures, &errorCode);
        if (CheckSimOnError(errorCode))
            return;
        const QStringList fields = line.split(QLatin1Char(','));
        if (fields.isEmpty() || !AtResponsePatterns::Matches(QStringLiteral("^\\+COPS:\\s*"), fields.at(0))) {
            TOVIK_LOG_WARN(className_ << ": Network ID could not be retrieved, COPS replied: " << line);
        } else {
            automatic =
                AtResponsePatterns::RemoveMatch(QStringLiteral("^\\+COPS:\\s*"), fields.at(0)).trimmed().toInt() == 0;
            if (fields.size() > 2) {
                id = GsmUtils::UnquoteAtString(fields.at(2)).trimmed().toUInt();
                name = GsmUtils::GetNetworkNameByNetworkId(id);
                bool simCheckRun = false;
                if (name.isEmpty()) {
                    name = QueryOperatorName(QStringLiteral("0"), true, &simCheckRun);
                    if (simCheckRun)
                        return;
                }
                if (name.isEmpty())
                    name = QueryOperatorName(QStringLiteral("1"), false, &simCheckRun);
                if (name.isEmpty() && id != 0)
                    name = QString::number(id);
            }
        }
    }
    Lock lock(lock_);
    networkName_ = name;
    networkId_ = id;
    isAutoNetworkSelection_ = automatic;
}

void AtCommandController::Invoker_RetrieveNetworkList()
{
    QMap<unsigned int, QString> networks;
    bool success = false;
    if (HasPort()) {
        // Lines that begin with "(" or "," carry on a list the modem broke over several lines.
        const QStringList lines = invoker_atHelper_->RetrieveAllStrings(
            QStringLiteral("AT+COPS=?"), QStringLiteral("^\\+COPS:\\s*|^\\(|^,"), 120, LevelAll);
        success = ParseCopsList(lines, &networks);
        if (!success)
            networks.clear();
    }
    RaiseIfSubscribed(NetworkListRetrievalCompleted, success, networks);
}

void AtCommandController::Invoker_SelectNetwork(unsigned int networkId)
{
    bool result = false;
    if (HasPort())
        result = invoker_atHelper_->DoSimpleCmd(QStringLiteral("AT+COPS=1,2,\"%1\"").arg(networkId), 120, LevelAll);
    RaiseIfSubscribed(NetworkSelectionCompleted, result);
}

void AtCommandController::Invoker_SetAutoNetworkSelection()
{
    if (HasPort())
        invoker_atHelper_->DoSimpleCmd(QStringLiteral("AT+COPS=0"), 3, LevelAll);
}

// --- radio technology ----------------------------------------------------------------------------

void AtCommandController::StoreConnectionMode(DEVICE_CONNECTION_MODE mode, const char* warning, const QString& value)
{
    if (mode == DEVICE_CONNECTION_MODE_Unknown)
        TOVIK_LOG_WARN(className_ << warning << value);
    Lock lock(lock_);
    connectionMode_ = mode;
}

void AtCommandController::Invoker_RetrieveConnectionMode_Huawei()
{
    if (!HasPort())
        return;
    const QStringList exFields =
        QueryReply(QStringLiteral("AT^SYSINFOEX"), QStringLiteral("^\\^SYSINFOEX:\\s*"), 3, 0).split(QLatin1Char(','));
    bool ok = false;
    int value = 0;
    DEVICE_CONNECTION_MODE mode = DEVICE_CONNECTION_MODE_Unknown;
    if (exFields.size() >= 8) {
        value = exFields.at(7).trimmed().toInt(&ok, 10);
        mode = TranslateSysinfoExMode(value);
    } else {
        const QStringList fields =
            QueryReply(QStringLiteral("AT^SYSINFO"), QStringLiteral("^\\^SYSINFO:\\s*"), 3, LevelFailures)
                .split(QLatin1Char(','));
        if (fields.size() > 6) {
            value = fields.at(6).trimmed().toInt(&ok, 10);
            mode = TranslateConnectionMode_Huawei(value);
        }
    }
    if (!ok) {
        TOVIK_LOG_WARN(
            className_ << ": could not retrieve connection mode, data: " << exFields.join(QStringLiteral("; ")));
        return;
    }
    StoreConnectionMode(mode, ": Unknown MODE value: ", QString::number(value));
}

void AtCommandController::RetrieveConnectionModeText(const QString& command, const QString& prefix, const char* warning)
{
    if (!HasPort())
        return;
    const QString text = QueryReply(command, prefix, 3, LevelFailures);
    StoreConnectionMode(TranslateConnectionMode_Dravo(text), warning, text);
}

void AtCommandController::Invoker_RetrieveConnectionMode_Dravo()
{
    RetrieveConnectionModeText(
        QStringLiteral("AT+XPAS?"), QStringLiteral("^\\+XPAS:\\s*"), ": Unknown value from XPAS: ");
}

void AtCommandController::Invoker_RetrieveConnectionMode_DravoIcera()
{
    if (!HasPort())
        return;
    const QString text =
        QueryReply(QStringLiteral("AT%NWSTATE=1"), QStringLiteral("^\\%NWSTATE:\\s*"), 3, LevelFailures);
    Invoker_ProcessNwState(text);
}

void AtCommandController::Invoker_ProcessNwState(QString text)
{
    const QStringList fields = text.split(QLatin1Char(','));
    if (fields.size() <= 2)
        return;
    const QString value = fields.at(2).trimmed();
    StoreConnectionMode(TranslateConnectionMode_DravoIcera(value), ": Unknown value from NWSTATE: ", value);
}

void AtCommandController::Invoker_RetrieveConnectionMode_WqKavo()
{
    if (!HasPort())
        return;
    const QString text = QueryReply(QStringLiteral("AT^QCNST?"), QStringLiteral("^\\^QCNST:\\s*"), 3, LevelFailures);
    bool ok = false;
    const int value = text.trimmed().toInt(&ok, 10);
    if (!ok)
        return;
    StoreConnectionMode(TranslateConnectionMode_WqKavo(value), ": Unknown MODE value: ", QString::number(value));
}

void AtCommandController::Invoker_RetrieveConnectionMode_ArvelleLteBrisk()
{
    RetrieveConnectionModeText(
        QStringLiteral("AT+SSND?"), QStringLiteral("^\\+SSND:\\s*"), ": Unknown value from SSND: ");
}

void AtCommandController::StoreConnectionModePreference(
    DEVICE_CONNECTION_MODE_PREFERENCE preference, const char* warning, const QString& text)
{
    if (preference == DEVICE_CONNECTION_MODE_PREFERENCE_Unknown) {
        TOVIK_LOG_WARN(className_ << warning << text);
        return;
    }
    // A change in progress is not overwritten by the modem's old value.
    Lock lock(lock_);
    if (pendingPreferenceChanges_ == 0)
        connectionModePreference_ = preference;
}

void AtCommandController::Invoker_RetrieveConnectionModePreference_Huawei()
{
    if (!HasPort())
        return;
    const QString ex = QueryReply(QStringLiteral("AT^SYSCFGEX?"), QStringLiteral("^\\^SYSCFGEX:\\s*"), 3, 0);
    const QStringList fields = ex.split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (!fields.isEmpty()) {
        StoreConnectionModePreference(
            ParseAcquisitionOrder(fields.at(0)), ": Unknown value from SYSCFGEX: ", fields.at(0));
        return;
    }
    const QStringList old =
        QueryReply(QStringLiteral("AT^SYSCFG?"), QStringLiteral("^\\^SYSCFG:\\s*"), 3, LevelFailures)
            .split(QLatin1Char(','));
    if (old.size() <= 1)
        return;
    bool okMode = false;
    bool okOrder = false;
    const int mode = old.at(0).trimmed().toInt(&okMode, 10);
    const int order = old.at(1).trimmed().toInt(&okOrder, 10);
    if (okMode && okOrder)
        StoreConnectionModePreference(ParseSyscfgPreference(mode, order),
            ": Unknown pair of values from SYSCFG: ", QStringLiteral("%1, %2").arg(mode).arg(order));
}

void AtCommandController::Invoker_RetrieveConnectionModePreference_Dravo()
{
    if (!HasPort())
        return;
    const QString text = QueryReply(QStringLiteral("AT+XSNT?"), QStringLiteral("^\\+XSNT:\\s*"), 3, LevelFailures);
    if (text.split(QLatin1Char(',')).size() >= 3)
        StoreConnectionModePreference(ParseXsntPreference(text), ": Unknown value from XSNT: ", text);
}

void AtCommandController::Invoker_RetrieveConnectionModePreference_DravoIcera()
{
    if (!HasPort())
        return;
    const QString text = QueryReply(QStringLiteral("AT%IPSYS?"), QStringLiteral("^\\%IPSYS:\\s*"), 3, LevelFailures);
    StoreConnectionModePreference(ParseIpsysPreference(text), ": Unknown value from IPSYS: ", text);
}

void AtCommandController::Invoker_RetrieveConnectionModePreference_WqKavo()
{
    if (!HasPort())
        return;
    const QString text = GsmUtils::UnquoteAtString(
        QueryReply(QStringLiteral("AT^QCNCFG?"), QStringLiteral("^\\^QCNCFG:\\s*"), 3, LevelFailures));
    StoreConnectionModePreference(ParseAcquisitionOrder(text), ": Unknown value from QCNCFG: ", text);
}

void AtCommandController::Invoker_RetrieveConnectionModePreference_ArvelleLteBrisk()
{
    if (!HasPort())
        return;
    const QString text = QueryReply(QStringLiteral("AT+SYSSEL?"), QStringLiteral("^\\+SYSSEL:\\s*"), 3, LevelFailures);
    const QStringList fields = text.split(QLatin1Char(','));
    if (fields.size() <= 2) {
        TOVIK_LOG_WARN(className_ << ": Not enough parameters  from SYSSEL: " << fields.join(QStringLiteral("; ")));
        return;
    }
    StoreConnectionModePreference(
        ParseSysselPreference(text), ": unknown values from SYSSEL: ", fields.join(QStringLiteral("; ")));
}

void AtCommandController::SetConnectionModePreferenceSettings(bool preferredModesAllowed, bool singleModesAllowed)
{
    Lock lock(lock_);
    preferredModesAllowed_ = preferredModesAllowed;
    singleModesAllowed_ = singleModesAllowed;
}

void AtCommandController::Invoker_TryResetConnectionModePreference()
{
    bool reset;
    {
        Lock lock(lock_);
        const DEVICE_CONNECTION_MODE_PREFERENCE p = connectionModePreference_;
        const bool preferred =
            p == DEVICE_CONNECTION_MODE_PREFERENCE_2gPreferred || p == DEVICE_CONNECTION_MODE_PREFERENCE_3gPreferred;
        const bool single = p == DEVICE_CONNECTION_MODE_PREFERENCE_2gOnly
            || p == DEVICE_CONNECTION_MODE_PREFERENCE_3gOnly || p == DEVICE_CONNECTION_MODE_PREFERENCE_LteOnly;
        if (!preferredModesAllowed_ && !singleModesAllowed_)
            reset = true;
        else if (!preferredModesAllowed_)
            reset = preferred;
        else if (!singleModesAllowed_)
            reset = single;
        else
            reset = false;
    }
    if (!reset)
        return;
    TOVIK_LOG_INFO(className_ << ": Resetting connection mode to LtePreferred");
    SetConnectionModePreference(DEVICE_CONNECTION_MODE_PREFERENCE_LtePreferred);
}

void AtCommandController::SetConnectionModePreference(DEVICE_CONNECTION_MODE_PREFERENCE preference)
{
    {
        Lock lock(lock_);
        ++pendingPreferenceChanges_;
        connectionModePreference_ = preference;
        if (model_ != Unknown && invoker_) {
            invoker_->InvokeAsync(Delegate<void()>(this, &AtCommandController::Invoker_SetConnectionModePreference));
            return;
        }
        --pendingPreferenceChanges_;
    }
    RaiseIfSubscribed(ConnectionModePreferenceChangeCompleted, false);
}

void AtCommandController::Invoker_SetConnectionModePreference()
{
    DEVICE_CONNECTION_MODE_PREFERENCE preference;
    AT_DEVICE_MODEL model;
    {
        Lock lock(lock_);
        preference = connectionModePreference_;
        model = model_;
    }
    bool result = false;
    if (!HasPort()) {
        result = false;
    } else if (preference < DEVICE_CONNECTION_MODE_PREFERENCE_2gOnly
        || preference > DEVICE_CONNECTION_MODE_PREFERENCE_LtePreferred) {
        TOVIK_LOG_WARN(className_ << ": Connection Mode Preference cannot be set for an unknown mode.");
    } else {
        // Values: 2G only, 3G only, LTE only, 2G preferred, 3G preferred, LTE preferred.
        static const char* const order[] = {"01", "02", "03", "010302", "020301", "030201"};
        static const char* const syscfg[] = {"13,1", "14,2", "14,2", "2,1", "2,2", "2,2"};
        static const char* const xsnt[] = {"1,0,0", "2,0,0", "2,0,0", "0,0,1", "0,0,2", "0,0,2"};
        static const char* const ipsys[] = {"0", "1", "1", "2", "3", "3"};
        static const char* const syssel[] = {"1,0", "2,0", "5,0", "0,2", "0,1", "0,0"};
        // A dialect's command forms, tried in turn: a modem that refuses the first may take the next.
        struct PreferenceCommand
        {
            AT_DEVICE_MODEL model;
            const char* form;
            const char* const* values;
        };
        static const PreferenceCommand commands[] = {
            {Huawei, "AT^SYSCFGEX=\"%1\",3fffffff,1,2,7fffffffffffffff,\"\",\"\"", order},
            {Huawei, "AT^SYSCFG=%1,3fffffff,2,4", syscfg},
            {Dravo, "AT+XSNT=%1", xsnt},
            {DravoIcera, "AT%IPSYS=%1", ipsys},
            {WqKavo, "AT^QCNCFG=\"%1\"", order},
            {ArvelleLteBrisk, "AT+SYSSEL=,%1,0", syssel},
            {ArvelleBrisk, "AT+SYSSEL=,%1,0", syssel},
        };
        const int row = int(preference) - 1;
        for (const PreferenceCommand& command : commands) {
            if (command.model != model)
                continue;
            result = invoker_atHelper_->DoSimpleCmd(
                QString::fromLatin1(command.form).arg(QLatin1String(command.values[row])), 3, LevelAll);
            if (result)
                break;
        }
    }
    {
        Lock lock(lock_);
        if (pendingPreferenceChanges_ > 0)
            --pendingPreferenceChanges_;
    }
    RaiseIfSubscribed(ConnectionModePreferenceChangeCompleted, result);
}

// --- USSD ----------------------------------------------------------------------------------------

void AtCommandController::SendUssd(const QString& request, const QString& chatId)
{
    if (!PostWhen(AT_DEVICE_OPERATION_STATE_Ready, &AtCommandController::Invoker_SendUssd, request, chatId))
        RaiseIfSubscribed(UssdSendingFailed, chatId, 0);
}

void AtCommandController::CancelUssd(const QString& chatId)
{
    PostWhen(AT_DEVICE_OPERATION_STATE_Ready, &AtCommandController::Invoker_CancelUssd, chatId);
}

void AtCommandController::RestrictUssdToChatId(const QString& chatId)
{
    Lock lock(lock_);
    ussdChatId_ = chatId;
}

void AtCommandController::UnrestrictUssd()
{
    Lock lock(lock_);
    ussdChatId_.clear();
}

void AtCommandController::Invoker_SendUssd(QString request, QString chatId)
{
    if (!HasPort()) {
        RaiseIfSubscribed(UssdSendingFailed, chatId, 0);
        return;
    }
    {
        Lock lock(lock_);
        if (!ussdChatId_.isEmpty() && ussdChatId_ != chatId) {
            RaiseIfSubscribed(UssdSendingFailed, chatId, 0);
            return;
        }
    }
    if (!IsSafeUssdRequest(request)) {
        TOVIK_LOG_ERROR(className_ << ": USSD request refused, it holds a quote or a control character");
        RaiseIfSubscribed(UssdSendingFailed, chatId, 0);
        return;
    }
    const QString command = QStringLiteral("AT+CUSD=1,\"%1\",15").arg(request);
    // The answer, or any error result: an error would otherwise hold the exchange to its time-out.
    const QRegExp final = AtPatternOrFinalError(QStringLiteral("^\\+CUSD:"));
    const QRegExp ok = AtResponsePatterns::Get(QStringLiteral("^OK$"));
    QStringList lines;
    if (invoker_atHelper_->WriteData(command, true)) {
        lines = invoker_atHelper_->ReadPortData(final, ok, UssdAnswerTimeoutSeconds, 0);
        lines.removeOne(command);
    }
    // The answer's text may be open still when the wait ends: its next line has that long again.
    if (PickUssdAnswer(lines) < 0 && invoker_atHelper_->HasOpenText())
        lines += invoker_atHelper_->ReadPortData(final, ok, UssdAnswerTimeoutSeconds, 0);
    int answer = PickUssdAnswer(lines);
    const QString prefix = QStringLiteral("^\\+CUSD:\\s*");
    if (answer >= 0 && !IsUssdAnswer(ParseUssdReply(AtResponsePatterns::RemoveMatch(prefix, lines[answer])))) {
        // A notice (a release, another client's answer) can come just ahead of the answer.
        lines += invoker_atHelper_->ReadPortData(final, ok, 0, 0);
        answer = PickUssdAnswer(lines);
    }
    if (answer >= 0) {
        for (int i = 0; i < lines.size(); ++i) {
            if (i != answer && AtResponsePatterns::Matches(prefix, lines[i]))
                TOVIK_LOG_INFO(className_ << ": USSD line passed over for the answer: " << lines[i]);
        }
        Invoker_ProcessNewUssd(AtResponsePatterns::RemoveMatch(prefix, lines[answer]), chatId);
        return;
    }
    RaiseIfSubscribed(UssdSendingFailed, chatId, 0);
}

void AtCommandController::Invoker_ProcessNewUssd(QString payload, QString chatId)
{
    const AtUssdReply reply = ParseUssdReply(payload);
    if (!reply.readable)
        TOVIK_LOG_ERROR(className_ << ": ussdData: " << payload);
    else
        TOVIK_LOG_INFO("encoding = " << reply.dataCodingScheme << ", dataEncoded = " << reply.data
                                     << ", status = " << int(reply.status));
    RaiseOrWarn(UssdReceived, QStringLiteral("Ussd received, but no recepient is available"), reply.data, reply.status,
        reply.dataCodingScheme, chatId);
}

void AtCommandController::Invoker_CancelUssd(QString chatId)
{
    if (!HasPort())
        return;
    {
        Lock lock(lock_);
        if (ussdChatId_.isEmpty() || ussdChatId_ != chatId)
            return;
    }
    invoker_atHelper_->DoSimpleCmd(QStringLiteral("AT+CUSD=2"), 3, LevelAll);
    RaiseIfSubscribed(UssdCancelled, chatId);
}

// --- data connection ------------------------------------------------------------------------------

bool AtCommandController::IsInitialized() { return GetOperationState() != AT_DEVICE_OPERATION_STATE_Closed; }

bool AtCommandController::IsConnected()
{
    Lock lock(lock_);
    return isConnected_;
}

bool AtCommandController::Connect() { return PostConnectionChange(true); }

bool AtCommandController::Disconnect() { return PostConnectionChange(false); }

bool AtCommandController::PostConnectionChange(bool connect)
{
    Lock lock(lock_);
    if (operationState_ != AT_DEVICE_OPERATION_STATE_Ready)
        return false;
    if (model_ != WqKavo) {
        TOVIK_LOG_ERROR(className_ << ": " << (connect ? "Connect()" : "Disconnect()")
                                   << " function was called for non-supported device");
        return false;
    }
    invoker_->InvokeAsync(
        Delegate<void(bool)>(this, &AtCommandController::Invoker_ChangeConnectionStatusRmnetWqKavo), connect);
    return true;
}

void AtCommandController::CheckExternalConnection() { }

bool AtCommandController::TryGetConnectionStatistics(unsigned int& receivedBytes, unsigned int& sentBytes)
{
    Q_UNUSED(receivedBytes);
    Q_UNUSED(sentBytes);
    return false;
}

void AtCommandController::SetDialParams(const QString& number, const QString& userName, const QString& password)
{
    Q_UNUSED(number);
    Q_UNUSED(userName);
    Q_UNUSED(password);
}

void AtCommandController::SetPdpContextParameters(const QString& pdpType, const QString& apn)
{
    Lock lock(lock_);
    if (operationState_ != AT_DEVICE_OPERATION_STATE_Ready)
        return;
    if (!IsSafeAccessPointName(apn) || !IsSafeAccessPointName(pdpType)) {
        TOVIK_LOG_ERROR(className_ << ": PDP context refused: the access point name or type holds a character other "
                                      "than a letter, digit, dot or hyphen");
        return;
    }
    apn_ = apn;
    invoker_->InvokeAsync(
        Delegate<void(QString, QString)>(this, &AtCommandController::Invoker_SetPdpContextParameters), pdpType, apn);
}

void AtCommandController::ForceDisconnectWqKavo()
{
    {
        Lock lock(lock_);
        if (model_ != WqKavo)
            return;
    }
    invoker_->Invoke(Delegate<void()>(this, &AtCommandController::Invoker_ForceDisconnectWqKavo));
}

void AtCommandController::Invoker_ChangeConnectionStatusRmnetWqKavo(bool connect)
{
    if (!HasPort())
        return;
    RunConnectionChange(QStringLiteral("AT*QRMNET=%0").arg(connect ? 1 : 0), connect);
}

void AtCommandController::Invoker_ForceDisconnectWqKavo()
{
    if (!HasPort())
        return;
    invoker_atHelper_->DoSimpleCmd(QStringLiteral("AT*QRMNET=0"), 2, LevelAll);
}

void AtCommandController::Invoker_SetPdpContextParameters(QString pdpType, QString apn)
{
    if (!HasPort())
        return;
    if (!invoker_atHelper_->DoSimpleCmd(
            QStringLiteral("AT+CGDCONT=1,%0,%1").arg(quote(pdpType), quote(apn)), 3, LevelFailures))
        TOVIK_LOG_ERROR(className_ << ": could not set PDP context parameters");
}

void AtCommandController::Invoker_ChangeConnectionStatusEcmArvelle(bool connect)
{
    if (!HasPort())
        return;
    QString command = QStringLiteral("AT+ECM=0,0");
    if (connect) {
        Lock lock(lock_);
        command = QStringLiteral("AT+ECM=0,1,\"%0\",0,0,\"\",\"\"").arg(apn_);
    }
    RunConnectionChange(command, connect);
}

void AtCommandController::RunConnectionChange(const QString& command, bool connect)
{
    if (invoker_atHelper_->DoSimpleCmd(command, 10, LevelAll))
        return;
    if (connect)
        OnConnectionFailed();
    else
        OnDisconnectionFailed();
}

bool AtCommandController::RetrieveConnectionStatus(
    const QString& command, const QString& prefix, const QString& name, int logLevel)
{
    const QString text = QueryReply(command, prefix, 3, logLevel);
    bool ok = false;
    const int status = text.toInt(&ok, 10);
    if (!ok)
        TOVIK_LOG_WARN(className_ << ": " << name << " returned an unknown value: " << text);
    else if (status != 0 && status != 1)
        TOVIK_LOG_WARN(className_ << ": " << name << " returned an unknown status: " << status);
    return ok && status == 1;
}

void AtCommandController::Invoker_RetrieveConnectionStatusEcmArvelle()
{
    if (!HasPort())
        return;
    const bool connected = RetrieveConnectionStatus(
        QStringLiteral("AT+ECM=0,?"), QStringLiteral("^\\+ECM:\\s*"), QStringLiteral("+ECM=0,?"), LevelFailures);
    {
        Lock lock(lock_);
        if (connected == isConnected_)
            return;
        isConnected_ = connected;
    }
    if (connected)
        OnConnected();
    else
        OnDisconnected();
}

void AtCommandController::Invoker_RetrieveConnectionStatusRmnetWqKavo()
{
    if (!HasPort())
        return;
    const bool connected = RetrieveConnectionStatus(
        QStringLiteral("AT*QRMNET?"), QStringLiteral("^\\*QRMNET:\\s*"), QStringLiteral("*QRMNET?"), LevelAll);
    Lock lock(lock_);
    isConnected_ = connected;
}

void AtCommandController::Invoker_ProcessQrmnetWq(QString text)
{
    bool connected = IsConnected();
    bool error = false;
    if (text.compare(QLatin1String("CONNECTED"), Qt::CaseInsensitive) == 0) {
        connected = true;
    } else if (text.compare(QLatin1String("DISCONNECTED"), Qt::CaseInsensitive) == 0) {
        connected = false;
    } else if (text.contains(QLatin1String("ERROR"), Qt::CaseInsensitive)) {
        error = true;
        TOVIK_LOG_WARN(className_ << ": QRMNET reports an error: " << text);
    } else {
        TOVIK_LOG_WARN(className_ << ": unknown unsolicited QRMNET value: " << text);
    }
    if (!error) {
        Lock lock(lock_);
        isConnected_ = connected;
    }
    TOVIK_LOG_INFO(
        className_ << ": connection status changed unsolicitedly: " << (connected ? "Connected" : "Disconnected"));
    if (connected)
        OnConnected();
    else
        OnDisconnected();
}

// --- getters --------------------------------------------------------------------------------------

#define AT_GETTER(Type, Name, member)                                                                                  \
    Type AtCommandController::Name()                                                                                   \
    {                                                                                                                  \
        Lock lock(lock_);                                                                                              \
        return member;                                                                                                 \
    }

AT_GETTER(AT_DEVICE_OPERATION_STATE, GetOperationState, operationState_)
AT_GETTER(AT_DEVICE_MODEL, GetModel, model_)
AT_GETTER(QString, GetModelName, modelName_)
AT_GETTER(QString, GetImsi, imsi_)
AT_GETTER(QString, GetImei, imei_)
AT_GETTER(QString, GetFirmwareVersion, firmwareVersion_)
AT_GETTER(QString, GetIccid, iccid_)
AT_GETTER(QString, GetNetworkName, networkName_)
AT_GETTER(unsigned int, GetNetworkId, networkId_)
AT_GETTER(QString, GetLac, lac_)
AT_GETTER(QString, GetBsid, bsid_)
AT_GETTER(DEVICE_REGISTRATION_STATUS, GetRegistrationStatus, registrationStatus_)
AT_GETTER(DEVICE_CONNECTION_MODE, GetConnectionMode, connectionMode_)
AT_GETTER(DEVICE_CONNECTION_MODE_PREFERENCE, GetConnectionModePreference, connectionModePreference_)
AT_GETTER(PASSWORD_PROTECTION_MODE, GetPinEnabled, pinEnabled_)
AT_GETTER(int, GetPinTries, pinTries_)
AT_GETTER(int, GetPukTries, pukTries_)
AT_GETTER(int, GetCardUnlockTries, cardUnlockTries_)
AT_GETTER(int, GetRssi, rssi_)
AT_GETTER(int, GetRsrp, rsrp_)
AT_GETTER(int, GetSinr, sinr_)
AT_GETTER(double, GetRsrq, rsrq_)
AT_GETTER(bool, IsAutoNetworkSelection, isAutoNetworkSelection_)
AT_GETTER(bool, IsHuaweiNdisModeSupported, isHuaweiNdisModeSupported_)

#undef AT_GETTER

}
}
}
}
