#include "Update/VozidUpdateClientLink.h"

#include "Communication/VozidProxy.h"
#include "MainService.h"
#include "Network/DeviceKind.h"

namespace Tovik {
namespace Update {

using Communication::VozidProxy;

namespace {

template <typename... A> void Send(unsigned int session, const char* name, const A&... args)
{
    if (session == UpdateClientLink::AllClients)
        VozidProxy::InvokeAsyncAll(QString::fromLatin1(name), args...);
    else
        VozidProxy::InvokeAsyncConnection(session, QString::fromLatin1(name), args...);
}

}

unsigned int VozidUpdateClientLink::GetActiveSessionId() { return VozidProxy::GetActiveConnectionId(); }

void VozidUpdateClientLink::ProcessUpdateResult(unsigned int session, UPDATE_RESULT result)
{
    Send(session, "ProcessUpdateResult", result);
}

void VozidUpdateClientLink::SetDownloadUpdateProgress(unsigned int session, int percent)
{
    Send(session, "SetDownloadUpdateProgress", percent);
}

void VozidUpdateClientLink::SetFirmwareUpdateProgress(unsigned int session, int percent)
{
    Send(session, "SetFirmwareUpdateProgress", percent);
}

void VozidUpdateClientLink::SetLastCheckUpdateAvailable(unsigned int session, bool isUpdateAvailable, UPDATE_TYPE type,
    const System::DateTime& time, const QString& oldVersion, const QString& newVersion, int deviceModel)
{
    Send(session, "SetLastCheckUpdateAvailable", isUpdateAvailable, type, time, oldVersion, newVersion,
        static_cast<Network::DEVICE_MODEL>(deviceModel));
}

void VozidUpdateClientLink::InstallUpdate(
    unsigned int session, const QString& currentDirectory, const QString& updateCommand, bool tryInstallFromService)
{
    // The typed sender records an offer the client may ask the service to start.
    if (session == UpdateClientLink::AllClients)
        VozidProxy::InvokeAsyncAll(
            &VozidProxy::InvokeAsync_InstallUpdate, currentDirectory, updateCommand, tryInstallFromService);
    else
        VozidProxy::InvokeAsyncConnection(
            session, &VozidProxy::InvokeAsync_InstallUpdate, currentDirectory, updateCommand, tryInstallFromService);
}

void VozidUpdateClientLink::StartExternalFirmwareUpdate(
    unsigned int session, const QString& executable, const QString& arguments)
{
    Send(session, "StartExternalFirmwareUpdate", executable, arguments);
}

void VozidUpdateClientLink::NotifyContentUpdated(const QString& contentFolder, const QStringList& contentIds)
{
    if (MainService* service = MainService::GetInstance())
        service->NotifyContentUpdated(contentFolder, contentIds);
}

}
}
