#include "Network/NetworkProfileManager.h"

#include "Network/Private/NetworkProfileStoreFormat.h"
#include "Network/Private/NetworkProfileStoreKey.h"
#include "Platform/Files.h"
#include "Security/SecureFile.h"
#include "Security/SecurityUtils.h"
#include "System/Assert.h"
#include "System/IO/File.h"
#include "System/Lock.h"
#include "System/Logger.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>

#include <algorithm>
#include <optional>

namespace Tovik {
namespace Network {

using Private::NetworkProfileStoreContent;
using Private::NetworkProfileStoreKey;
using Security::SecurityUtils;
using System::Lock;

namespace {

const QString kLegacyStoreName = QStringLiteral("Profiles.bin");

QString FolderOf(const QString& path) { return QFileInfo(path).absolutePath(); }

// Beside the store: the last store that was saved and read back whole, and the last store that
// could not be read, kept for its owner to recover.
QString BackupOf(const QString& storePath) { return storePath + QStringLiteral(".bak"); }
QString DamagedCopyOf(const QString& storePath) { return storePath + QStringLiteral(".bad"); }

bool WriteOwnerOnly(const QString& path, const QByteArray& bytes)
{
    if (!Platform::Files::WriteAtomicallyWithMode(path, bytes, 0600)) {
        TOVIK_LOG_WARN("NetworkProfileManager: Cannot write " << path << ": " << qt_error_string(errno));
        return false;
    }
    return true;
}

// The stores hold a few hundred profiles at most.
const qint64 kMaxStoreBytes = qint64(16) << 20;

// Only a plain file is read: a named pipe or a link to a device in its place would hold the load
// up or fill memory. A refusal is logged.
Platform::Files::ReadResult ReadStore(const QString& path, QByteArray* bytes)
{
    QString why;
    const auto read = Platform::Files::ReadRegular(path, kMaxStoreBytes, bytes, &why);
    if (read == Platform::Files::ReadResult::Refused)
        TOVIK_LOG_WARN("NetworkProfileManager: " << path << " not read (" << why << ")");
    return read;
}

QByteArray ReadWhole(const QString& path)
{
    QByteArray bytes;
    ReadStore(path, &bytes);
    return bytes;
}

// A refused decryption hands its input back: that is never taken for a store.
std::optional<NetworkProfileStoreContent> Decrypt(const QByteArray& cipherText, const QByteArray& key)
{
    if (key.isEmpty())
        return std::nullopt;
    const QByteArray plainText =
        SecurityUtils::DecryptAes128(cipherText, key, NetworkProfileStoreKey::GetInitializationVector());
    if (plainText == cipherText)
        return std::nullopt;
    return Private::ReadUserStore(plainText);
}

}

NetworkProfileManager::NetworkProfileManager()
    : currentNetworkId_(0)
{
    NetworkProfile builtIn{QString()};
    builtIn.SetApn(QStringLiteral("internet"));
    builtIn.SetNumber(QStringLiteral("*99#"));
    operatorDefaults_.insert(0, builtIn);
}

NetworkProfileManager::~NetworkProfileManager() = default;

// --- events ---

void NetworkProfileManager::TryRaiseProfileListUpdated()
{
    if (!ProfileListUpdated.IsEmpty())
        ProfileListUpdated.Raise();
}

void NetworkProfileManager::TryRaiseActiveProfileUpdated()
{
    if (!ActiveProfileUpdated.IsEmpty())
        ActiveProfileUpdated.Raise();
}

// --- queries ---

bool NetworkProfileManager::ProfileLessThan(const NetworkProfile& a, const NetworkProfile& b)
{
    return a.GetName().toLower() < b.GetName().toLower();
}

QList<NetworkProfile> NetworkProfileManager::GetSortedProfileList() const
{
    QList<NetworkProfile> profiles;
    {
        Lock lock(lock_);
        profiles = customProfiles_.values();
    }
    std::sort(profiles.begin(), profiles.end(), &NetworkProfileManager::ProfileLessThan);
    return profiles;
}

QList<NetworkProfile> NetworkProfileManager::GetAllProfiles() const
{
    QList<NetworkProfile> profiles = GetSortedProfileList();
    Lock lock(lock_);
    profiles.append(operatorDefaults_.value(currentNetworkId_));
    return profiles;
}

NetworkProfile NetworkProfileManager::GetProfile(const QString& id) const
{
    Lock lock(lock_);
    if (id.isEmpty())
        return operatorDefaults_.value(currentNetworkId_);
    const auto found = customProfiles_.constFind(id);
    return found != customProfiles_.constEnd() ? found.value() : NetworkProfile();
}

QString NetworkProfileManager::GetActiveProfileId() const
{
    Lock lock(lock_);
    return activeProfileId_;
}

// --- changes ---

void NetworkProfileManager::ActivateNetworkProfile(const QString& id)
{
    {
        Lock lock(lock_);
        if (!id.isEmpty() && !customProfiles_.contains(id))
            return;
        activeProfileId_ = id;
    }
    TryRaiseActiveProfileUpdated();
}

void NetworkProfileManager::AddChangeNetworkProfile(const NetworkProfile& profile)
{
    System::Assert::AlarmIfHelperFunction(
        profile.IsAuto(), QStringLiteral("!profile.IsAuto()"), TOVIK_SOURCE_FILE_NAME, __LINE__);
    {
        Lock lock(lock_);
        customProfiles_.insert(profile.GetId(), profile);
        activeProfileId_ = profile.GetId();
    }
    TryRaiseProfileListUpdated();
    TryRaiseActiveProfileUpdated();
}

void NetworkProfileManager::RemoveNetworkProfile(const QString& id)
{
    {
        Lock lock(lock_);
        const auto found = customProfiles_.find(id);
        if (found == customProfiles_.end())
            return;
        const QList<NetworkProfile> sorted = GetSortedProfileList();
        const int index = sorted.indexOf(found.value());
        // The preceding profile in the list becomes active, whichever was active before.
        activeProfileId_ = index > 0 ? sorted.at(index - 1).GetId() : QString();
        customProfiles_.erase(found);
    }
    TryRaiseActiveProfileUpdated();
    TryRaiseProfileListUpdated();
}

void NetworkProfileManager::ProcessNetworkIdChanged(unsigned int networkId)
{
    bool automatic = false;
    {
        Lock lock(lock_);
        currentNetworkId_ = operatorDefaults_.contains(networkId) ? networkId : 0;
        automatic = activeProfileId_.isEmpty();
    }
    TryRaiseProfileListUpdated();
    if (automatic)
        TryRaiseActiveProfileUpdated();
}

// --- files ---

QStringList NetworkProfileManager::StoreFiles(const QString& storePath)
{
    return {storePath, BackupOf(storePath), DamagedCopyOf(storePath),
        QDir(FolderOf(storePath)).filePath(NetworkProfileStoreKey::FileName)};
}

void NetworkProfileManager::Load(const QString& defaultsPath, const QString& storePath)
{
    LoadOperatorDefaults(defaultsPath);
    if (!LoadUserStore(storePath))
        ConvertLegacyStore(storePath);
    {
        // What was read is what a failed save falls back to, saved now or not.
        Lock lock(lock_);
        RememberSavedLocked();
    }
    TryRaiseProfileListUpdated();
    TryRaiseActiveProfileUpdated();
}

void NetworkProfileManager::LoadOperatorDefaults(const QString& defaultsPath)
{
    Security::SecureFile file(defaultsPath);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray bytes = file.readAll();
    Lock lock(lock_);
    const QMap<unsigned int, NetworkProfile> profiles =
        Private::ReadOperatorProfiles(bytes, operatorDefaults_.value(0));
    for (auto it = profiles.constBegin(); it != profiles.constEnd(); ++it) {
        if (!operatorDefaults_.contains(it.key()))
            operatorDefaults_.insert(it.key(), it.value());
    }
}

bool NetworkProfileManager::LoadUserStore(const QString& storePath)
{
    QByteArray cipherText;
    const Platform::Files::ReadResult read = ReadStore(storePath, &cipherText);
    if (read == Platform::Files::ReadResult::Missing)
        return false;
    // What stands in place of a refused store (a named pipe, a link) holds nothing to keep aside:
    // the next save replaces it.
    const bool refused = read == Platform::Files::ReadResult::Refused;

    // Read only: a key made now could never open this store.
    const QByteArray key = NetworkProfileStoreKey::ReadInstallKey(FolderOf(storePath));
    std::optional<NetworkProfileStoreContent> content = Decrypt(cipherText, key);
    bool withLegacyKey = false;
    if (!content) {
        content = Decrypt(cipherText, NetworkProfileStoreKey::GetLegacyKey());
        withLegacyKey = content.has_value();
    }
    if (!content) {
        if (key.isEmpty())
            TOVIK_LOG_WARN("NetworkProfileManager: the key of " << storePath << " is missing");
        // The next save replaces the store: what it held is kept aside first.
        const bool kept = !refused && WriteOwnerOnly(DamagedCopyOf(storePath), cipherText);
        TOVIK_LOG_WARN("NetworkProfileManager: " << storePath << " cannot be read"
                                                 << (kept ? "; it is kept as " + DamagedCopyOf(storePath) : QString()));
        {
            Lock lock(lock_);
            keepStore_ = !kept && !refused;
        }
        content = Decrypt(ReadWhole(BackupOf(storePath)), key);
        // Without a good copy a refused store is as a missing one: an older store is still taken.
        if (!content)
            return !refused;
        TOVIK_LOG_WARN("NetworkProfileManager: the profiles come from the last good copy " << BackupOf(storePath));
    }
    {
        Lock lock(lock_);
        if (content->hasActiveProfileId)
            activeProfileId_ = content->activeProfileId;
        for (auto it = content->customProfiles.constBegin(); it != content->customProfiles.constEnd(); ++it)
            customProfiles_.insert(it.key(), it.value());
    }
    if (withLegacyKey && SaveStore(storePath))
        TOVIK_LOG_INFO("NetworkProfileManager: " << storePath << " is now encrypted with this installation's key");
    return true;
}

void NetworkProfileManager::ConvertLegacyStore(const QString& storePath)
{
    const QString legacyPath = QDir(FolderOf(storePath)).filePath(kLegacyStoreName);
    QByteArray bytes;
    if (ReadStore(legacyPath, &bytes) != Platform::Files::ReadResult::Read) {
        Lock lock(lock_);
        customProfiles_.clear();
        activeProfileId_.clear();
        return;
    }
    const std::optional<NetworkProfileStoreContent> content = Private::ReadLegacyStore(bytes);
    if (!content)
        TOVIK_LOG_WARN("Incorrect network profiles data file");
    {
        Lock lock(lock_);
        customProfiles_ = content ? content->customProfiles : QMap<QString, NetworkProfile>();
        activeProfileId_ = content ? content->activeProfileId : QString();
    }
    // The old file goes only once its content is safe in the new store.
    if (SaveStore(storePath) && !QFile::remove(legacyPath))
        TOVIK_LOG_WARN("NetworkProfileManager: Cannot delete " << legacyPath);
}

bool NetworkProfileManager::Save(const QString& storePath, bool* takenBack)
{
    Lock lock(lock_);
    const bool saved = SaveStore(storePath);
    const bool lost = !saved && TakeBackUnsavedLocked(storePath);
    if (takenBack)
        *takenBack = lost;
    return saved;
}

QList<NetworkProfile> NetworkProfileManager::SaveAndGetAllProfiles(
    const QString& storePath, bool* saved, bool* takenBack)
{
    Lock lock(lock_);
    const bool ok = Save(storePath, takenBack);
    if (saved)
        *saved = ok;
    return GetAllProfiles();
}

void NetworkProfileManager::RememberSavedLocked()
{
    savedProfiles_ = customProfiles_;
    savedActiveProfileId_ = activeProfileId_;
}

bool NetworkProfileManager::TakeBackUnsavedLocked(const QString& storePath)
{
    if (customProfiles_ == savedProfiles_ && activeProfileId_ == savedActiveProfileId_)
        return false;
    TOVIK_LOG_WARN("NetworkProfileManager: the profile changes since the last save are taken back, as "
        << storePath << " could not be saved");
    customProfiles_ = savedProfiles_;
    activeProfileId_ = savedActiveProfileId_;
    return true;
}

bool NetworkProfileManager::SaveStore(const QString& storePath)
{
    Lock lock(lock_);
    if (keepStore_) {
        TOVIK_LOG_WARN("NetworkProfileManager: Cannot save " << storePath << ": it could not be read nor kept aside");
        return false;
    }
    const QByteArray key = NetworkProfileStoreKey::GetInstallKey(FolderOf(storePath));
    if (key.isEmpty()) {
        TOVIK_LOG_WARN("NetworkProfileManager: Cannot save " << storePath << ": no store key");
        return false;
    }
    const QByteArray plainText = Private::WriteUserStore(activeProfileId_, customProfiles_);
    const QByteArray cipherText =
        SecurityUtils::EncryptAes128(plainText, key, NetworkProfileStoreKey::GetInitializationVector());
    if (cipherText.isEmpty()) {
        // Writing nothing would destroy the profiles the old store holds.
        TOVIK_LOG_WARN("NetworkProfileManager: Cannot save " << storePath << ": encryption is not available");
        return false;
    }
    // Owner-only, as its copy: whoever reads the store can try the install key on it.
    if (!WriteOwnerOnly(storePath, cipherText)) {
        TOVIK_LOG_WARN("NetworkProfileManager: Cannot save " << storePath);
        return false;
    }
    System::IO::File::SetHidden(storePath);

    QByteArray written;
    if (ReadStore(storePath, &written) != Platform::Files::ReadResult::Read || written != cipherText
        || !Decrypt(cipherText, key)) {
        TOVIK_LOG_WARN("NetworkProfileManager: " << storePath << " does not read back");
        return false;
    }
    WriteOwnerOnly(BackupOf(storePath), cipherText);
    RememberSavedLocked();
    return true;
}

}
}
