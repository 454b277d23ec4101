#pragma once

#include "Update/UpdateClientLink.h"

namespace Tovik {
namespace Update {

// The update manager's calls, sent over the client pipe.
class VozidUpdateClientLink : public UpdateClientLink
{
public:
    unsigned int GetActiveSessionId() override;
    void ProcessUpdateResult(unsigned int session, UPDATE_RESULT result) override;
    void SetDownloadUpdateProgress(unsigned int session, int percent) override;
    void SetFirmwareUpdateProgress(unsigned int session, int percent) override;
    void SetLastCheckUpdateAvailable(unsigned int session, bool isUpdateAvailable, UPDATE_TYPE type,
        const System::DateTime& time, const QString& oldVersion, const QString& newVersion, int deviceModel) override;
    void InstallUpdate(unsigned int session, const QString& currentDirectory, const QString& updateCommand,
        bool tryInstallFromService) override;
    void StartExternalFirmwareUpdate(
        unsigned int session, const QString& executable, const QString& arguments) override;
    void NotifyContentUpdated(const QString& contentFolder, const QStringList& contentIds) override;
};

}
}
