/*
 * Checks how a profile manager keeps user-made and operator-supplied network profiles, picks the
 * active one and saves them encrypted. The fixture puts the store, an older store format and the
 * key file side by side in one temporary data folder. Tests fill those files directly or through a
 * manager, call Load, change profiles, call Save, and often load a second manager to see what a
 * restart would find. The manager gets just the defaults and store paths, so the older store, the
 * key and the ".bak" and ".bad" files are found from the store's path. Small observers subscribe
 * to the two manager events to check their order and the thread locking around them.
 */
#include "Network/NetworkProfileManager.h"
#include "Network/Private/NetworkProfileStoreFormat.h"
#include "Network/Private/NetworkProfileStoreKey.h"
#include "Security/SecurityUtils.h"
#include "System/Assert.h"
#include "System/Settings.h"

#include "SecurityFixture.h"
#include "SmallDisk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <chrono>
#include <functional>
#include <future>
#include <vector>

#include <gtest/gtest.h>

using namespace Tovik::Network;
using Tovik::Network::Private::NetworkProfileStoreKey;
using Tovik::Security::SecurityUtils;
using namespace SigningTool;

namespace {

// The access point name is derived from the name, so Custom("s", "Sparse") carries "sparse.apn",
// which the stored XML is later compared with. An empty id makes the profile an automatic one, and
// some tests pass that deliberately.
NetworkProfile Custom(const QString& id, const QString& name, const QString& password = QString())
{
    NetworkProfile profile(id);
    profile.SetName(name);
    profile.SetApn(name.toLower() + QStringLiteral(".apn"));
    profile.SetPassword(password);
    return profile;
}

// Turns a profile list into text that one comparison can check for content and order. Automatic
// profiles are shown by access point, because the built-in default has an empty name; it comes out
// as "auto:internet".
QStringList Names(const QList<NetworkProfile>& profiles)
{
    QStringList names;
    for (const NetworkProfile& profile : profiles)
        names << (profile.IsAuto() ? QStringLiteral("auto:") + profile.GetApn() : profile.GetName());
    return names;
}

// Records the manager's events in the order they come.
class EventLog
{
public:
    // The delegates point at this object and are not taken off again, so the log must live as long
    // as the manager can raise events. Create it after the setup calls whose events should not be
    // counted.
    explicit EventLog(NetworkProfileManager& manager)
    {
        manager.ProfileListUpdated += Tovik::System::Delegate<void()>(this, &EventLog::OnList);
        manager.ActiveProfileUpdated += Tovik::System::Delegate<void()>(this, &EventLog::OnActive);
    }
    // Returns what was recorded and empties the log, so the next call sees just the events raised
    // since this one.
    QStringList Take() { return std::exchange(events_, QStringList()); }

private:
    void OnList() { events_ << QStringLiteral("list"); }
    void OnActive() { events_ << QStringLiteral("active"); }
    QStringList events_;
};

// Gives the tests their file paths and helpers that write or read the stores without a manager.
// Settings and assertions are process-wide, so SetUp and TearDown switch them for one test at a
// time.
class NetworkProfileManagerTest : public SecurityFixture
{
protected:
    void SetUp() override
    {
        SecurityFixture::SetUp();
        Tovik::System::Settings::InitializeSettings(QStringLiteral("Software\\Lunetra\\ProfileTest"));
        // The store, the older store and the key file must share this folder, since a manager is
        // told just the store's path. The defaults file is not created here: a test that skips
        // SignDefaults loads with that file absent and gets the built-in default.
        ASSERT_TRUE(QDir().mkpath(root_.File(QStringLiteral("data"))));
        store_ = root_.File(QStringLiteral("data/NetworkProfiles.bin"));
        legacy_ = root_.File(QStringLiteral("data/Profiles.bin"));
        keyFile_ = root_.File(QStringLiteral("data/") + NetworkProfileStoreKey::FileName);
        defaults_ = root_.File(QStringLiteral("content/NetworkConfig/profiles.xml"));
    }
    void TearDown() override
    {
        // Some tests switch assertions on, and the switch is global, so it is put back here for
        // the tests that follow.
        Tovik::System::Assert::SetEnabled(false);
        Tovik::System::Settings::InitializeSettings(QString());
        SecurityFixture::TearDown();
    }

    // Builds a signed content folder around the given XML. The file has to be written before it is
    // signed, and the folder written to disk before it is registered for verification. A failed
    // ASSERT leaves this helper but not the calling test, which then goes on without the defaults.
    void SignDefaults(const QByteArray& xml)
    {
        SignedFolder folder(root_.File(QStringLiteral("content")));
        folder.WriteFile(QStringLiteral("NetworkConfig/profiles.xml"), xml);
        folder.AddCertificate(TestPki::Get().signer);
        folder.SignFile(QStringLiteral("NetworkConfig/profiles.xml"), TestPki::Get().signer);
        folder.SignManifest(TestPki::Get().signer);
        ASSERT_TRUE(folder.Write());
        Files().RegisterVerifiableDirectory(folder.Root());
    }

    // A file that cannot be opened gives the same empty result as an empty file. Where that
    // difference matters, check existence or a non-empty result as well.
    static QByteArray ReadFile(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Decrypts the store as it is on disk now. Callers recognise the right key by finding the XML
    // text in the result, and compare beginnings rather than whole texts because of the padding at
    // the end.
    QByteArray Decrypted(const QByteArray& key) const
    {
        return SecurityUtils::DecryptAes128(ReadFile(store_), key, NetworkProfileStoreKey::GetInitializationVector());
    }

    // The counterpart of Decrypted: it uses the same initialization vector, so a test can plant a
    // store under a key of its choice.
    void WriteStore(const QByteArray& plainText, const QByteArray& key)
    {
        Rewrite(
            store_, SecurityUtils::EncryptAes128(plainText, key, NetworkProfileStoreKey::GetInitializationVector()));
    }

    void WriteLegacy(const QString& activeId, const QList<QPair<QString, NetworkProfile>>& entries)
    {
        // The older format is the active id, a count, then an id and a profile for each entry. The
        // cast fixes the width of the count in the stream, whatever type size() returns. The
        // entry's id is written apart from the profile's own, so a test can file an automatic
        // profile under a non-empty id.
        Tovik::Communication::ProtocolMessage message;
        message << activeId << quint32(entries.size());
        for (const auto& entry : entries)
            message << entry.first << entry.second;
        Rewrite(legacy_, QByteArray(message.GetBuffer(), message.GetBufferLen()));
    }

    // A manager with Work (w), Alpha (a) and Home (h); Home active.
    void AddThree(NetworkProfileManager& manager)
    {
        // An added profile becomes the active one, so the last call decides that Home is active.
        // The order of adding (w, a, h) differs from the listed order (a, h, w), which keeps list
        // checks from passing by chance.
        manager.AddChangeNetworkProfile(Custom("w", "Work"));
        manager.AddChangeNetworkProfile(Custom("a", "Alpha"));
        manager.AddChangeNetworkProfile(Custom("h", "Home"));
    }

    QString store_;
    QString legacy_;
    QString keyFile_;
    QString defaults_;
};

}

TEST_F(NetworkProfileManagerTest, AFreshManagerOffersTheBuiltInDefaultOnly)
{
    NetworkProfileManager manager;
    const QList<NetworkProfile> all = manager.GetAllProfiles();
    ASSERT_EQ(all.size(), 1);
    EXPECT_TRUE(all[0].IsAuto());
    EXPECT_EQ(all[0].GetApn(), QStringLiteral("internet"));
    EXPECT_EQ(all[0].GetNumber(), QStringLiteral("*99#"));
    EXPECT_TRUE(all[0].GetName().isEmpty());
    EXPECT_TRUE(manager.GetActiveProfileId().isEmpty());
    // The empty id names the automatic profile. An empty active id, as just checked, therefore
    // means that this profile is in use.
    EXPECT_EQ(manager.GetProfile(QString()), all[0]);

    // An unknown id gives a new empty profile with an id of its own.
    const NetworkProfile unknown = manager.GetProfile(QStringLiteral("nope"));
    EXPECT_FALSE(unknown.IsAuto());
    EXPECT_NE(unknown.GetId(), QStringLiteral("nope"));
    EXPECT_TRUE(unknown.GetApn().isEmpty());
}

TEST_F(NetworkProfileManagerTest, OperatorDefaultsFollowTheCurrentNetwork)
{
    SignDefaults(R"(<Profiles>
        <Profile NetworkId="25001" Name="Alpha" AccessString="alpha.apn" Number="*99***1#"/>
        <Profile NetworkId="25001" Name="Alpha twin" AccessString="twin.apn"/>
        <Profile NetworkId="25002" Name="Beta"/>
        </Profiles>)");
    NetworkProfileManager manager;
    manager.Load(defaults_, store_);
    EventLog events(manager);

    // The number is matched with the NetworkId text of the entries. Two entries have 25001 and the
    // first one wins, so the access point is "alpha.apn" and not "twin.apn". Both events come
    // because the automatic profile is active and its content has changed.
    manager.ProcessNetworkIdChanged(25001);
    EXPECT_EQ(events.Take(), (QStringList{"list", "active"}));
    EXPECT_EQ(manager.GetProfile(QString()).GetApn(), QStringLiteral("alpha.apn"));
    EXPECT_EQ(manager.GetProfile(QString()).GetNumber(), QStringLiteral("*99***1#"));
    // The Beta entry has no AccessString. Its name is taken, while the missing access point is
    // filled from the built-in default, giving "Beta" with "internet".
    manager.ProcessNetworkIdChanged(25002);
    EXPECT_EQ(manager.GetProfile(QString()).GetApn(), QStringLiteral("internet"));
    EXPECT_EQ(manager.GetProfile(QString()).GetName(), QStringLiteral("Beta"));
    events.Take();

    // A network without a default falls back to the built-in one; with a custom profile active
    // only the list is announced.
    manager.AddChangeNetworkProfile(Custom("c", "Custom"));
    events.Take();
    manager.ProcessNetworkIdChanged(99999);
    EXPECT_EQ(events.Take(), QStringList{"list"});
    EXPECT_EQ(Names(manager.GetAllProfiles()), (QStringList{"Custom", "auto:internet"}));
    EXPECT_TRUE(manager.GetProfile(QString()).GetName().isEmpty());
}

TEST_F(NetworkProfileManagerTest, UntrustedDefaultsLeaveTheBuiltInDefaultOnly)
{
    SignDefaults("<Profiles><Profile NetworkId=\"25001\" Name=\"Alpha\" AccessString=\"alpha.apn\"/></Profiles>");
    // Changing the file after signing breaks its match with the signature. The entry for 25001 is
    // well formed and would apply if it were read, so getting "internet" below shows that the file
    // was refused.
    Rewrite(defaults_, "<Profiles><Profile NetworkId=\"25001\" Name=\"Evil\" AccessString=\"evil.apn\"/></Profiles>");
    NetworkProfileManager manager;
    manager.Load(defaults_, store_);
    manager.ProcessNetworkIdChanged(25001);
    EXPECT_EQ(manager.GetProfile(QString()).GetApn(), QStringLiteral("internet"));
}

TEST_F(NetworkProfileManagerTest, CustomProfilesAreListedByNameIgnoringCase)
{
    NetworkProfileManager manager;
    EventLog events(manager);
    manager.AddChangeNetworkProfile(Custom("1", "beta"));
    EXPECT_EQ(events.Take(), (QStringList{"list", "active"}));
    manager.AddChangeNetworkProfile(Custom("2", "Alpha"));
    manager.AddChangeNetworkProfile(Custom("3", "gamma"));
    // Plain character order would put capitals first and list "Zeta" before "gamma", as Z is 90
    // and g is 103. The lists here and after the rename hold only if case is ignored.
    EXPECT_EQ(Names(manager.GetAllProfiles()), (QStringList{"Alpha", "beta", "gamma", "auto:internet"}));
    EXPECT_EQ(manager.GetActiveProfileId(), QStringLiteral("3"));

    // A change replaces the profile of that id and makes it active.
    manager.AddChangeNetworkProfile(Custom("1", "Zeta"));
    EXPECT_EQ(Names(manager.GetAllProfiles()), (QStringList{"Alpha", "gamma", "Zeta", "auto:internet"}));
    EXPECT_EQ(manager.GetActiveProfileId(), QStringLiteral("1"));
}

TEST_F(NetworkProfileManagerTest, ActivationTakesKnownIdsAndTheEmptyOne)
{
    NetworkProfileManager manager;
    AddThree(manager);
    EventLog events(manager);

    // An unknown id is ignored: the active profile stays and no event is raised.
    manager.ActivateNetworkProfile(QStringLiteral("unknown"));
    EXPECT_EQ(manager.GetActiveProfileId(), QStringLiteral("h"));
    EXPECT_TRUE(events.Take().isEmpty());

    manager.ActivateNetworkProfile(QStringLiteral("w"));
    EXPECT_EQ(manager.GetActiveProfileId(), QStringLiteral("w"));
    // Activating the profile that is already active still raises the event. That is why the three
    // valid calls give three entries below, although the second changes nothing.
    manager.ActivateNetworkProfile(QStringLiteral("w"));
    manager.ActivateNetworkProfile(QString());
    EXPECT_TRUE(manager.GetActiveProfileId().isEmpty());
    EXPECT_EQ(events.Take(), (QStringList{"active", "active", "active"}));
}

TEST_F(NetworkProfileManagerTest, RemovalActivatesTheProfileListedBefore)
{
    // Listed Alpha (a), Home (h), Work (w).
    const struct
    {
        const char* remove;
        const char* activeBefore;
        const char* activeAfter;
    } cases[] = {
        {"a", "w", ""},  // the first: the operator default
        {"h", "w", "a"}, // the one before, although a third was active
        {"w", "w", "h"},
        {"w", "", "h"},
    };
    // The new active profile depends on the position of the removed one, not on what was active.
    // Removing h, at index 1 of a, h, w, activates index 0, which is a. Removing a leaves nothing
    // before it, so the active id becomes empty. Removing w activates h even when the automatic
    // profile was in use.
    for (const auto& c : cases) {
        NetworkProfileManager manager;
        AddThree(manager);
        manager.ActivateNetworkProfile(QString::fromLatin1(c.activeBefore));
        EventLog events(manager);
        manager.RemoveNetworkProfile(QString::fromLatin1(c.remove));
        EXPECT_EQ(manager.GetActiveProfileId(), QString::fromLatin1(c.activeAfter))
            << c.remove << " " << c.activeBefore;
        // Two custom profiles are left, plus the automatic one that GetAllProfiles adds.
        EXPECT_EQ(manager.GetAllProfiles().size(), 3);
        // Removal announces the active profile before the list, the reverse of adding or loading.
        // A listener must cope with both orders.
        EXPECT_EQ(events.Take(), (QStringList{"active", "list"}));
    }

    NetworkProfileManager manager;
    AddThree(manager);
    EventLog events(manager);
    // Neither call may change anything or raise an event. The empty id names the automatic
    // profile, which cannot be removed this way.
    manager.RemoveNetworkProfile(QStringLiteral("unknown"));
    manager.RemoveNetworkProfile(QString());
    EXPECT_TRUE(events.Take().isEmpty());
    EXPECT_EQ(manager.GetActiveProfileId(), QStringLiteral("h"));
    EXPECT_EQ(manager.GetAllProfiles().size(), 4);
}

TEST_F(NetworkProfileManagerTest, AnAutomaticProfileIsReportedAndStillStored)
{
    // With assertions on, a failed one writes its condition to the log, which is where the test
    // looks for it. The call continues after that, so the profile is stored and the list has two
    // entries.
    Tovik::System::Assert::SetEnabled(true);
    NetworkProfileManager manager;
    manager.AddChangeNetworkProfile(Custom(QString(), "Auto"));
    EXPECT_TRUE(Log().contains("!profile.IsAuto()")) << qPrintable(Log());
    EXPECT_EQ(manager.GetAllProfiles().size(), 2);
}

TEST_F(NetworkProfileManagerTest, TheStoreReadsBackEncryptedWithAKeyOnlyTheServiceMayRead)
{
    const QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    {
        NetworkProfileManager manager;
        manager.Load(defaults_, store_);
        NetworkProfile full = Custom("f", "Full", "pass word");
        full.SetNumber("*99***2#");
        full.SetUserName("me");
        manager.AddChangeNetworkProfile(full);
        manager.AddChangeNetworkProfile(Custom("s", "Sparse"));
        manager.ActivateNetworkProfile(QStringLiteral("f"));
        manager.Save(store_);
    }
    const QByteArray cipherText = ReadFile(store_);
    EXPECT_FALSE(cipherText.isEmpty());
    // AES works on blocks of 16 bytes, so the encrypted size is a multiple of that. The key of
    // AES-128 is 16 bytes too, which gives the size of the key file checked below.
    EXPECT_EQ(cipherText.size() % 16, 0);
    EXPECT_FALSE(cipherText.contains("pass word"));
    EXPECT_FALSE(cipherText.contains("NetworkProfiles"));
    EXPECT_EQ(QFileInfo(keyFile_).size(), 16);
    // The copy holds the same passwords as the store, so it needs the same permissions. Qt can
    // report ReadUser and WriteUser for the current user besides the owner bits; they are masked
    // out so that just owner, group and other rights are compared.
    for (const QString& file : {keyFile_, store_, store_ + QStringLiteral(".bak")})
        EXPECT_EQ(QFile::permissions(file) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser), ownerOnly)
            << qPrintable(file);

    // The plain text is the store's XML, padded with zero bytes; empty fields are left out.
    const QByteArray key = ReadFile(keyFile_);
    const QByteArray plainText = Decrypted(key);
    EXPECT_TRUE(plainText.startsWith("<NetworkProfiles>\n <ActiveProfileId>f</ActiveProfileId>"))
        << plainText.constData();
    EXPECT_TRUE(plainText.contains("<CustomProfile Id=\"s\" Name=\"Sparse\" AccessString=\"sparse.apn\"/>"));
    EXPECT_FALSE(Decrypted(NetworkProfileStoreKey::GetLegacyKey()).contains("NetworkProfiles"));

    // A second manager stands for a restart. It has to get everything from the files, including
    // the key, which loading must leave as it was.
    NetworkProfileManager again;
    EventLog events(again);
    again.Load(defaults_, store_);
    EXPECT_EQ(events.Take(), (QStringList{"list", "active"}));
    EXPECT_EQ(again.GetActiveProfileId(), QStringLiteral("f"));
    EXPECT_EQ(again.GetProfile("f").GetPassword(), QStringLiteral("pass word"));
    EXPECT_EQ(again.GetProfile("f").GetUserName(), QStringLiteral("me"));
    EXPECT_EQ(again.GetProfile("s"), Custom("s", "Sparse"));
    EXPECT_EQ(ReadFile(keyFile_), key);

    // A store and copy left readable by all (by an earlier version) are owner-only after a save.
    for (const QString& file : {store_, store_ + QStringLiteral(".bak")})
        ASSERT_TRUE(QFile::setPermissions(file, ownerOnly | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    // Nothing has changed since the load, yet the save must still tighten the permissions of both
    // files.
    again.Save(store_);
    for (const QString& file : {store_, store_ + QStringLiteral(".bak")})
        EXPECT_EQ(QFile::permissions(file) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser), ownerOnly)
            << qPrintable(file);
}

TEST_F(NetworkProfileManagerTest, AStoreWithTheOldBuiltInKeyIsReadOnceAndSavedWithTheNewKey)
{
    const QByteArray plainText = Private::WriteUserStore(QStringLiteral("o"), {{"o", Custom("o", "Old", "pw")}});
    const QByteArray builtIn = NetworkProfileStoreKey::GetLegacyKey();
    ASSERT_EQ(builtIn.size(), 16);
    WriteStore(plainText, builtIn);

    NetworkProfileManager manager;
    manager.Load(defaults_, store_);
    EXPECT_EQ(manager.GetActiveProfileId(), QStringLiteral("o"));
    EXPECT_EQ(manager.GetProfile("o").GetPassword(), QStringLiteral("pw"));
    // No Save was called: Load itself has already rewritten the store with the key from the key
    // file. The built-in key therefore no longer opens it, while the new one gives the same XML
    // followed by padding.
    EXPECT_FALSE(Decrypted(builtIn).startsWith("<NetworkProfiles>"));
    EXPECT_TRUE(Decrypted(ReadFile(keyFile_)).startsWith(plainText));

    // The old key is a setting now: another value there is the one tried.
    const QByteArray configured = QByteArray::fromHex("00112233445566778899aabbccddeeff");
    // The setting keeps the key as hex text, so the 16 bytes are stored as 32 digits.
    Tovik::System::Settings::SetGlobalString(
        NetworkProfileStoreKey::LegacyKeySettingName, QString::fromLatin1(configured.toHex()));
    WriteStore(plainText, configured);
    NetworkProfileManager other;
    other.Load(defaults_, store_);
    EXPECT_EQ(other.GetActiveProfileId(), QStringLiteral("o"));
    EXPECT_TRUE(Decrypted(ReadFile(keyFile_)).startsWith(plainText));
}

TEST_F(NetworkProfileManagerTest, ADamagedStoreWithoutACopyLoadsNothingAndIsKeptAside)
{
    // Asks for the key of the data folder first, so that the damaged samples are made from a store
    // encrypted with the very key the managers will use. Otherwise they would fail for the wrong
    // key and not for the damage.
    const QByteArray key = NetworkProfileStoreKey::GetInstallKey(root_.File("data"));
    ASSERT_EQ(key.size(), 16);
    const QByteArray valid = SecurityUtils::EncryptAes128(Private::WriteUserStore("x", {{"x", Custom("x", "X")}}), key,
        NetworkProfileStoreKey::GetInitializationVector());
    // The samples are an empty file, a cut 5 bytes from the end, a replaced first block with 7
    // bytes added, 333 bytes of filler (20 blocks and 13 bytes over), and unencrypted XML.
    const QByteArray damaged[] = {
        QByteArray(), valid.left(valid.size() - 5),
        QByteArray(valid).replace(0, 16, QByteArray(16, '\x5a')) + QByteArray(7, '\x01'), QByteArray(333, '\xee'),
        Private::WriteUserStore("x", {{"x", Custom("x", "X")}}), // plain text is no store
    };
    for (const QByteArray& bytes : damaged) {
        Rewrite(store_, bytes);
        // Sets the exact length, so a short sample cannot be followed by remains of a longer file
        // from the round before.
        QFile::resize(store_, bytes.size());
        // An older store is offered as well. If damage were treated like a missing store, "Legacy"
        // would be converted and the list would have two entries instead of one.
        WriteLegacy("l", {{"l", Custom("l", "Legacy")}});
        NetworkProfileManager manager;
        manager.Load(defaults_, store_);
        EXPECT_EQ(manager.GetAllProfiles().size(), 1) << bytes.size();
        EXPECT_TRUE(manager.GetActiveProfileId().isEmpty());
        EXPECT_EQ(ReadFile(store_), bytes);
        EXPECT_TRUE(QFile::exists(legacy_)); // only a missing store is converted

        // The save at stop replaces the store by one that reads; the damaged one stays aside.
        manager.Save(store_);
        EXPECT_EQ(ReadFile(store_ + ".bad"), bytes) << bytes.size();
        EXPECT_EQ(QFile::permissions(store_ + ".bad") & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
            QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        EXPECT_TRUE(Decrypted(key).startsWith("<NetworkProfiles>")) << bytes.size();
        // Save has just made a good copy. Left in place, it would let the next round's Load
        // recover from it, and that round would no longer test a store without a copy.
        ASSERT_TRUE(QFile::remove(store_ + ".bak"));
    }
}

// A store cut anywhere loads the profiles of the last save from its copy; the save at stop then
// keeps them, so the next start finds them again. The cut store is kept aside, except that a cut in
// the last block garbles only that block, which now and then (the key is new each run) still ends
// the document as before: that store reads whole and is not damaged. A cut before the last block
// always loses more of the document than one block can make up.
TEST_F(NetworkProfileManagerTest, ACutStoreComesBackFromItsLastGoodCopy)
{
    {
        NetworkProfileManager manager;
        manager.Load(defaults_, store_);
        AddThree(manager);
        manager.ActivateNetworkProfile(QStringLiteral("a"));
        manager.Save(store_);
    }
    const QByteArray good = ReadFile(store_);
    ASSERT_FALSE(good.isEmpty());
    ASSERT_EQ(ReadFile(store_ + ".bak"), good);
    const int aesBlock = 16;
    const int lastBlock = good.size() - aesBlock;
    ASSERT_EQ(good.size() % aesBlock, 0);
    // Tries each length from 0 to one byte less than the full store. The copy is not touched here,
    // so a round relies on the save of the round before to have left a good one.
    for (int size = 0; size < good.size(); ++size) {
        // Removes what the previous round kept aside, so that finding this file later says
        // something about the current cut.
        QFile::remove(store_ + ".bad");
        Rewrite(store_, good.left(size));
        QFile::resize(store_, size);
        {
            NetworkProfileManager manager;
            manager.Load(defaults_, store_);
            ASSERT_EQ(Names(manager.GetAllProfiles()), (QStringList{"Alpha", "Home", "Work", "auto:internet"})) << size;
            manager.Save(store_);
        }
        // For a store of 320 bytes, lastBlock is 304: cuts to 0 through 303 bytes must have been
        // kept aside. For 304 through 319 the file may be absent, but if it is there it must hold
        // exactly the cut store.
        if (size < lastBlock || QFile::exists(store_ + ".bad")) {
            EXPECT_EQ(ReadFile(store_ + ".bad"), good.left(size)) << size;
        }
        NetworkProfileManager restarted;
        restarted.Load(defaults_, store_);
        ASSERT_EQ(Names(restarted.GetAllProfiles()), (QStringList{"Alpha", "Home", "Work", "auto:internet"})) << size;
        ASSERT_EQ(restarted.GetActiveProfileId(), QStringLiteral("a")) << size;
    }
}

// Without its key file the store cannot be read: that is said, the store is kept aside, and only
// the save that needs a key makes a new one, saying so.
TEST_F(NetworkProfileManagerTest, ALostKeyFileLeavesTheStoreAside)
{
    {
        NetworkProfileManager manager;
        manager.Load(defaults_, store_);
        manager.AddChangeNetworkProfile(Custom("k", "Kept", "pw"));
        manager.Save(store_);
    }
    // Both are held in memory before the key file goes, to compare with the new key and to open
    // the old store at the end.
    const QByteArray key = ReadFile(keyFile_);
    const QByteArray written = ReadFile(store_);
    ASSERT_TRUE(QFile::remove(keyFile_));

    NetworkProfileManager manager;
    manager.Load(defaults_, store_);
    EXPECT_EQ(manager.GetAllProfiles().size(), 1);
    // Loading must not make a key. A new one could not open the existing store, and its presence
    // would hide that the right one is missing.
    EXPECT_FALSE(QFile::exists(keyFile_));
    EXPECT_TRUE(Log().contains("the key of " + store_ + " is missing")) << qPrintable(Log());
    EXPECT_EQ(ReadFile(store_ + ".bad"), written);

    manager.Save(store_);
    EXPECT_TRUE(Log().contains("is missing; a new key is made")) << qPrintable(Log());
    ASSERT_EQ(QFileInfo(keyFile_).size(), 16);
    EXPECT_NE(ReadFile(keyFile_), key);
    // The old store still opens with the old key.
    const QByteArray kept =
        SecurityUtils::DecryptAes128(ReadFile(store_ + ".bad"), key, NetworkProfileStoreKey::GetInitializationVector());
    EXPECT_TRUE(kept.contains("Name=\"Kept\"")) << kept.constData();
}

TEST_F(NetworkProfileManagerTest, TheLegacyStoreIsConvertedAndDeleted)
{
    // Its own id is empty although it is filed under "a" below. The conversion goes by the profile
    // and drops it, so just Home and Work are listed.
    NetworkProfile automatic = Custom("", "Auto");
    WriteLegacy("w", {{"a", automatic}, {"h", Custom("h", "Home")}, {"w", Custom("w", "Work", "pw")}});

    NetworkProfileManager manager;
    EventLog events(manager);
    manager.Load(defaults_, store_);
    EXPECT_EQ(events.Take(), (QStringList{"list", "active"}));
    EXPECT_EQ(Names(manager.GetAllProfiles()), (QStringList{"Home", "Work", "auto:internet"}));
    EXPECT_EQ(manager.GetActiveProfileId(), QStringLiteral("w"));
    EXPECT_FALSE(QFile::exists(legacy_));

    // Save was not called, so this second manager finds the profiles only because Load wrote the
    // new store during the conversion. The older file is gone by now and cannot be the source.
    NetworkProfileManager reloaded;
    reloaded.Load(defaults_, store_);
    EXPECT_EQ(Names(reloaded.GetAllProfiles()), (QStringList{"Home", "Work", "auto:internet"}));
    EXPECT_EQ(reloaded.GetProfile("w").GetPassword(), QStringLiteral("pw"));
}

TEST_F(NetworkProfileManagerTest, ADamagedLegacyStoreIsReportedAndReplacedByAnEmptyStore)
{
    Rewrite(legacy_, QByteArray("\x10\x00\x00\x00", 4) + "short");
    NetworkProfileManager manager;
    manager.Load(defaults_, store_);
    EXPECT_TRUE(Log().contains("WARN  Incorrect network profiles data file")) << qPrintable(Log());
    EXPECT_EQ(manager.GetAllProfiles().size(), 1);
    // The unreadable file is replaced by a store without profiles, which the next start can read
    // without meeting the same warning.
    EXPECT_TRUE(QFile::exists(store_));
    EXPECT_FALSE(QFile::exists(legacy_));
}

TEST_F(NetworkProfileManagerTest, TheLegacyStoreStaysWhenTheNewStoreCannotBeWritten)
{
    WriteLegacy("w", {{"w", Custom("w", "Work")}});
    // The store's place is taken by a folder: it can neither be opened nor replaced.
    ASSERT_TRUE(QDir().mkpath(store_));
    NetworkProfileManager manager;
    manager.Load(defaults_, store_);
    // The converted profiles are usable in memory even though they could not be written. The older
    // file is then the one place on disk that has them, so it must stay for a later attempt.
    EXPECT_EQ(manager.GetActiveProfileId(), QStringLiteral("w"));
    EXPECT_TRUE(QFile::exists(legacy_));
    EXPECT_TRUE(Log().contains("Cannot save " + store_)) << qPrintable(Log());
}

TEST_F(NetworkProfileManagerTest, ThePasswordNeverReachesTheLog)
{
    const QString password = QStringLiteral("Pa55-w0rd-never-logged");
    // Assertion messages go to the log too, and the automatic profile added below triggers one
    // while carrying the password.
    Tovik::System::Assert::SetEnabled(true);
    WriteLegacy("w", {{"w", Custom("w", "Work", password)}, {"x", Custom("x", "X")}});
    ASSERT_TRUE(QDir().mkpath(store_)); // every save fails and logs
    {
        NetworkProfileManager manager;
        manager.Load(defaults_, store_);
        manager.AddChangeNetworkProfile(Custom(QString(), "Auto", password));
        manager.RemoveNetworkProfile(QStringLiteral("w"));
        manager.Save(store_);
    }
    // Frees the store's path so that the older file is read again. It now holds the password as
    // raw bytes in a message that cannot be parsed, which would show up if the warning quoted the
    // content.
    ASSERT_TRUE(QDir(store_).removeRecursively());
    Rewrite(legacy_, QByteArray("\x02\x00\x00\x00", 4) + password.toUtf8());
    NetworkProfileManager manager;
    manager.Load(defaults_, store_);
    manager.AddChangeNetworkProfile(Custom("p", "P", password));
    manager.Save(store_);

    const QString log = Log();
    // Confirms first that the failures were logged, since an empty log would pass the password
    // checks without proving anything. The hex form is checked as well, in case bytes are written
    // out as a dump.
    EXPECT_TRUE(log.contains("Cannot save")) << qPrintable(log);
    EXPECT_TRUE(log.contains("Incorrect network profiles data file")) << qPrintable(log);
    EXPECT_FALSE(log.contains(password)) << qPrintable(log);
    EXPECT_FALSE(log.contains(password.toUtf8().toHex()));
}

TEST_F(NetworkProfileManagerTest, AKeyFileThatHoldsNoKeyIsReplaced)
{
    // Five bytes cannot be an AES-128 key. The save has to notice this and write a new 16-byte
    // key, and the second manager shows that the store was encrypted with the one now in the file.
    Rewrite(keyFile_, "short");
    {
        NetworkProfileManager manager;
        manager.AddChangeNetworkProfile(Custom("k", "Kept"));
        manager.Save(store_);
    }
    EXPECT_TRUE(Log().contains("holds no key")) << qPrintable(Log());
    EXPECT_EQ(QFileInfo(keyFile_).size(), 16);
    NetworkProfileManager again;
    again.Load(defaults_, store_);
    EXPECT_EQ(again.GetActiveProfileId(), QStringLiteral("k"));
}

namespace {

// Asks the manager from another thread while an event is being handled: that thread only gets
// through when the manager's lock is not held during the raise.
class LockProbe
{
public:
    // Subscribes to both events, so an operation is probed at each raise. Create the probe after
    // the manager: it is then destroyed first, while the manager its threads use still exists.
    explicit LockProbe(NetworkProfileManager& manager)
        : manager_(manager)
    {
        manager.ProfileListUpdated += Tovik::System::Delegate<void()>(this, &LockProbe::Probe);
        manager.ActiveProfileUpdated += Tovik::System::Delegate<void()>(this, &LockProbe::Probe);
    }
    int raises = 0;
    int blocked = 0;

private:
    void Probe()
    {
        ++raises;
        // Kept, so that a probe stuck behind the lock is waited for only after the raise returned.
        answers_.push_back(std::async(std::launch::async, [this] { return manager_.GetAllProfiles().size(); }));
        // Another thread is needed because a recursive lock would let the raising thread through
        // even while held. The time limit turns a held lock into a count instead of a hang; a free
        // one is answered at once.
        if (answers_.back().wait_for(std::chrono::seconds(10)) != std::future_status::ready)
            ++blocked;
    }
    NetworkProfileManager& manager_;
    // A future from std::async waits for its thread when destroyed. Dropping one inside Probe
    // would wait while the raise is still going on, and with the lock held that would never end.
    std::vector<std::future<int>> answers_;
};

}

TEST_F(NetworkProfileManagerTest, EventsAreRaisedWithTheLockReleased)
{
    const std::function<void(NetworkProfileManager&)> operations[] = {
        [&](NetworkProfileManager& m) { m.Load(defaults_, store_); },
        [](NetworkProfileManager& m) { m.AddChangeNetworkProfile(Custom("n", "New")); },
        [](NetworkProfileManager& m) { m.ActivateNetworkProfile(QStringLiteral("w")); },
        [](NetworkProfileManager& m) { m.RemoveNetworkProfile(QStringLiteral("h")); },
        [](NetworkProfileManager& m) { m.ProcessNetworkIdChanged(25001); },
    };
    for (const auto& operation : operations) {
        NetworkProfileManager manager;
        // Fills the manager before the probe subscribes, so just the raises of the tested
        // operation are counted. It also provides the w and h that two of the operations need.
        AddThree(manager);
        LockProbe probe(manager);
        operation(manager);
        // Without at least one raise nothing was probed, and a blocked count of zero would mean
        // nothing.
        EXPECT_GT(probe.raises, 0);
        EXPECT_EQ(probe.blocked, 0);
    }
}

// Clients are shown only what the disk holds: a change that a full disk could not take is taken
// back, and the list handed out is the one saved before.
TEST_F(NetworkProfileManagerTest, AChangeAFullDiskCannotTakeIsTakenBack)
{
    SmallDisk disk;
    // The test is skipped where such a disk cannot be mounted. Only the store lies on it, so
    // filling it does not disturb the other test files.
    MOUNT_SMALL_DISK_OR_SKIP(disk, root_.File(QStringLiteral("disk")), 256);
    const QString store = root_.File(QStringLiteral("disk/NetworkProfiles.bin"));
    NetworkProfileManager manager;
    manager.Load(defaults_, store);
    manager.AddChangeNetworkProfile(Custom("w", "Work"));
    bool saved = false;
    // This first save sets the state that the later failure falls back to: Work, listed and
    // active.
    EXPECT_EQ(Names(manager.SaveAndGetAllProfiles(store, &saved)), (QStringList{"Work", "auto:internet"}));
    EXPECT_TRUE(saved);

    ASSERT_TRUE(disk.Fill());
    manager.AddChangeNetworkProfile(Custom("h", "Home"));
    bool takenBack = false;
    EXPECT_EQ(Names(manager.SaveAndGetAllProfiles(store, &saved, &takenBack)), (QStringList{"Work", "auto:internet"}));
    EXPECT_FALSE(saved);
    EXPECT_TRUE(takenBack); // a change someone asked for is lost: they are to be told
    // Adding Home had made it active. The active id goes back together with the list, so it cannot
    // point at a profile that no longer exists.
    EXPECT_EQ(manager.GetActiveProfileId(), QStringLiteral("w"));
    // Nothing new to lose: a save that fails again takes nothing back.
    EXPECT_FALSE(manager.Save(store, &takenBack));
    // The flag was still true from the call before, so the manager must write false into it and
    // not merely leave it alone.
    EXPECT_FALSE(takenBack);
    EXPECT_TRUE(Log().contains(QStringLiteral("NetworkProfileManager: the profile changes since the last save are "
                                              "taken back, as %1 could not be saved")
                                   .arg(store)))
        << Log().toStdString();

    disk.Free();
    // Reads the disk after two failed saves: the store written before them must still be whole.
    NetworkProfileManager reloaded;
    reloaded.Load(defaults_, store);
    EXPECT_EQ(Names(reloaded.GetAllProfiles()), (QStringList{"Work", "auto:internet"}));
    // The same change is made again now that there is room, showing that the manager goes on
    // working after a change was taken back.
    manager.AddChangeNetworkProfile(Custom("h", "Home"));
    EXPECT_EQ(Names(manager.SaveAndGetAllProfiles(store, &saved)), (QStringList{"Home", "Work", "auto:internet"}));
    EXPECT_TRUE(saved);
}
