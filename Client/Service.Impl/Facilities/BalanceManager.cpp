/*
 * Asks the mobile network for the balance and phone number over USSD and passes the answers to the
 * clients. Device events start the requests, labelled replies come back through the message events
 * as a USSD chat or an SMS, and expressions from the command file pick out the value. Unusable
 * replies lead to a limited number of repeats, and a timer ends requests left unanswered. For the
 * phone number, a device on LTE may be switched to 2G-only for a while and then given its old mode
 * back. lock_ guards the request state and is taken again while already held, so it has to be
 * re-entrant.
 */
#include "Facilities/BalanceManager.h"

#include "Communication/VozidProxy.h"
#include "Network/Device.h"
#include "Network/DeviceInfo.h"
#include "Network/DeviceManager.h"
#include "Network/MessageManager.h"
#include "Network/Messages/CancelUssdMessage.h"
#include "Network/Messages/ChatUssdMessage.h"
#include "Network/Messages/OutgoingUssdMessage.h"
#include "Network/NetworkStatistics.h"
#include "Network/Private/Facilities/XmlDocumentReader.h"
#include "Security/SecureFile.h"
#include "ServiceSettings.h"
#include "System/Delegate.h"
#include "System/Lock.h"
#include "System/Logger.h"
#include "System/Settings.h"
#include "System/SynchronizeInvoke.h"
#include "System/Type.h"

#include "Platform/Clock.h"

#include <QDomDocument>
#include <QRegExp>
#include <QUuid>

namespace Tovik {
namespace Facilities {

using namespace Network;
using Communication::VozidProxy;
using Network::Private::Facilities::XmlDocumentReader;
using System::DateTime;
using System::Delegate;
using System::Lock;

// The labels go on our own requests and on the SMS awaited as answers, and the message handlers
// recognise replies by them, so the two have to stay different.
const QString BalanceManager::BalanceLabel = QStringLiteral("BalanceManager_balance");
const QString BalanceManager::MsisdnLabel = QStringLiteral("BalanceManager_msisdn");
// Under this key the settings hold, for each IMEI, the mode preference to give back; 0 stands for
// nothing saved.
const QString BalanceManager::SavedModePreferencesKey = QStringLiteral("SavedModePreferences");

namespace {

using MessagePointer = QSharedPointer<Message>;

// Counts the repeats, not the requests: unusable replies find the counter at 5, 4, 3, 2 and 1 and
// ask again, and the next one finds 0 and gives up, so one series sends up to six requests.
const int kAttempts = 5;
// Deadlines are looked at once a second, so a time-out can be acted on about a second after it
// falls due.
const int kTimeoutCheckMs = 1000;

QString BoolText(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

QString DeviceName(const Device* device) { return device ? System::Type::GetShortName(*device) : QString(); }

// Events come from every device, not only the main one: the log names the one that sent it.
QString SenderName(const std::weak_ptr<DeviceManager>& devices, DEVICE_KIND kind)
{
    // The manager is held weakly and may be gone, as may the device; the log then shows the name
    // of the kind instead.
    const std::shared_ptr<DeviceManager> manager = devices.lock();
    const Device* device = manager ? manager->GetDevice(kind) : nullptr;
    return device ? DeviceName(device) : DeviceKindHelper::ToString(kind);
}

// Capture 0 is the whole match and captureCount() does not include it, so a pattern with two
// groups accepts 0, 1 and 2. The -1 of a missing attribute is refused.
bool IsValidCap(const QRegExp& expression, int cap) { return cap >= 0 && cap <= expression.captureCount(); }

// An attribute of "2" gives 2, a missing one gives -1 and "two" gives 0.
int CapAttribute(const QDomElement& element, const QString& name)
{
    // Missing: no capture; present but not a number: the whole match.
    const QString text = element.attribute(name, QStringLiteral("-1"));
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    return ok ? value : 0;
}

// Letter case is ignored both in reply texts and in SMS sender addresses.
QRegExp Expression(const QString& pattern) { return QRegExp(pattern, Qt::CaseInsensitive, QRegExp::RegExp); }

// Uses the same tick count that CheckReplyTimeouts reads, so that the two can be compared. In the
// deadline fields 0 means that none is running.
uint64_t Deadline() { return Platform::Clock::TickCount64() + BalanceManager::ReplyTimeoutMs; }

}

// What one reply gave: a value, the announcement of an SMS, or nothing usable.
struct BalanceManager::ReplyMatch
{
    // Tells which other fields are filled: all of them for KIND_Value, only the response for
    // KIND_Sms, whose sender pattern is then needed, and none for KIND_None.
    enum KIND
    {
        KIND_None,
        KIND_Value,
        KIND_Sms
    };
    KIND kind = KIND_None;
    QString value;
    // Entry 0 is the whole match, so group n of the expression is at index n.
    QStringList captures;
    ResponseConfig response;
};

// Nothing is subscribed or sent before Start. The last state begins as Absent, so the first other
// state of the main device counts as its appearance, and the attempt counters begin at -1, so the
// first request opens a new series.
BalanceManager::BalanceManager(std::weak_ptr<DeviceManager> devices, std::weak_ptr<MessageManager> messages,
    QSharedPointer<System::SynchronizeInvoke> timerInvoker)
    : devices_(std::move(devices))
    , messages_(std::move(messages))
    , timerInvoker_(std::move(timerInvoker))
    , timerId_(0)
    , currentDeviceKind_(DEVICE_KIND_Null)
    , lastDeviceState_(DEVICE_STATE_Absent)
    , refreshAfterScan_(false)
    , balanceInProgress_(false)
    , reportBalanceFailure_(false)
    , balanceAwaitingSms_(false)
    , balanceAttemptsLeft_(-1)
    , balanceUpdateTime_(DateTime::MinValue)
    , msisdnInProgress_(false)
    , msisdnAwaitingSms_(false)
    , msisdnAttemptsLeft_(-1)
    , modeChangeAllowed_(false)
    , savedModePreference_(DEVICE_CONNECTION_MODE_PREFERENCE_Unknown)
    , modeChangePending_(false)
    , savedModeDeviceKind_(DEVICE_KIND_Null)
    , pendingRestoreKind_(DEVICE_KIND_Null)
    , pendingRestorePreference_(DEVICE_CONNECTION_MODE_PREFERENCE_Unknown)
    , balanceDeadline_(0)
    , msisdnDeadline_(0)
    , modeChangeDeadline_(0)
{
}

// The timer's delegate points at this object, so the timer has to go before the members do. After
// a normal Stop the id is already 0 and nothing is left to do.
BalanceManager::~BalanceManager()
{
    // A manager that was started and never stopped must not leave its check with the invoker.
    if (timerInvoker_ && timerId_ != 0)
        timerInvoker_->Invoke(Delegate<void()>(this, &BalanceManager::Invoker_DisposeTimer));
}

// --- configuration ---

void BalanceManager::LoadCommandConfigs(const QString& path)
{
    // A file that cannot be opened leaves the table as it was; one that opens but does not parse
    // replaces it with an empty table.
    Security::SecureFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    commandConfigs_ = ReadCommandConfigs(file.readAll());
}

CommandConfig BalanceManager::GetCommandConfig(unsigned int networkId) const
{
    // A network without an entry gets a default config. That includes id 0, the result of an
    // unreadable IMSI, because ReadCommandConfigs does not store an entry for 0.
    return commandConfigs_.value(networkId, CommandConfig());
}

// Goes on after a missing element, so that the log names each one and not just the first. On false
// the response may be partly filled, and the caller leaves it out.
bool BalanceManager::LoadResponse(const QDomElement& element, ResponseConfig& response)
{
    bool result = true;
    const QDomElement expression = XmlDocumentReader::FindSingleElement(element, QStringLiteral("ResponseRegExp"));
    if (expression.isNull()) {
        TOVIK_LOG_WARN("BalanceManager: 'ResponseRegExp' parameter is missing in the response");
        result = false;
    } else {
        response.responseRegExp = Expression(expression.text());
        response.minusCap = CapAttribute(expression, QStringLiteral("MinusCap"));
        response.valueCap = CapAttribute(expression, QStringLiteral("ValueCap"));
        response.currencyCap = CapAttribute(expression, QStringLiteral("CurrencyCap"));
        response.smsReplyCap = CapAttribute(expression, QStringLiteral("SmsReplyCap"));
    }
    const QDomElement sender = XmlDocumentReader::FindSingleElement(element, QStringLiteral("SmsFromRegExp"));
    if (sender.isNull()) {
        TOVIK_LOG_WARN("BalanceManager: 'SmsFromRegExp' parameter is missing in the response");
        result = false;
    } else {
        response.smsSender = Expression(sender.text());
    }
    const QDomElement pattern = XmlDocumentReader::FindSingleElement(element, QStringLiteral("ResultPattern"));
    if (pattern.isNull()) {
        TOVIK_LOG_WARN("BalanceManager: 'ResultPattern' parameter is missing in the response");
        result = false;
    } else {
        response.resultPattern = pattern.text();
    }
    return result;
}

// Builds the table by network id. The first entry for a network wins; an entry whose NetworkId is
// missing, not a number, 0 or already present is skipped as a whole.
QMap<unsigned int, CommandConfig> BalanceManager::ReadCommandConfigs(const QByteArray& xml)
{
    QMap<unsigned int, CommandConfig> table;
    QDomDocument document;
    if (!XmlDocumentReader::Parse(xml, &document))
        return table;
    const QDomElement root = XmlDocumentReader::FindSingleElement(document, QStringLiteral("CommandConfigs"));
    if (root.isNull())
        return table;
    const QDomNodeList networks = root.elementsByTagName(QStringLiteral("CommandConfig"));
    for (int n = 0; n < networks.size(); ++n) {
        const QDomElement network = networks.at(n).toElement();
        bool ok = false;
        const unsigned int networkId = network.attribute(QStringLiteral("NetworkId")).toUInt(&ok, 10);
        if (!ok || networkId == 0 || table.contains(networkId))
            continue;
        CommandConfig config;
        const QDomElement commands = XmlDocumentReader::FindSingleElement(network, QStringLiteral("Commands"));
        const QDomNodeList list =
            commands.isNull() ? QDomNodeList() : commands.elementsByTagName(QStringLiteral("Command"));
        for (int c = 0; c < list.size(); ++c) {
            const QDomElement command = list.at(c).toElement();
            const QString id = command.attribute(QStringLiteral("Id"));
            const bool isBalance = id.compare(QLatin1String("balance"), Qt::CaseInsensitive) == 0;
            const bool isMsisdn = id.compare(QLatin1String("msisdn"), Qt::CaseInsensitive) == 0;
            // Other command ids and other transports are passed over silently, as the requests
            // here are sent as USSD only.
            if ((!isBalance && !isMsisdn)
                || command.attribute(QStringLiteral("Type")).compare(QLatin1String("ussd"), Qt::CaseInsensitive) != 0)
                continue;
            const bool automatic =
                command.attribute(QStringLiteral("Auto")).compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
            bool failed = false;

            const QDomElement request = XmlDocumentReader::FindSingleElement(command, QStringLiteral("Request"));
            if (request.isNull()) {
                TOVIK_LOG_WARN("BalanceManager: 'Request' parameter is missing in the command");
                failed = true;
            }
            QList<ResponseConfig> responses;
            const QDomElement container = XmlDocumentReader::FindSingleElement(command, QStringLiteral("Responses"));
            const QDomNodeList items =
                container.isNull() ? QDomNodeList() : container.elementsByTagName(QStringLiteral("Response"));
            for (int r = 0; r < items.size(); ++r) {
                ResponseConfig response;
                // A broken response costs only itself: it is logged and left out, while the good
                // ones of the same command are still used.
                if (LoadResponse(items.at(r).toElement(), response)) {
                    responses.append(response);
                } else {
                    TOVIK_LOG_WARN("BalanceManager: Could not load response #" << r);
                    failed = true;
                }
            }

            // If a network lists the same command twice, the later request text and Auto setting
            // replace the earlier ones, while the responses of both are kept in file order.
            if (isBalance) {
                if (!request.isNull())
                    config.balanceRequest = request.text();
                config.balanceAuto = automatic;
                config.balanceResponses.append(responses);
            } else {
                if (!request.isNull())
                    config.msisdnRequest = request.text();
                config.msisdnAuto = automatic;
                config.msisdnResponses.append(responses);
                const QDomElement interval =
                    XmlDocumentReader::FindSingleElement(command, QStringLiteral("RefreshIntervalSeconds"));
                // A missing interval gives the default. Text that is not a number gives 0, which
                // makes a stored number due for a new request as soon as the clock has moved on.
                if (interval.isNull()) {
                    config.msisdnRefreshInterval = System::TimeSpan(CommandConfig::DefaultMsisdnRefreshIntervalSeconds);
                } else {
                    bool numeric = false;
                    const long long seconds = interval.text().toLongLong(&numeric, 10);
                    config.msisdnRefreshInterval = System::TimeSpan(numeric ? seconds : 0);
                }
            }
            if (failed) {
                if (isBalance)
                    TOVIK_LOG_WARN("BalanceManager: Failed to load a balance command for the network = " << networkId);
                else
                    TOVIK_LOG_WARN("BalanceManager: Failed to load a MSISDN command for the network = " << networkId);
            }
        }
        table.insert(networkId, config);
    }
    return table;
}

// The first five IMSI digits are the country code and two digits of the network code:
// 001010123456789 gives "00101" and so 101. The NetworkId attribute is parsed in base 10 too, so
// leading zeros make no difference. An empty or non-numeric IMSI gives 0.
unsigned int BalanceManager::GetNetworkId(const DeviceInfo& info)
{
    bool ok = false;
    const unsigned int id = info.GetImsi().left(5).toUInt(&ok, 10);
    return ok ? id : 0;
}

unsigned int BalanceManager::GetNetworkId(const Device* device)
{
    return device ? GetNetworkId(device->GetDeviceInfo()) : 0;
}

// --- start and stop ---

void BalanceManager::Start()
{
    // Either manager may already be gone; its events are then left out and the rest still starts.
    if (const std::shared_ptr<DeviceManager> devices = devices_.lock()) {
        devices->CurrentMainDeviceChanged +=
            Delegate<void(DEVICE_KIND)>(this, &BalanceManager::DeviceManager_CurrentDeviceChanged);
        devices->ScanningSucceeded += Delegate<void(DEVICE_KIND, QString, QString, int, int, double, int, int)>(
            this, &BalanceManager::DeviceManager_ScanningSucceeded);
        devices->DeviceStateChanged +=
            Delegate<void(DEVICE_KIND, DEVICE_STATE)>(this, &BalanceManager::DeviceManager_DeviceStateChanged);
    }
    if (const std::shared_ptr<MessageManager> messages = messages_.lock()) {
        messages->MessageUpdated +=
            Delegate<void(MessagePointer)>(this, &BalanceManager::MessageManager_MessageUpdated);
        messages->MessageAdded += Delegate<void(MessagePointer)>(this, &BalanceManager::MessageManager_MessageAdded);
        messages->MessageAdding += Delegate<void(MessagePointer)>(this, &BalanceManager::MessageManager_MessageAdding);
    }
    // An id of 0 means that there is no timer, so a second call does not create another.
    if (timerInvoker_ && timerId_ == 0) {
        timerId_ = timerInvoker_->CreateTimer();
        timerInvoker_->StartTimer(
            timerId_, Delegate<void()>(this, &BalanceManager::CheckReplyTimeouts), kTimeoutCheckMs, false);
    }
}

// Takes off the handlers that Start put on, so an event added there needs its line here as well.
// It must not be called with lock_ held: the disposal waits for the invoker's thread, where
// CheckReplyTimeouts may itself be waiting for that lock.
void BalanceManager::Stop()
{
    if (const std::shared_ptr<DeviceManager> devices = devices_.lock()) {
        devices->CurrentMainDeviceChanged -=
            Delegate<void(DEVICE_KIND)>(this, &BalanceManager::DeviceManager_CurrentDeviceChanged);
        devices->ScanningSucceeded -= Delegate<void(DEVICE_KIND, QString, QString, int, int, double, int, int)>(
            this, &BalanceManager::DeviceManager_ScanningSucceeded);
        devices->DeviceStateChanged -=
            Delegate<void(DEVICE_KIND, DEVICE_STATE)>(this, &BalanceManager::DeviceManager_DeviceStateChanged);
    }
    if (const std::shared_ptr<MessageManager> messages = messages_.lock()) {
        messages->MessageUpdated -=
            Delegate<void(MessagePointer)>(this, &BalanceManager::MessageManager_MessageUpdated);
        messages->MessageAdded -= Delegate<void(MessagePointer)>(this, &BalanceManager::MessageManager_MessageAdded);
        messages->MessageAdding -= Delegate<void(MessagePointer)>(this, &BalanceManager::MessageManager_MessageAdding);
    }
    // On the invoker's thread, so that no time-out check is running once this returns.
    if (timerInvoker_ && timerId_ != 0)
        timerInvoker_->Invoke(Delegate<void()>(this, &BalanceManager::Invoker_DisposeTimer));
}

// Clearing the id keeps the destructor from disposing of the timer twice and lets a later Start
// create a new one.
void BalanceManager::Invoker_DisposeTimer()
{
    timerInvoker_->DisposeTimer(timerId_);
    timerId_ = 0;
}

// --- requests ---

Device* BalanceManager::GetMainDevice() const
{
    // The device manager is not kept alive from here, so callers have to be ready for null, both
    // when it is gone and when there is no main device.
    const std::shared_ptr<DeviceManager> devices = devices_.lock();
    return devices ? devices->GetCurrentMainDevice() : nullptr;
}

// Callers set their in-progress flag and deadline before this call, so that a quick reply finds
// the state it is meant to clear. The label is what MessageManager_MessageUpdated later knows the
// exchange by.
void BalanceManager::SendRequest(Device* device, const QString& request, const QString& label)
{
    QSharedPointer<Messages::OutgoingUssdMessage> message(new Messages::OutgoingUssdMessage());
    message->SetMessageId(QUuid::createUuid().toString(QUuid::WithoutBraces));
    // A conversation of its own, so that the reply is not mixed with the user's.
    message->SetChatId(QUuid::createUuid().toString(QUuid::WithoutBraces));
    message->SetContent(request);
    message->SetLabel(label);
    device->SendMessageW(message);
}

// Sends one balance request, or joins the one under way. The reply arrives later through the
// message handlers, and CheckReplyTimeouts ends the wait if none comes.
void BalanceManager::RefreshBalance(bool userRequested)
{
    TOVIK_LOG_INFO("BalanceManager::RefreshBalance(" << BoolText(userRequested) << ")");
    if (userRequested) {
        // Set before the in-progress check, so that a user who joins an automatic request still
        // hears of its failure.
        Lock lock(lock_);
        reportBalanceFailure_ = true;
    }
    Device* device = GetMainDevice();
    if (!device)
        return;
    const CommandConfig config = GetCommandConfig(GetNetworkId(device));
    // Without a command for this network, or without 3GPP features, nothing is sent; the failure
    // is reported only if a user had asked.
    if (config.balanceRequest.isEmpty() || !device->Is3gppFeaturesSupported()) {
        NotifyBalanceFailure();
        return;
    }
    {
        Lock lock(lock_);
        // The flag is tested and set under one lock, so of two callers at the same moment only one
        // sends.
        if (balanceInProgress_) {
            // Its answer or its failure (now reported) goes to every client, within one time-out.
            TOVIK_LOG_INFO("BalanceManager: RefreshBalance joins the request in progress");
            return;
        }
        balanceInProgress_ = true;
        balanceDeadline_ = Deadline();
        // Below zero a new series starts. A repeat from ProcessUnusableBalanceReply arrives with 4
        // down to 0 and has to keep its count, or the repeats would not end.
        if (balanceAttemptsLeft_ < 0)
            balanceAttemptsLeft_ = kAttempts;
    }
    SendRequest(device, config.balanceRequest, BalanceLabel);
}

// Clears the flag before the push, so a failure is told once, and failures of purely automatic
// requests stay quiet.
void BalanceManager::NotifyBalanceFailure()
{
    Lock lock(lock_);
    if (!reportBalanceFailure_)
        return;
    reportBalanceFailure_ = false;
    PushBalanceRequestFailed();
}

// Shows the number stored for this IMSI at once and asks the network only when it is missing or
// too old. On LTE the request may be put off: the mode switch is started instead, and
// ProcessDeviceConnectionModeChange calls here again when 2G or 3G is reached.
void BalanceManager::RefreshMsisdn()
{
    TOVIK_LOG_INFO("BalanceManager::RefreshMsisdn()");
    Device* device = GetMainDevice();
    if (!device)
        return;
    const DeviceInfo info = device->GetDeviceInfo();
    const CommandConfig config = GetCommandConfig(GetNetworkId(info));
    const QString imsi = info.GetImsi();
    const QString cached = imsi.isEmpty() ? QString() : ServiceSettings::GetPhoneNumber(imsi);
    if (!cached.isEmpty()) {
        PushPhoneNumber(cached);
        // With a number stored at 10:00 and an interval of one hour, a call at 10:30 ends here and
        // one at 11:01 goes on to ask.
        if (!(DateTime::Now() > ServiceSettings::GetPhoneNumberLastUpdateTime(imsi) + config.msisdnRefreshInterval))
            return;
    }
    NetworkStatistics statistics;
    device->UpdateNetworkStatisticsConnectionMode(statistics);
    bool modeChangeAllowed = false;
    {
        Lock lock(lock_);
        modeChangeAllowed = modeChangeAllowed_;
    }
    // Has to come before the LTE check, or the device would be switched to 2G for a request that
    // cannot be sent.
    if (config.msisdnRequest.isEmpty())
        return;
    // InitiateConnectionModeChange clears the permission, so the call made after the switch, and
    // any repeats, pass this test and send the request.
    if (modeChangeAllowed
        && DeviceConnectionModeHelper::DEVICE_CONNECTION_MODE_To_NETWORK_TECHNOLOGY(statistics.GetConnectionMode())
            == NETWORK_TECHNOLOGY_Lte) {
        InitiateConnectionModeChange();
        return;
    }
    {
        Lock lock(lock_);
        // The second call is dropped, not queued; any stored number has already been pushed above.
        if (msisdnInProgress_) {
            TOVIK_LOG_WARN("BalanceManager: RefreshMsisdn was called while a request is in progress");
            return;
        }
        msisdnInProgress_ = true;
        msisdnDeadline_ = Deadline();
        if (msisdnAttemptsLeft_ < 0)
            msisdnAttemptsLeft_ = kAttempts;
    }
    SendRequest(device, config.msisdnRequest, MsisdnLabel);
}

// --- the 2G-only switch ---

void BalanceManager::InitiateConnectionModeChange()
{
    TOVIK_LOG_INFO("BalanceManager::InitiateConnectionModeChange()");
    Device* device = GetMainDevice();
    if (!device)
        return;
    NetworkStatistics statistics;
    device->UpdateNetworkStatisticsConnectionMode(statistics);
    const QString imei = device->GetDeviceInfo().GetImei();
    DEVICE_CONNECTION_MODE_PREFERENCE saved = statistics.GetConnectionModePreference();
    // A switch of ours that was never undone (the device went away) still holds the user's choice.
    if (!imei.isEmpty()) {
        const uint64_t stored = System::Settings::GetGlobalQword(SavedModePreferencesKey, imei, 0);
        if (stored != 0)
            saved = static_cast<DEVICE_CONNECTION_MODE_PREFERENCE>(stored);
        else if (saved != DEVICE_CONNECTION_MODE_PREFERENCE_Unknown)
            System::Settings::SetGlobalQword(SavedModePreferencesKey, imei, static_cast<uint64_t>(saved));
    }
    {
        // The state is complete before the device is told to switch, because
        // ProcessDeviceConnectionModeChange ignores a change while none is pending. Clearing
        // modeChangeAllowed_ limits this to one switch until the device next appears.
        Lock lock(lock_);
        modeChangeAllowed_ = false;
        modeChangePending_ = true;
        modeChangeDeadline_ = Deadline();
        savedModePreference_ = saved;
        savedModeDeviceKind_ = device->GetKind();
        savedModeImei_ = imei;
    }
    device->SetConnectionModePreference(DEVICE_CONNECTION_MODE_PREFERENCE_2gOnly);
}

// Second half of the switch: once the device reports 2G or 3G, the phone number request that
// RefreshMsisdn put off is made.
void BalanceManager::ProcessDeviceConnectionModeChange(DEVICE_KIND kind, DEVICE_CONNECTION_MODE newMode)
{
    TOVIK_LOG_INFO("BalanceManager::ProcessDeviceConnectionModeChange(deviceKind = "
        << DeviceKindHelper::ToString(kind)
        << ", newMode = " << DeviceConnectionModeHelper::DEVICE_CONNECTION_MODE_ToString(newMode) << ")");
    const NETWORK_TECHNOLOGY technology =
        DeviceConnectionModeHelper::DEVICE_CONNECTION_MODE_To_NETWORK_TECHNOLOGY(newMode);
    {
        Lock lock(lock_);
        // Changes of another device, changes nobody here asked for and steps to other technologies
        // are passed over; a pending switch then stays pending until its deadline.
        if (kind != currentDeviceKind_ || !modeChangePending_
            || (technology != NETWORK_TECHNOLOGY_2g && technology != NETWORK_TECHNOLOGY_3g))
            return;
        // The saved preference is kept on purpose, since FinishConnectionModeChange needs it once
        // the number request is over. Clearing the in-progress flag lets RefreshMsisdn send
        // instead of turning the call away.
        modeChangePending_ = false;
        modeChangeDeadline_ = 0;
        msisdnInProgress_ = false;
        msisdnDeadline_ = 0;
        msisdnAttemptsLeft_ = -1;
    }
    if (GetCommandConfig(GetNetworkId(GetMainDevice())).msisdnAuto)
        RefreshMsisdn();
}

// Gives the old mode back after the number has been stored, after the last attempt or after a
// switch that timed out. It also runs when no switch was made; the preference is then Unknown and
// the device is left alone.
void BalanceManager::FinishConnectionModeChange()
{
    TOVIK_LOG_INFO("BalanceManager::FinishConnectionModeChange()");
    DEVICE_CONNECTION_MODE_PREFERENCE saved;
    QString imei;
    {
        // Read and cleared under one lock, so that two ends of the same request do not both
        // restore the mode.
        Lock lock(lock_);
        saved = savedModePreference_;
        imei = savedModeImei_;
        savedModePreference_ = DEVICE_CONNECTION_MODE_PREFERENCE_Unknown;
        savedModeImei_.clear();
        modeChangePending_ = false;
        modeChangeDeadline_ = 0;
    }
    if (saved == DEVICE_CONNECTION_MODE_PREFERENCE_Unknown)
        return;
    if (Device* device = GetMainDevice())
        device->SetConnectionModePreference(saved);
    if (!imei.isEmpty())
        System::Settings::SetGlobalQword(SavedModePreferencesKey, imei, 0);
}

// Carries out the restore that ResetBalanceAndPhoneNumber could only note down. The note is taken
// and cleared in one step, so it is tried once. The IMEI is compared because another device of the
// same kind may have taken the place. On an early return the settings keep their copy for
// RestoreSavedModePreference.
void BalanceManager::RunPendingRestore()
{
    DEVICE_KIND kind;
    DEVICE_CONNECTION_MODE_PREFERENCE preference;
    QString imei;
    {
        Lock lock(lock_);
        kind = pendingRestoreKind_;
        preference = pendingRestorePreference_;
        imei = pendingRestoreImei_;
        pendingRestoreKind_ = DEVICE_KIND_Null;
        pendingRestorePreference_ = DEVICE_CONNECTION_MODE_PREFERENCE_Unknown;
        pendingRestoreImei_.clear();
    }
    if (preference == DEVICE_CONNECTION_MODE_PREFERENCE_Unknown)
        return;
    const std::shared_ptr<DeviceManager> devices = devices_.lock();
    Device* device = devices ? devices->GetDevice(kind) : nullptr;
    // A device that went away keeps its saved preference until it comes back.
    if (!device || device->GetDeviceState() == DEVICE_STATE_Absent || device->GetDeviceInfo().GetImei() != imei)
        return;
    device->SetConnectionModePreference(preference);
    if (!imei.isEmpty())
        System::Settings::SetGlobalQword(SavedModePreferencesKey, imei, 0);
}

// Undoes a switch left over from earlier, found in the settings by IMEI. With the IMEI still
// unknown it does nothing; DeviceManager_ScanningSucceeded tries again later.
void BalanceManager::RestoreSavedModePreference(Device* device)
{
    const QString imei = device->GetDeviceInfo().GetImei();
    if (imei.isEmpty())
        return;
    {
        Lock lock(lock_);
        // A switch in progress restores its own preference.
        if (modeChangePending_ || savedModePreference_ != DEVICE_CONNECTION_MODE_PREFERENCE_Unknown)
            return;
    }
    const uint64_t stored = System::Settings::GetGlobalQword(SavedModePreferencesKey, imei, 0);
    if (stored == 0)
        return;
    {
        Lock lock(lock_);
        // The preference was the user's before our switch; no second switch on this appearance.
        modeChangeAllowed_ = false;
    }
    device->SetConnectionModePreference(static_cast<DEVICE_CONNECTION_MODE_PREFERENCE>(stored));
    System::Settings::SetGlobalQword(SavedModePreferencesKey, imei, 0);
}

// --- replies ---

QStringList BalanceManager::SplitLines(const QString& text)
{
    // CR LF yields an empty part between its two characters, which is skipped, so "A", CR LF, "B"
    // gives exactly two lines and index 1 is the second line with text.
    return text.split(QRegExp(QStringLiteral("[\\r\\n]")), Qt::SkipEmptyParts);
}

// Tries each line against each response in file order and stops at the first usable result, so an
// earlier line wins over an earlier response. A value that accept refuses may still count as the
// announcement of an SMS. If nothing fits, the result is KIND_None.
BalanceManager::ReplyMatch BalanceManager::MatchReply(const QStringList& lines, const QList<ResponseConfig>& responses,
    unsigned int networkId, const char* what, const std::function<bool(const QString&)>& accept)
{
    ReplyMatch match;
    for (const QString& line : lines) {
        for (const ResponseConfig& response : responses) {
            // Worked on as a copy, because QRegExp keeps the captures of the last match inside the
            // object. An empty pattern is skipped, as it would match any line.
            QRegExp expression = response.responseRegExp;
            if (expression.isEmpty() || expression.indexIn(line, 0) < 0)
                continue;
            if (!IsValidCap(expression, response.valueCap)) {
                TOVIK_LOG_ERROR("BalanceManager: " << what << "ValueCap for operator " << networkId
                                                   << " is wrong: " << response.valueCap);
                continue;
            }
            const QString value = expression.cap(response.valueCap);
            // The value is tried before the SMS group, so a reply that holds both is taken as a
            // value.
            if (accept(value)) {
                match.kind = ReplyMatch::KIND_Value;
                match.value = value;
                match.captures = expression.capturedTexts();
                match.response = response;
                return match;
            }
            if (!IsValidCap(expression, response.smsReplyCap)) {
                TOVIK_LOG_WARN("BalanceManager: " << what << "SmsReplyCap for operator " << networkId
                                                  << " is wrong: " << response.smsReplyCap);
                continue;
            }
            if (!expression.cap(response.smsReplyCap).isEmpty()) {
                match.kind = ReplyMatch::KIND_Sms;
                match.response = response;
                return match;
            }
        }
    }
    return match;
}

// Takes the text of a USSD answer or of a labelled SMS. The in-progress flag is cleared first,
// because an unusable text leads back to RefreshBalance, which would otherwise only join the
// finished request.
void BalanceManager::ProcessBalanceReply(const QString& text)
{
    {
        Lock lock(lock_);
        balanceInProgress_ = false;
        balanceDeadline_ = 0;
    }
    const QStringList lines = SplitLines(text);
    TOVIK_LOG_INFO("BalanceManager: Balance reply received: " << lines.join(QStringLiteral("; ")));
    const unsigned int networkId = GetNetworkId(GetMainDevice());
    const ReplyMatch match = MatchReply(lines, GetCommandConfig(networkId).balanceResponses, networkId, "balance",
        [](const QString& value) { return !value.isEmpty(); });
    if (match.kind == ReplyMatch::KIND_Sms) {
        // The request is over but its answer is still to come. No deadline covers this wait; it
        // ends in MessageManager_MessageAdding or with a reset.
        Lock lock(lock_);
        balanceAwaitingSms_ = true;
        balanceSmsSender_ = match.response.smsSender;
        return;
    }
    if (match.kind == ReplyMatch::KIND_None) {
        ProcessUnusableBalanceReply();
        return;
    }
    QString value = match.value;
    // "12,5" becomes "12.5", a non-empty minus group makes it "-12.5", and two decimals give
    // "-12.50", which a result pattern of "%1 EUR" turns into "-12.50 EUR". Without a valid minus
    // group the sign is left off, and text that is not a number is shown as 0.00.
    value.replace(QLatin1Char(','), QLatin1Char('.'));
    const int minusCap = match.response.minusCap;
    if (minusCap < 0 || minusCap >= match.captures.size())
        TOVIK_LOG_WARN("BalanceManager: balanceMinusCap for operator " << networkId << " is wrong: " << minusCap);
    else if (!match.captures.at(minusCap).isEmpty())
        value.prepend(QLatin1Char('-'));
    bool numeric = false;
    double amount = value.toDouble(&numeric);
    if (!numeric)
        amount = 0;
    const QString amountText = QString::number(amount, 'f', 2);
    // Text and time are stored and pushed under one lock, so a reset on another thread cannot slip
    // in between and be overwritten for the clients.
    Lock lock(lock_);
    balance_ = match.response.resultPattern.arg(amountText);
    balanceUpdateTime_ = DateTime::Now();
    PushBalance(balance_, balanceUpdateTime_);
}

// Uses up one attempt and asks again, or reports the failure when none is left. The count then
// stands at -1, so the next request starts a full series.
void BalanceManager::ProcessUnusableBalanceReply()
{
    int attempts;
    bool report;
    {
        Lock lock(lock_);
        attempts = balanceAttemptsLeft_;
        balanceAttemptsLeft_ = attempts - 1;
        // Handed on unchanged, so a repeat of an automatic request does not turn into one that
        // reports its failure.
        report = reportBalanceFailure_;
    }
    if (attempts < 1)
        NotifyBalanceFailure();
    else
        RefreshBalance(report);
}

// Works like the balance reply, but the result is also kept in the settings, and a finished
// request gives the device its old mode back.
void BalanceManager::ProcessMsisdnReply(const QString& text, const QString& deviceId)
{
    {
        Lock lock(lock_);
        msisdnInProgress_ = false;
        msisdnDeadline_ = 0;
    }
    const QStringList lines = SplitLines(text);
    TOVIK_LOG_INFO("BalanceManager: Msisdn reply received: " << lines.join(QStringLiteral("; ")));
    Device* device = GetMainDevice();
    const DeviceInfo info = device ? device->GetDeviceInfo() : DeviceInfo();
    const unsigned int networkId = GetNetworkId(info);
    const QString imsi = info.GetImsi();
    // The number is stored under the main device's IMSI, so a value from another device, or one
    // received while the IMSI is unknown, must not be accepted.
    const bool fromMainDevice = device && deviceId == info.GetDeviceId() && !imsi.isEmpty();
    const ReplyMatch match = MatchReply(lines, GetCommandConfig(networkId).msisdnResponses, networkId, "msisdn",
        [fromMainDevice](const QString& value) { return fromMainDevice && !value.isEmpty(); });
    if (match.kind == ReplyMatch::KIND_Sms) {
        // The mode switch is not undone yet, since the answer is still on its way; that happens
        // when the SMS has been read or through a reset.
        Lock lock(lock_);
        msisdnAwaitingSms_ = true;
        msisdnSmsSender_ = match.response.smsSender;
        return;
    }
    if (match.kind == ReplyMatch::KIND_None) {
        ProcessUnusableMsisdnReply();
        return;
    }
    const QString phone = match.response.resultPattern.arg(match.value);
    // Stored with its time before the push, so that until the interval has passed RefreshMsisdn
    // answers from the settings.
    ServiceSettings::SetPhoneNumber(imsi, phone);
    ServiceSettings::SetPhoneNumberLastUpdateTime(imsi, DateTime::Now());
    PushPhoneNumber(phone);
    FinishConnectionModeChange();
}

// Counts attempts as the balance does, and is also reached when no reply came in time. Giving up
// has to end the mode switch as well, or the device would stay on 2G-only.
void BalanceManager::ProcessUnusableMsisdnReply()
{
    int attempts;
    {
        Lock lock(lock_);
        attempts = msisdnAttemptsLeft_;
        msisdnAttemptsLeft_ = attempts - 1;
    }
    if (attempts < 1)
        FinishConnectionModeChange();
    else
        RefreshMsisdn();
}

// Labels an awaited SMS before it enters the message list, so that the later added and updated
// events know it as an answer. Partial messages are labelled too, as their text is read only once
// they are complete.
void BalanceManager::MessageManager_MessageAdding(MessagePointer message)
{
    const MESSAGE_KIND kind = message->GetKind();
    if (kind != MESSAGE_KIND_IncomingSimpleSms && kind != MESSAGE_KIND_IncomingPartialSms
        && kind != MESSAGE_KIND_IncomingIncompleteSms)
        return;
    bool awaiting[2];
    QRegExp senders[2];
    {
        // Both waits are copied under the lock and the matching is done on the copies without it.
        Lock lock(lock_);
        awaiting[0] = balanceAwaitingSms_;
        awaiting[1] = msisdnAwaitingSms_;
        senders[0] = balanceSmsSender_;
        senders[1] = msisdnSmsSender_;
    }
    const QString address = message->GetAddress().trimmed();
    for (int i = 0; i < 2; ++i) {
        if (!awaiting[i])
            continue;
        // Searches anywhere in the address, so a pattern without anchors also fits longer ones:
        // "100" matches "+1005". When both waits fit, the balance comes first and the phone number
        // goes on waiting.
        const bool matches = !senders[i].isEmpty() && senders[i].indexIn(address, 0) >= 0;
        if (matches)
            message->SetLabel(i == 0 ? BalanceLabel : MsisdnLabel);
        // With an empty sender pattern no SMS could ever be recognised, so the first one to arrive
        // ends the wait and stays an ordinary message.
        if (matches || senders[i].isEmpty()) {
            Lock lock(lock_);
            (i == 0 ? balanceAwaitingSms_ : msisdnAwaitingSms_) = false;
        }
        // One message answers one request.
        if (matches)
            return;
    }
}

// Leaves messages without one of the two labels alone, so the user's own SMS stay in the list. The
// shared pointer keeps the content readable after the removal.
void BalanceManager::ProcessSmsReply(const MessagePointer& message)
{
    const QString label = message->GetLabel();
    if (label != BalanceLabel && label != MsisdnLabel)
        return;
    // The answer leaves the message list before the clients are told of it.
    if (const std::shared_ptr<MessageManager> messages = messages_.lock())
        messages->RemoveMessage(message->GetMessageId());
    if (label == BalanceLabel)
        ProcessBalanceReply(message->GetContent());
    else
        ProcessMsisdnReply(message->GetContent(), message->GetDeviceId());
}

void BalanceManager::MessageManager_MessageAdded(MessagePointer message)
{
    // A message still in parts is left until MessageManager_MessageUpdated sees it as a simple
    // SMS.
    if (message->GetKind() == MESSAGE_KIND_IncomingSimpleSms)
        ProcessSmsReply(message);
}

// Receives the USSD exchanges, and the long SMS whose last part has come in.
void BalanceManager::MessageManager_MessageUpdated(MessagePointer message)
{
    if (message->GetKind() == MESSAGE_KIND_IncomingSimpleSms) {
        ProcessSmsReply(message);
        return;
    }
    if (message->GetKind() != MESSAGE_KIND_ChatUssd)
        return;
    const QString label = message->GetLabel();
    const QStringList lines = SplitLines(message->GetContent());
    const bool balance = label == BalanceLabel;
    // Only the second line with text is read as the answer. A phone number exchange without one is
    // left to go on until a later update or the deadline, while a balance exchange is passed on
    // with an empty text and counts as unusable.
    if (!balance && !(label == MsisdnLabel && lines.size() >= 2))
        return;
    // The exchange leaves the message list before the clients are told of its answer.
    if (const std::shared_ptr<MessageManager> messages = messages_.lock())
        messages->RemoveMessage(message->GetMessageId());
    CancelUssdChat(message);
    if (balance)
        ProcessBalanceReply(lines.size() >= 2 ? lines.at(1) : QString());
    else
        ProcessMsisdnReply(lines.at(1), message->GetDeviceId());
}

// Ends a USSD session in which the network still waits for input, as after a menu. A session that
// needs no reply is already over and gets no cancel message.
void BalanceManager::CancelUssdChat(const MessagePointer& chat)
{
    const QSharedPointer<Messages::ChatUssdMessage> ussd = chat.dynamicCast<Messages::ChatUssdMessage>();
    if (!ussd || !ussd->IsReplyRequired())
        return;
    QSharedPointer<Messages::CancelUssdMessage> cancel(new Messages::CancelUssdMessage());
    cancel->SetMessageId(QUuid::createUuid().toString(QUuid::WithoutBraces));
    cancel->SetChatId(chat->GetMessageId());
    if (Device* device = GetMainDevice())
        device->SendMessageW(cancel);
}

// --- time-outs ---

void BalanceManager::CheckReplyTimeouts()
{
    // Runs on the invoker's timer. What has expired is decided and cleared under the lock and
    // acted on after it, since the steps below call the device and push to clients.
    const uint64_t now = Platform::Clock::TickCount64();
    bool balanceTimedOut = false;
    bool msisdnTimedOut = false;
    bool switchTimedOut = false;
    {
        Lock lock(lock_);
        if (balanceInProgress_ && balanceDeadline_ != 0 && now >= balanceDeadline_) {
            balanceInProgress_ = false;
            balanceDeadline_ = 0;
            balanceTimedOut = true;
        }
        // Clearing the flag here is what lets the repeat through, because RefreshMsisdn turns a
        // call away while a request is in progress.
        if (msisdnInProgress_ && msisdnDeadline_ != 0 && now >= msisdnDeadline_) {
            msisdnInProgress_ = false;
            msisdnDeadline_ = 0;
            msisdnTimedOut = true;
        }
        if (modeChangePending_ && modeChangeDeadline_ != 0 && now >= modeChangeDeadline_) {
            modeChangePending_ = false;
            modeChangeDeadline_ = 0;
            switchTimedOut = true;
        }
    }
    if (balanceTimedOut) {
        // A network that did not answer in a minute will not answer a repeat either; repeats are
        // for garbled answers only.
        TOVIK_LOG_WARN("BalanceManager: No balance reply in time");
        {
            Lock lock(lock_);
            // The series is dropped, so that the next request starts with the full number of
            // repeats.
            balanceAttemptsLeft_ = -1;
        }
        NotifyBalanceFailure();
    }
    if (msisdnTimedOut) {
        TOVIK_LOG_WARN("BalanceManager: No MSISDN reply in time");
        // Unlike the balance, a missing phone number reply uses up an attempt and is asked for
        // again.
        ProcessUnusableMsisdnReply();
    }
    if (switchTimedOut) {
        TOVIK_LOG_WARN("BalanceManager: The device did not change to 2G or 3G in time");
        // The phone number is not asked for in this case; the device only gets its old mode back.
        FinishConnectionModeChange();
    }
}

// --- following the main device ---

void BalanceManager::DeviceManager_CurrentDeviceChanged(DEVICE_KIND kind)
{
    // A kind without a device gives null here and is handled below as an absent device.
    const std::shared_ptr<DeviceManager> devices = devices_.lock();
    Device* device = devices ? devices->GetDevice(kind) : nullptr;
    TOVIK_LOG_INFO("BalanceManager::DeviceManager_CurrentDeviceChanged(device = " << DeviceName(device) << ")");
    {
        Lock lock(lock_);
        // Repeated events for the same kind stop here, or they would wipe a balance that is still
        // good.
        if (kind == currentDeviceKind_)
            return;
        currentDeviceKind_ = kind;
        // Makes the new device start as Absent, so that the state passed on below counts as its
        // appearance if it is present. The reset has to come before that call, as it would
        // otherwise clear the requests started there.
        lastDeviceState_ = DEVICE_STATE_Absent;
        if (device && device->Is3gppFeaturesSupported())
            refreshAfterScan_ = true;
        ResetBalanceAndPhoneNumber();
        DeviceManager_DeviceStateChanged(kind, device ? device->GetDeviceState() : DEVICE_STATE_Absent);
    }
    RunPendingRestore();
}

// Follows the main device only. From Absent to Ready it appears, and the phone number is due; from
// Ready to Connected nothing is due; from Connected back to Ready the balance is due. Due requests
// go out only if the network's command is marked automatic.
void BalanceManager::DeviceManager_DeviceStateChanged(DEVICE_KIND kind, DEVICE_STATE state)
{
    TOVIK_LOG_INFO("BalanceManager::DeviceManager_DeviceStateChanged(device = "
        << SenderName(devices_, kind) << ", state = " << DeviceStateHelper::DEVICE_STATE_ToString(state) << ")");
    Device* device = GetMainDevice();
    if (!device || device->GetKind() != kind)
        return;
    bool balanceDue = false;
    bool msisdnDue = false;
    bool appeared = false;
    {
        Lock lock(lock_);
        if (lastDeviceState_ == DEVICE_STATE_Connected && state != DEVICE_STATE_Connected)
            balanceDue = true;
        // A device that appears may hold another SIM, so flags, deadlines and counters left from
        // before are dropped, and one mode switch is allowed again.
        if (lastDeviceState_ == DEVICE_STATE_Absent && state != DEVICE_STATE_Absent) {
            appeared = true;
            msisdnInProgress_ = false;
            balanceInProgress_ = false;
            balanceDeadline_ = 0;
            msisdnDeadline_ = 0;
            balanceAttemptsLeft_ = -1;
            msisdnAttemptsLeft_ = -1;
            modeChangeAllowed_ = true;
            if (device->Is3gppFeaturesSupported()) {
                refreshAfterScan_ = true;
                msisdnDue = true;
            }
        }
        // Kept for the next event; a repeated state then matches neither of the transitions above.
        lastDeviceState_ = state;
        if (state == DEVICE_STATE_Absent)
            ResetBalanceAndPhoneNumber();
    }
    RunPendingRestore();
    // Has to come before RefreshMsisdn below: a restored preference withdraws the permission for a
    // switch, which would otherwise put the device on 2G again at once.
    if (appeared)
        RestoreSavedModePreference(device);
    const CommandConfig config = GetCommandConfig(GetNetworkId(device));
    if (balanceDue && config.balanceAuto)
        RefreshBalance(false);
    if (msisdnDue && config.msisdnAuto)
        RefreshMsisdn();
}

void BalanceManager::DeviceManager_ScanningSucceeded(DEVICE_KIND kind, QString, QString, int, int, double, int, int)
{
    TOVIK_LOG_INFO("BalanceManager::DeviceManager_ScanningSucceeded(device = " << SenderName(devices_, kind) << ")");
    Device* device = GetMainDevice();
    if (!device || device->GetKind() != kind)
        return;
    bool refresh;
    {
        // Read and cleared together, so only the first scan after an appearance asks for the
        // balance and number; later scans just try the restore.
        Lock lock(lock_);
        refresh = refreshAfterScan_;
        refreshAfterScan_ = false;
    }
    // The identity may not have been known when the device appeared.
    RestoreSavedModePreference(device);
    if (!refresh)
        return;
    const CommandConfig config = GetCommandConfig(GetNetworkId(device));
    if (config.balanceAuto)
        RefreshBalance(false);
    if (config.msisdnAuto)
        RefreshMsisdn();
}

// Forgets what belonged to the previous device or SIM and blanks it at the clients.
// refreshAfterScan_ is left alone on purpose, because DeviceManager_CurrentDeviceChanged sets it
// just before calling this.
void BalanceManager::ResetBalanceAndPhoneNumber()
{
    Lock lock(lock_);
    balanceInProgress_ = false;
    balanceAwaitingSms_ = false;
    msisdnInProgress_ = false;
    msisdnAwaitingSms_ = false;
    modeChangeAllowed_ = false;
    modeChangePending_ = false;
    // A switch made for a request is undone once the lock is released, or kept for the device's return.
    if (savedModePreference_ != DEVICE_CONNECTION_MODE_PREFERENCE_Unknown) {
        // Written only when there is a switch to undo, so a second reset does not wipe a restore
        // that is still waiting.
        pendingRestoreKind_ = savedModeDeviceKind_;
        pendingRestorePreference_ = savedModePreference_;
        pendingRestoreImei_ = savedModeImei_;
    }
    savedModePreference_ = DEVICE_CONNECTION_MODE_PREFERENCE_Unknown;
    savedModeImei_.clear();
    balanceAttemptsLeft_ = -1;
    msisdnAttemptsLeft_ = -1;
    balanceDeadline_ = 0;
    msisdnDeadline_ = 0;
    modeChangeDeadline_ = 0;
    balance_.clear();
    balanceUpdateTime_ = DateTime::MinValue;
    // An empty text with the minimum time tells the clients that no balance is known.
    PushBalance(QString(), DateTime::MinValue);
    PushPhoneNumber(QString());
}

// --- reads and pushes ---

QString BalanceManager::GetBalance()
{
    // Empty until a reply has been read, and again after a reset.
    Lock lock(lock_);
    return balance_;
}

DateTime BalanceManager::GetBalanceUpdateTime()
{
    // MinValue as long as there is no balance.
    Lock lock(lock_);
    return balanceUpdateTime_;
}

void BalanceManager::PushBalance(const QString& balance, const DateTime& balanceTime)
{
    VozidProxy::InvokeAsyncAll(&VozidProxy::InvokeAsync_SetBalance, balance, balanceTime);
}

void BalanceManager::PushPhoneNumber(const QString& phoneNumber)
{
    // The number is the console user's, as in the state push.
    VozidProxy::InvokeAsyncAll(&VozidProxy::InvokeAsync_SetPhoneNumber, phoneNumber);
}

void BalanceManager::PushBalanceRequestFailed()
{
    // Goes to all clients, not only to the one whose user asked.
    VozidProxy::InvokeAsyncAll(&VozidProxy::InvokeAsync_ProcessBalanceRequestFailed);
}

}
}
