#include "ServiceUnitEvents.h"

#include "GuiUnits/Executable.h"
#include "Network/DeviceKind.h"
#include "System/Logger.h"
#include "TreeProperties.h"

#include <QDateTime>
#include <QVariantList>
#include <QVariantMap>

namespace Tovik {
namespace Communication {

using GuiUnits::Executable;
using GuiUnits::GuiPropertiesUnit;

namespace {

const char kMessages[] = "NetworkMessages";

void Write(const char* path, const char* name, const QVariant& value)
{
    if (GuiPropertiesUnit* unit = PropertiesAt(path))
        unit->SetPropertyVariant(QLatin1String(name), value);
}

void WriteApp(const char* name, const QVariant& value) { Write("App.Properties", name, value); }

void WriteUpdate(const char* name, const QVariant& value) { Write("App.Update.Properties", name, value); }

void Raise(const char* event) { Executable::ExecuteChildren(QLatin1String(event)); }

void Raise(const char* event, const QVariant& argument)
{
    Executable::ExecuteChildrenVariant(QLatin1String(event), {argument});
}

QVariant MessageToVariant(const QSharedPointer<Network::Message>& message)
{
    return message ? QVariant(message->ToVariantMap()) : QVariant();
}

// The client's copy as stored; an absent property is an empty list.
QVariantList StoredMessages()
{
    GuiPropertiesUnit* unit = PropertiesAt("App.Properties");
    return unit != nullptr ? unit->GetPropertyVariant(QLatin1String(kMessages)).toList() : QVariantList();
}

// The first stored message with this id; an empty entry and an empty id never match.
int IndexOfMessage(const QVariantList& messages, const QString& messageId)
{
    if (messageId.isEmpty())
        return -1;
    for (int i = 0; i < messages.size(); ++i) {
        const QVariant id = messages[i].toMap().value(QStringLiteral("messageId"));
        if (id.isValid() && id.toString() == messageId)
            return i;
    }
    return -1;
}

// The logged form of a callback without arguments.
#define LOG_CALLBACK(name) TOVIK_LOG_INFO("ServiceProxy::" name "()")

}

ServiceUnitEvents::ServiceUnitEvents(ContentUpdated contentUpdated, SupportedDevicePaths supportedDevicePaths)
    : contentUpdated_(std::move(contentUpdated))
    , supportedDevicePaths_(std::move(supportedDevicePaths))
{
}

QVariantMap ServiceUnitEvents::NetworksToVariant(const QMap<quint32, QString>& networks)
{
    QVariantMap converted;
    for (auto it = networks.constBegin(); it != networks.constEnd(); ++it)
        converted.insert(QString::number(it.key()), QVariant(it.value()));
    return converted;
}

// Results of the client's device operations: one event each, no arguments.
#define RESULT_EVENT(callback, event)                                                                                  \
    void ServiceUnitEvents::callback()                                                                                 \
    {                                                                                                                  \
        LOG_CALLBACK(#callback);                                                                                       \
        Raise("App.Events." event);                                                                                    \
    }
RESULT_EVENT(ProcessEnterDevicePasswordSucceeded, "EnterDevicePasswordSucceeded")
RESULT_EVENT(ProcessEnterDevicePasswordFailed, "EnterDevicePasswordFailed")
RESULT_EVENT(ProcessResetDevicePasswordSucceeded, "ResetDevicePasswordSucceeded")
RESULT_EVENT(ProcessResetDevicePasswordFailed, "ResetDevicePasswordFailed")
RESULT_EVENT(ProcessChangeDevicePasswordSucceeded, "ChangeDevicePasswordSucceeded")
RESULT_EVENT(ProcessChangeDevicePasswordFailed, "ChangeDevicePasswordFailed")
RESULT_EVENT(ProcessEnableDevicePasswordSucceeded, "EnableDevicePasswordSucceeded")
RESULT_EVENT(ProcessEnableDevicePasswordFailed, "EnableDevicePasswordFailed")
RESULT_EVENT(ProcessDisableDevicePasswordSucceeded, "DisableDevicePasswordSucceeded")
RESULT_EVENT(ProcessDisableDevicePasswordFailed, "DisableDevicePasswordFailed")
RESULT_EVENT(ProcessEnterDeviceCardUnlockCodeSucceeded, "EnterDeviceCardUnlockCodeSucceeded")
RESULT_EVENT(ProcessEnterDeviceCardUnlockCodeFailed, "EnterDeviceCardUnlockCodeFailed")
// Named after the operation the client sent, not after the callback.
RESULT_EVENT(ProcessConnectionModePreferenceChangeSucceeded, "SetConnectionModePreferenceSucceeded")
RESULT_EVENT(ProcessConnectionModePreferenceChangeFailed, "SetConnectionModePreferenceFailed")
RESULT_EVENT(ProcessBalanceRequestFailed, "BalanceRequestFailed")
RESULT_EVENT(ProcessAutomatic2g3gDisconnection, "Automatic2g3gDisconnectionRaised")
// A profile change the service could not save and took back.
RESULT_EVENT(ProcessNetworkProfileSaveFailed, "NetworkProfileSaveFailed")
#undef RESULT_EVENT

// The service refused the operation of that name: this client's user may not change the device.
void ServiceUnitEvents::ProcessOperationRefused(QString operation)
{
    TOVIK_LOG_INFO("ServiceProxy::ProcessOperationRefused(operation = " << operation << ")");
    Raise("App.Events.OperationRefused", operation);
}

void ServiceUnitEvents::ProcessNetworkSelectionCompleted(bool isSucceeded)
{
    TOVIK_LOG_INFO("ServiceProxy::ProcessNetworkSelectionCompleted(isSucceeded = " << isSucceeded << ")");
    Raise(isSucceeded ? "App.Events.NetworkSelectionSucceeded" : "App.Events.NetworkSelectionFailed");
}

void ServiceUnitEvents::ProcessNetworkListRetrievalCompleted(bool isSucceeded, QMap<quint32, QString> networks)
{
    TOVIK_LOG_INFO("ServiceProxy::ProcessNetworkListRetrievalCompleted(isSucceeded = "
        << isSucceeded << ", networks = " << QStringList(networks.values()).join(QLatin1Char(';')) << ")");
    if (isSucceeded)
        Raise("App.Events.NetworkListRetrievalSucceeded", NetworksToVariant(networks));
    else
        Raise("App.Events.NetworkListRetrievalFailed");
}

// Update and content.

void ServiceUnitEvents::SetDownloadUpdateProgress(int percent) { WriteUpdate("DownloadUpdateProgress", percent); }

void ServiceUnitEvents::SetFirmwareUpdateProgress(int percent) { WriteUpdate("FirmwareUpdateProgress", percent); }

void ServiceUnitEvents::ProcessUpdateResult(Update::UPDATE_RESULT result)
{
    TOVIK_LOG_INFO("ServiceProxy::ProcessUpdateResult(result = " << Update::UPDATE_RESULT_ToString(result) << ")");
    Raise("App.Update.Events.UpdateResultChanged", static_cast<int>(result));
}

void ServiceUnitEvents::SetLastCheckUpdateAvailable(bool isUpdateAvailable, Update::UPDATE_TYPE type,
    System::DateTime time, QString oldVersion, QString newVersion, Network::DEVICE_MODEL deviceModel)
{
    TOVIK_LOG_INFO("ServiceProxy::SetLastCheckUpdateAvailable(isUpdateAvailable = "
        << isUpdateAvailable << ", type = " << Update::UPDATE_TYPE_ToString(type) << ", time = " << time.FormatIso(true)
        << ", oldVersion = " << oldVersion << ", newVersion = " << newVersion
        << ", deviceModel = " << Network::DeviceModelHelper::DEVICE_MODEL_ToString(deviceModel) << ")");
    // The flag last: its handlers find the rest of the check already written.
    WriteUpdate("UpdateType", static_cast<int>(type));
    WriteUpdate("UpdateCheckTime", QDateTime(time));
    WriteUpdate("UpdateOldVersion", oldVersion);
    WriteUpdate("UpdateNewVersion", newVersion);
    WriteUpdate("UpdateDeviceModel", Network::DeviceModelHelper::GetDeviceModelId(deviceModel));
    WriteUpdate("LastCheckUpdateAvailable", isUpdateAvailable);
}

void ServiceUnitEvents::InstallUpdate(QString currentDirectory, QString updateCommand, bool tryInstallFromService)
{
    TOVIK_LOG_INFO("ServiceProxy::InstallUpdate(currentDirectory = "
        << currentDirectory << ", updateCommand = " << updateCommand
        << ", tryInstallFromService = " << tryInstallFromService << ")");
    Executable::TryExecuteVariant(QStringLiteral("App.Update.Actions.InstallUpdate"),
        {QVariant(currentDirectory), QVariant(updateCommand), QVariant(tryInstallFromService)});
}

void ServiceUnitEvents::StartExternalFirmwareUpdate(QString executable, QString arguments)
{
    TOVIK_LOG_INFO("ServiceProxy::StartExternalFirmwareUpdate(executable = " << executable
                                                                             << " , arguments = " << arguments << ")");
    Executable::TryExecuteVariant(
        QStringLiteral("App.Update.Actions.StartExternalFirmwareUpdate"), {QVariant(executable), QVariant(arguments)});
}

void ServiceUnitEvents::NotifyContentUpdated(QString contentPath, QStringList installedContentIds)
{
    TOVIK_LOG_INFO("ServiceProxy::NotifyContentUpdated(contentPath = "
        << contentPath << ", installedContentIds = " << installedContentIds.join(QLatin1Char('+')) << ")");
    if (contentUpdated_)
        contentUpdated_(contentPath, installedContentIds);
}

void ServiceUnitEvents::SetSupportedDevicePaths(QStringList paths)
{
    if (supportedDevicePaths_)
        supportedDevicePaths_(paths);
}

// Messages and profiles.

void ServiceUnitEvents::UpdateNetworkMessages(QVector<QSharedPointer<Network::Message>> messages)
{
    QVariantList list;
    list.reserve(messages.size());
    for (const QSharedPointer<Network::Message>& message : messages)
        list.append(MessageToVariant(message));
    WriteApp(kMessages, list);
    Raise("App.Events.NetworkMessagesUpdated", list);
}

void ServiceUnitEvents::ProcessNetworkMessageAdded(QSharedPointer<Network::Message> message)
{
    // Appended as it comes, even with an id already held: the service's list has it twice too.
    const QVariant added = MessageToVariant(message);
    QVariantList list = StoredMessages();
    list.append(added);
    WriteApp(kMessages, list);
    Raise("App.Events.NetworkMessageAdded", added);
}

void ServiceUnitEvents::ProcessNetworkMessageUpdated(QSharedPointer<Network::Message> message)
{
    const QVariant updated = MessageToVariant(message);
    QVariantList list = StoredMessages();
    const int index = message ? IndexOfMessage(list, message->GetMessageId()) : -1;
    if (index >= 0) {
        list[index] = updated;
        WriteApp(kMessages, list);
    }
    Raise("App.Events.NetworkMessageUpdated", updated);
}

void ServiceUnitEvents::ProcessNetworkMessageRemoved(QString messageId)
{
    QVariantList list = StoredMessages();
    const int index = IndexOfMessage(list, messageId);
    if (index >= 0) {
        list.removeAt(index);
        WriteApp(kMessages, list);
    }
    Raise("App.Events.NetworkMessageRemoved", messageId);
}

void ServiceUnitEvents::NotifyNetworkProfileListUpdated(QList<Network::NetworkProfile> profiles)
{
    TOVIK_LOG_INFO("ServiceProxy::NotifyNetworkProfileListUpdated(number of items = " << profiles.size() << ")");
    QVariantList list;
    list.reserve(profiles.size());
    for (const Network::NetworkProfile& profile : profiles)
        list.append(QVariant(profile.ToVariantMap()));
    WriteApp("NetworkProfiles", list);
}

void ServiceUnitEvents::NotifyNetworkProfileActivated(QString networkProfileId)
{
    TOVIK_LOG_INFO("ServiceProxy::NotifyNetworkProfileActivated(networkProfileId = " << networkProfileId << ")");
    WriteApp("CurrentNetworkProfileId", networkProfileId);
}

void ServiceUnitEvents::ProcessPreferredWifiNetworkFound(
    QString networkName, QString passPhrase, QString profileName, QString adapterGuid)
{
    // The pass phrase goes to the tray, never to the log.
    TOVIK_LOG_INFO("ServiceProxy::ProcessPreferredWifiNetworkFound(networkName = "
        << networkName << ", profileName = " << profileName << ", adapterGuid = " << adapterGuid << ")");
    Executable::ExecuteChildrenVariant(QStringLiteral("App.Events.PreferredWifiNetworkFoundRaised"),
        {QVariant(networkName), QVariant(passPhrase), QVariant(profileName), QVariant(adapterGuid)});
}

}
}
