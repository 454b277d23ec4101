#pragma once

#include "Network/NetworkProfile.h"
#include "System/CriticalSection.h"
#include "System/Event.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

namespace Tovik {
namespace Network {

// The service's access-point profiles: operator defaults by network id from the content folder's
// signed "profiles.xml", and the user's custom profiles with the active profile id in an encrypted
// store of the data folder. An empty active id means the operator default of the current network.
// Events are raised on the caller's thread after the lock is released and carry no data.
class NetworkProfileManager
{
public:
    NetworkProfileManager();
    ~NetworkProfileManager();

    System::Event<void()> ProfileListUpdated;
    System::Event<void()> ActiveProfileUpdated;

    void Load(const QString& defaultsPath, const QString& storePath);
    // The files the manager writes for the store at storePath: the store, its copies and its key.
    static QStringList StoreFiles(const QString& storePath);
    // False when the store could not be saved: the changes since the last save are then taken
    // back, so that what clients are shown is what the disk holds. takenBack (may be null) says
    // whether there were any: a change someone asked for is then lost, and they must be told.
    bool Save(const QString& storePath, bool* takenBack = nullptr);
    // Saves and lists in one step: while another thread changes the profiles, the list returned
    // is still the one on disk (after a failed save, the one saved before).
    QList<NetworkProfile> SaveAndGetAllProfiles(
        const QString& storePath, bool* saved = nullptr, bool* takenBack = nullptr);

    NetworkProfile GetProfile(const QString& id) const;
    // The custom profiles by name, then the operator default of the current network.
    QList<NetworkProfile> GetAllProfiles() const;
    QString GetActiveProfileId() const;

    void ActivateNetworkProfile(const QString& id);
    void AddChangeNetworkProfile(const NetworkProfile& profile);
    void RemoveNetworkProfile(const QString& id);
    void ProcessNetworkIdChanged(unsigned int networkId);

private:
    NetworkProfileManager(const NetworkProfileManager&) = delete;
    NetworkProfileManager& operator=(const NetworkProfileManager&) = delete;

    QList<NetworkProfile> GetSortedProfileList() const;
    static bool ProfileLessThan(const NetworkProfile& a, const NetworkProfile& b);
    void TryRaiseProfileListUpdated();
    void TryRaiseActiveProfileUpdated();

    void LoadOperatorDefaults(const QString& defaultsPath);
    // False when the store could not be opened (it may not exist). A store that does not read is
    // copied aside and its last good copy read instead.
    bool LoadUserStore(const QString& storePath);
    void ConvertLegacyStore(const QString& storePath);
    // Whether a whole store is on disk and reads back; a failure keeps the file that was there.
    bool SaveStore(const QString& storePath);
    void RememberSavedLocked();
    // Whether there was anything to take back.
    bool TakeBackUnsavedLocked(const QString& storePath);

    mutable System::CriticalSection lock_;
    QMap<unsigned int, NetworkProfile> operatorDefaults_;
    QMap<QString, NetworkProfile> customProfiles_;
    QString activeProfileId_;
    // The profiles as last loaded or saved.
    QMap<QString, NetworkProfile> savedProfiles_;
    QString savedActiveProfileId_;
    unsigned int currentNetworkId_;
    // A store that could not be read was not kept aside either: saving would destroy it.
    bool keepStore_ = false;
};

}
}
