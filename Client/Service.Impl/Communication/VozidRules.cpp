/*
 * Holds two fixed tables, one for the calls that arrive over the client pipe and one for the calls
 * the service pushes out, and finds their rows by name. A row states a policy and enforces
 * nothing: whoever dispatches a call or sends a push has to look the row up and act on it. The
 * vectors own the rows, while the two lookups hand out pointers into them through hash indexes
 * built on first use. Since the tables are const, readers need no lock. The first lookup must come
 * after these tables are constructed, because an index built from an empty vector stays empty.
 */
#include "Communication/VozidRules.h"

#include <QHash>

namespace Tovik {
namespace Communication {

// Named, not anonymous: a unity build puts this file beside others with their own short names.
namespace VozidRulesData {

// Short names for the columns, so that a row reads across as name, caller, refusal and kept data.
constexpr VozidCallRule::CALLER Anyone = VozidCallRule::CALLER_Anyone;
constexpr VozidCallRule::CALLER Changer = VozidCallRule::CALLER_MayChangeMachine;
// The rows open to Anyone carry Silent as well: with no caller to turn away, their refusal column
// decides nothing.
constexpr VozidCallRule::REFUSAL Silent = VozidCallRule::REFUSAL_Silent;
constexpr VozidCallRule::REFUSAL Answered = VozidCallRule::REFUSAL_OperationRefused;
constexpr VozidCallRule::REFUSAL Denied = VozidCallRule::REFUSAL_AccessDenied;

// Wording shared by many rows of the keeps column. The column is prose for the reader; the lookups
// neither parse it nor enforce the bound it names.
const char* const Nothing = "nothing";
const char* const Setting = "one setting, the newest value";

// The fields are filled by position, so a row must follow the member order of VozidCallRule.
// Example: a caller who may not change the machine and sends StartConnecting matches a row with
// Changer and Answered, so the refusal goes back as ProcessOperationRefused with that name; for
// SetLedTurnedOn the row says Silent and nothing goes back. A new call needs its own row here, or
// FindCall returns null for it.
const std::vector<VozidCallRule> calls = {
    {"InitializeConnection", Anyone, Silent,
        "nothing: the connection's identity, as the kernel tells it, while it lasts"},
    {"ProcessVozidSessionActivated", Anyone, Silent, "nothing: only the console user's session becomes the active one"},
    {"ProcessVozidSessionDeactivated", Anyone, Silent,
        "nothing: only the caller's own session stops being the active one"},
    {"SetAutoConnect", Changer, Silent, Setting},
    {"SetLedTurnedOn", Changer, Silent, Setting},
    {"RestartService", Changer, Silent, Nothing},
    {"StopService", Changer, Silent, Nothing},
    {"DisableConflictingServices", Changer, Silent, Nothing},
    {"StartScanning", Changer, Silent, Nothing},
    // The client's Connect button waits for a change of the state.
    {"StartConnecting", Changer, Answered, Nothing},
    {"StartDisconnecting", Changer, Silent, Nothing},
    {"TurnOnDevice", Changer, Silent, Nothing},
    {"TurnOffDevice", Changer, Silent, Nothing},
    {"TurnOnWifi", Changer, Silent, Nothing},
    {"TurnOffWifi", Changer, Silent, Nothing},
    {"TurnOnFixed", Changer, Silent, Nothing},
    {"TurnOffFixed", Changer, Silent, Nothing},
    {"UpdateVozidStatistics", Anyone, Silent,
        "one usage record per user SID, its counters summed, texts only in the client's form"},
    {"CheckForUpdate", Changer, Denied, Nothing},
    {"SetSilentUpdate", Changer, Silent, Setting},
    {"SetPreferWifi", Changer, Silent, Setting},
    {"DownloadUpdate", Changer, Silent, "the update manager's one operation and its download folder"},
    {"InstallFirmwareUpdate", Changer, Silent, "the update manager's one operation"},
    {"CancelUpdateOperation", Changer, Silent, Nothing},
    {"ProcessUpdateInstallUserConfirmation", Changer, Silent, "the update manager's one operation"},
    {"ProcessUpdateInstallationFailed", Changer, Silent, "the update manager's one operation"},
    {"ProcessExternalFirmwareUpdateInstallationFailed", Changer, Silent, "the update manager's one operation"},
    {"TryInstallUpdate", Changer, Denied, Nothing},
    {"LaunchUpdaterFromService", Changer, Silent, "nothing: it starts only a setup offered to the same connection"},
    // No client sends it; each record goes into every usage report.
    {"NotifyUserDiscardsServiceMeter", Changer, Silent, "one dismissal per device and connected session"},
    // The code views wait for the operation's answer: a refusal is one too.
    {"EnterDevicePassword", Changer, Answered, Nothing},
    {"ResetDevicePassword", Changer, Answered, Nothing},
    {"ChangeDevicePassword", Changer, Answered, Nothing},
    {"EnableDevicePassword", Changer, Answered, Nothing},
    {"DisableDevicePassword", Changer, Answered, Nothing},
    {"EnterDeviceCardUnlockCode", Changer, Answered, Nothing},
    {"SetConnectionModePreference", Changer, Silent, Setting},
    // SMS and USSD go out this way; the forms keep the typed text until they hear of it.
    {"SendNetworkMessage", Changer, Answered, "the sent message in the message store, within its bound"},
    {"AddNetworkMessage", Changer, Silent, "one message in the message store, within its bound"},
    {"RemoveNetworkMessage", Changer, Silent, Nothing},
    {"UpdateNetworkMessageUnread", Changer, Silent, "a flag of a stored message"},
    {"UpdateNetworkMessage", Changer, Silent, "a stored message replaced, within the store's bound"},
    {"RefreshBalance", Changer, Silent, "the balance, the newest value"},
    {"AddChangeNetworkProfile", Changer, Silent, "one profile in the profile store, within its bound"},
    {"RemoveNetworkProfile", Changer, Silent, Nothing},
    {"ActivateNetworkProfile", Changer, Silent, Setting},
    {"NotifyPreferredWifiNetworkAccepted", Anyone, Silent, "nothing: the service does nothing with it"},
    {"SetFixedPreferredAdapterId", Changer, Silent, Setting},
    {"RetrieveNetworkList", Changer, Silent, Nothing},
    {"SelectNetwork", Changer, Silent, Nothing},
    {"SetAutoNetworkSelection", Changer, Silent, Nothing},
};

// The two audiences of the push table. A push that carries the owner's data or a setup to run
// belongs to Entitled; marking it Everyone would offer it to the connections of every account.
constexpr VozidPushRule::AUDIENCE Everyone = VozidPushRule::AUDIENCE_Everyone;
constexpr VozidPushRule::AUDIENCE Entitled = VozidPushRule::AUDIENCE_MayChangeMachine;

// The machine's connection, its state and its figures are everyone's: every account uses it. What
// the SIM and the modem say of their owner (identities, number, balance), what the owner keeps
// (messages, profiles) and setups to run are not.
const std::vector<VozidPushRule> pushes = {
    {"SetDeviceInfoMain", Entitled},
    {"SetDeviceInfoWifi", Entitled},
    {"SetDeviceInfoFixed", Entitled},
    {"SetDeviceName", Everyone},
    {"SetDeviceCapabilities", Everyone},
    {"SetSettings", Everyone},
    {"SetInstallationIds", Everyone},
    {"SetState", Everyone},
    {"SetNetworkStatisticsMain", Everyone},
    {"SetNetworkStatisticsWifi", Everyone},
    {"SetNetworkStatisticsFixed", Everyone},
    {"SetWifiState", Everyone},
    {"SetFixedState", Everyone},
    {"SetTimeToStartConnecting", Everyone},
    {"SetConnectedTime", Everyone},
    {"SetWifiConnectedTime", Everyone},
    {"SetFixedConnectedTime", Everyone},
    {"SetBatteryStatus", Everyone},
    {"ProcessUpdateResult", Everyone},
    {"InstallUpdate", Entitled},
    {"SetDownloadUpdateProgress", Everyone},
    {"SetFirmwareUpdateProgress", Everyone},
    {"SetLastCheckUpdateAvailable", Everyone},
    {"StartExternalFirmwareUpdate", Entitled},
    {"ProcessEnterDevicePasswordSucceeded", Everyone},
    {"ProcessEnterDevicePasswordFailed", Everyone},
    {"ProcessResetDevicePasswordSucceeded", Everyone},
    {"ProcessResetDevicePasswordFailed", Everyone},
    {"ProcessChangeDevicePasswordSucceeded", Everyone},
    {"ProcessChangeDevicePasswordFailed", Everyone},
    {"ProcessEnableDevicePasswordSucceeded", Everyone},
    {"ProcessEnableDevicePasswordFailed", Everyone},
    {"ProcessDisableDevicePasswordSucceeded", Everyone},
    {"ProcessDisableDevicePasswordFailed", Everyone},
    {"ProcessEnterDeviceCardUnlockCodeSucceeded", Everyone},
    {"ProcessEnterDeviceCardUnlockCodeFailed", Everyone},
    {"ProcessConnectionModePreferenceChangeSucceeded", Everyone},
    {"ProcessConnectionModePreferenceChangeFailed", Everyone},
    {"UpdateNetworkMessages", Entitled},
    {"ProcessNetworkMessageAdded", Entitled},
    {"ProcessNetworkMessageUpdated", Entitled},
    {"ProcessNetworkMessageRemoved", Entitled},
    {"SetBalance", Entitled},
    {"ProcessBalanceRequestFailed", Entitled},
    {"ProcessNetworkProfileSaveFailed", Entitled},
    // Sent only to the connection whose call was refused.
    {"ProcessOperationRefused", Everyone},
    {"SetPhoneNumber", Entitled},
    {"SetSupportedDevicePaths", Everyone},
    {"NotifyContentUpdated", Everyone},
    {"ProcessPreferredWifiNetworkFound", Entitled},
    {"ProcessAutomatic2g3gDisconnection", Everyone},
    {"NotifyNetworkProfileListUpdated", Entitled},
    {"NotifyNetworkProfileActivated", Entitled},
    {"ProcessNetworkSelectionCompleted", Everyone},
    {"ProcessNetworkListRetrievalCompleted", Everyone},
};

// Builds the name index for either table. The index stores addresses of the vector's elements, so
// the vector must outlive it and must not grow or be reordered afterwards; both tables are const
// and static, which meets this. Do not pass a temporary vector.
template <typename Rule> QHash<QString, const Rule*> IndexOf(const std::vector<Rule>& rules)
{
    // Keys are compared as QString, so a lookup has to match the row's name exactly, upper and
    // lower case included.
    QHash<QString, const Rule*> index;
    // The loop variable has to stay a reference: with a copy, the address stored below would be
    // that of a local that is gone after each pass. If two rows had the same name, the later one
    // would replace the earlier in the index, while the vector would still list both.
    for (const Rule& rule : rules)
        index.insert(QLatin1String(rule.name), &rule);
    return index;
}

}

// Returns the table itself and not a copy, so the order of the rows is kept and the reference
// stays valid until static data is destroyed.
const std::vector<VozidCallRule>& VozidRules::Calls() { return VozidRulesData::calls; }

const std::vector<VozidPushRule>& VozidRules::Pushes() { return VozidRulesData::pushes; }

// The pointer belongs to the table: callers must not delete it, and they have to test it for null
// before they read the rule.
const VozidCallRule* VozidRules::FindCall(const QString& name)
{
    // Built once, on the first call; the language makes concurrent first calls wait until the
    // index is complete.
    static const QHash<QString, const VozidCallRule*> index = VozidRulesData::IndexOf(VozidRulesData::calls);
    // For an unknown name value() returns a default-constructed pointer, which is null, and adds
    // no entry to the index.
    return index.value(name);
}

// Works as FindCall does, on the push table. The two tables have separate indexes, so the name of
// a call is not found here unless a push has the same name.
const VozidPushRule* VozidRules::FindPush(const QString& name)
{
    static const QHash<QString, const VozidPushRule*> index = VozidRulesData::IndexOf(VozidRulesData::pushes);
    return index.value(name);
}

}
}
