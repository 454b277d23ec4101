#pragma once

#include "Update/UpdateResult.h"

#include "System/DateTime.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace Tovik {
namespace Update {

// How the update manager reaches the clients: one-way calls, queued and never waited for. A client
// is named by the number of its connection: a call for it goes to that connection, and to nobody
// once it closed; AllClients addresses every connected client in list order. The active session's
// client is the connection of the console's client.
class UpdateClientLink
{
public:
    static constexpr unsigned int AllClients = 0xFFFFFFFEu;

    virtual ~UpdateClientLink();

    virtual unsigned int GetActiveSessionId() = 0;
    virtual void ProcessUpdateResult(unsigned int session, UPDATE_RESULT result) = 0;
    virtual void SetDownloadUpdateProgress(unsigned int session, int percent) = 0;
    virtual void SetFirmwareUpdateProgress(unsigned int session, int percent) = 0;
    virtual void SetLastCheckUpdateAvailable(unsigned int session, bool isUpdateAvailable, UPDATE_TYPE type,
        const System::DateTime& time, const QString& oldVersion, const QString& newVersion, int deviceModel) = 0;
    virtual void InstallUpdate(unsigned int session, const QString& currentDirectory, const QString& updateCommand,
        bool tryInstallFromService) = 0;
    virtual void StartExternalFirmwareUpdate(
        unsigned int session, const QString& executable, const QString& arguments) = 0;
    virtual void NotifyContentUpdated(const QString& contentFolder, const QStringList& contentIds) = 0;
};

}
}
