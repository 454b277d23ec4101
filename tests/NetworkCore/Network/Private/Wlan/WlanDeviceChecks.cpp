/*
 * Checks WlanDevice and the profile writer WlanProfileXml against a simulated Wi-Fi machine.
 * WlanSimulation plays the machine: it sets networks, radio and interface state and sets off
 * scans, failures and removals, to which the device answers with events. Those may come later than
 * the call that caused them, so tests wait on journal_ before they look at results. Device tests
 * call Start first, which leaves at least one state in the journal, and Scan then counts on from
 * there. The last test needs no device and works on the notification handle directly.
 */
#include "FakeDevice.h"
#include "TestRoot.h"

#include "Network/Private/Wlan/WlanDevice.h"
#include "Network/Private/Wlan/WlanProfileXml.h"
#include "Platform/Clock.h"
#include "Platform/Testing.h"
#include "Platform/Wlan.h"
#include "Platform/WlanBackEnd.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <thread>

using namespace Tovik::Network;
using Platform::Wlan;
using Platform::WlanSimulation;
using Tovik::Network::Private::WlanDevice;
using Tovik::Network::Private::WlanProfileXml;

namespace {

const QString kIf = QStringLiteral("wlan0");

// The defaults 7 and 4 are WPA2PSK and AES in the tables tested below; an empty profile name means
// that the list names no profile for the network.
Platform::WlanAvailableNetwork Network(
    QByteArray ssid, unsigned quality, unsigned auth = 7, unsigned cipher = 4, const QString& profile = QString())
{
    Platform::WlanAvailableNetwork n;
    n.ssid = ssid;
    n.quality = quality;
    n.authAlgorithm = auth;
    n.cipherAlgorithm = cipher;
    n.profileName = profile;
    return n;
}

TEST(WlanProfileXmlTest, WritesTheProfileExactly)
{
    // Starts as the opposite of the expected answer, so a true value can only have been written by
    // the call.
    bool key = false;
    const QString auth = WlanProfileXml::AuthenticationText(7, &key);
    EXPECT_TRUE(key);
    // Compared whole, tabs included. This form of Build writes one name both as the profile's and
    // as the SSID's, and the & and < in the name and in the pass phrase must come out escaped.
    EXPECT_EQ(QStringLiteral(
                  "<?xml version=\"1.0\" encoding=\"US-ASCII\"?><WLANProfile "
                  "xmlns=\"http://www.microsoft.com/networking/WLAN/profile/v1\">\t<name>Caf&amp;&lt;e&gt;</name>\t"
                  "<SSIDConfig>\t\t<SSID>\t\t\t<name>Caf&amp;&lt;e&gt;</name>\t\t</SSID>\t</SSIDConfig>\t"
                  "<connectionType>ESS</connectionType>\t<connectionMode>manual</connectionMode>\t<MSM>\t\t<security>"
                  "\t\t\t<authEncryption>\t\t\t\t<authentication>WPA2PSK</authentication>\t\t\t\t<encryption>AES"
                  "</encryption>\t\t\t\t<useOneX>false</useOneX>\t\t\t</authEncryption>\t\t\t<sharedKey><keyType>"
                  "passPhrase</keyType><protected>false</protected><keyMaterial>p&amp;ss&lt;1</keyMaterial>"
                  "</sharedKey>\t\t</security>\t</MSM></WLANProfile>"),
        WlanProfileXml::Build(
            QStringLiteral("Caf&<e>"), auth, WlanProfileXml::EncryptionText(4), key, QStringLiteral("p&ss<1")));
}

TEST(WlanProfileXmlTest, SecurityTables)
{
    struct Case
    {
        unsigned auth;
        const char* text;
        bool key;
    };
    // Types 3 and 5 share one text. 8 stands for an unknown type: empty text and no key.
    const Case auths[] = {{1, "open", false}, {2, "shared", true}, {3, "WPA", true}, {4, "WPAPSK", true},
        {5, "WPA", true}, {6, "WPA2", true}, {7, "WPA2PSK", true}, {8, "", false}};
    for (const Case& c : auths) {
        // Seeded with the wrong answer, so a call that leaves the flag untouched fails the row.
        bool key = !c.key;
        EXPECT_EQ(QString::fromLatin1(c.text), WlanProfileXml::AuthenticationText(c.auth, &key)) << c.auth;
        EXPECT_EQ(c.key, key) << c.auth;
    }
    // Three different cipher numbers give WEP, and the unknown 3 gives an empty text.
    const std::pair<unsigned, const char*> ciphers[] = {
        {0, "none"}, {1, "WEP"}, {5, "WEP"}, {0x101, "WEP"}, {2, "TKIP"}, {4, "AES"}, {3, ""}};
    for (const auto& c : ciphers)
        EXPECT_EQ(QString::fromLatin1(c.second), WlanProfileXml::EncryptionText(c.first)) << c.first;
    // No key element without a pass phrase, or where no key is needed.
    EXPECT_FALSE(
        WlanProfileXml::Build(QStringLiteral("n"), QStringLiteral("WPA2PSK"), QStringLiteral("AES"), true, QString())
            .contains(QStringLiteral("sharedKey")));
    EXPECT_FALSE(WlanProfileXml::Build(
        QStringLiteral("n"), QStringLiteral("open"), QStringLiteral("WEP"), false, QStringLiteral("secret"))
                     .contains(QStringLiteral("secret")));
}

class WlanDeviceTest : public RootedTest
{
protected:
    // The interface has to exist before Start, so that the device finds it when it initializes.
    void SetUp() override
    {
        Platform::Clock::UseSimulated(1000000);
        Wlan::UseSimulated();
        WlanSimulation::AddInterface(kIf, QStringLiteral("Intel(R) Wireless-AC 9560 - Packet Scheduler"));
    }

    // The device goes before the platform is reset and before the journal its events write to is
    // destroyed. Where Start was not called the pointer is null, and deleting it does nothing.
    void TearDown() override
    {
        delete device_;
        Platform::Testing::Reset();
    }

    // Subscribes before Initialize so that no early state is lost, then waits for the first one.
    // The prefix is cut off: DEVICE_STATE_Ready is recorded as Ready.
    void Start()
    {
        device_ = WlanDevice::CreateInstance(nullptr);
        subscriptions_.On(device_->DeviceStateChanged, [this](DEVICE_KIND, DEVICE_STATE s) {
            journal_.Add(DeviceStateHelper::DEVICE_STATE_ToString(s).mid(int(strlen("DEVICE_STATE_"))));
        });
        device_->Initialize();
        ASSERT_TRUE(device_->IsInitialized());
        device_->Start();
        device_->Refresh(false);
        ASSERT_TRUE(journal_.WaitForCount(1));
    }

    // The state raised after the next scan completes.
    QString Scan()
    {
        // Taken before the scan completes, because the event may come at once. With 1 entry
        // present it waits for 2 and returns the one at index 1. An event still on its way from an
        // earlier step would be taken for the scan's, so callers wait for those first. If the wait
        // runs out, value gives an empty string and the caller's comparison fails without reading
        // past the end.
        const int count = journal_.Entries().size();
        WlanSimulation::CompleteScan(kIf);
        EXPECT_TRUE(journal_.WaitForCount(count + 1));
        return journal_.Entries().value(count);
    }

    Subscriptions subscriptions_;
    Journal journal_;
    WlanDevice* device_ = nullptr;
};

TEST_F(WlanDeviceTest, ListsNetworksWithoutHiddenOnesAndDuplicates)
{
    Start();
    // The SSID of three zero bytes is the hidden network. "home" comes twice and must be listed
    // once, at its first place; its profile is named in the second entry only, so the lookup must
    // not stop at the first.
    WlanSimulation::SetNetworks(kIf,
        {Network(QByteArray("\0\0\0", 3), 90), Network("home", 40),
            Network("home", 60, 7, 4, QStringLiteral("Home profile")), Network("cafe", 30)});
    EXPECT_EQ(QStringLiteral("Ready"), Scan());
    EXPECT_EQ((QStringList{QStringLiteral("home"), QStringLiteral("cafe")}), device_->GetAvailableNetworks());
    NetworkStatistics statistics;
    device_->UpdateNetworkStatisticsSignal(statistics);
    // The hidden network's quality counts.
    EXPECT_EQ(90, statistics.GetSignalQualityPercent());
    // Strength is worked out from quality as half of it less 100: 90 / 2 - 100 = -55.
    EXPECT_EQ(-55, statistics.GetSignalStrength());
    // A known profile is handed out as it is when no pass phrase is typed.
    EXPECT_EQ(
        QStringLiteral("Home profile"), device_->GetExternalConnectionProfileName(QStringLiteral("home"), QString()));

    // With no network in reach a finished scan leads back to Scanning, not to Ready. The same
    // statistics object is used again, so the old 90 and -55 have to be overwritten with -1 for no
    // quality and -100, the bottom of the scale.
    WlanSimulation::SetNetworks(kIf, {});
    EXPECT_EQ(QStringLiteral("Scanning"), Scan());
    device_->UpdateNetworkStatisticsSignal(statistics);
    EXPECT_EQ(-1, statistics.GetSignalQualityPercent());
    EXPECT_EQ(-100, statistics.GetSignalStrength());
}

TEST_F(WlanDeviceTest, RadioTable)
{
    Start();
    // One network in the list is what makes Ready the state to return to when both radios are on.
    WlanSimulation::SetNetworks(kIf, {Network("home", 40)});
    Scan();
    struct Case
    {
        int hardware;
        int software;
        const char* state;
    };
    // The order matters, since a row starts from the radio state the row before it left. Hardware
    // off or unknown gives HardwareOff even with the software switch on.
    const Case cases[] = {{Wlan::RadioOn, Wlan::RadioOff, "SoftwareOff"},
        {Wlan::RadioOff, Wlan::RadioOn, "HardwareOff"}, {Wlan::RadioUnknown, Wlan::RadioOn, "HardwareOff"},
        {Wlan::RadioOn, Wlan::RadioOn, "Ready"},
        // The notification says off; the query of an unknown radio keeps what is stored.
        {Wlan::RadioOn, Wlan::RadioUnknown, "SoftwareOff"}, {Wlan::RadioOn, Wlan::RadioOn, "Ready"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        // Ready and SoftwareOff are expected more than once, so an entry from an earlier row must
        // not satisfy this row's wait.
        journal_.Clear();
        WlanSimulation::SetRadio(kIf, c.hardware, c.software);
        WlanSimulation::CompleteScan(kIf);
        EXPECT_TRUE(journal_.WaitFor(QString::fromLatin1(c.state))) << journal_.Entries().join(' ').toStdString();
    }
    // Turning off is tried from a connection as well. The SoftwareOff of the fifth row went with
    // the last clear, so the final wait needs a new one.
    WlanSimulation::SetInterfaceState(kIf, Wlan::Connected);
    EXPECT_TRUE(journal_.WaitFor(QStringLiteral("Connected")));
    EXPECT_TRUE(device_->TurnOff());
    EXPECT_TRUE(journal_.WaitFor(QStringLiteral("SoftwareOff")));
}

TEST_F(WlanDeviceTest, WritesProfilesFromTheAdvertisedSecurity)
{
    Start();
    // "home" is listed as WPA2PSK with AES and again as open with no cipher, which would need no
    // key. "open" has authentication 1, for which AuthenticationText asks for no key, so the
    // device has to conclude from the cipher 0x101, WEP, that one is needed.
    WlanSimulation::SetNetworks(
        kIf, {Network("home", 40, 7, 4), Network("home", 50, 1, 0), Network("open", 20, 1, 0x101)});
    Scan();
    // The call returns the profile's name and, where there is no profile yet, writes one as a side
    // effect; the checks below read it back from the simulation.
    EXPECT_EQ(QStringLiteral("home"),
        device_->GetExternalConnectionProfileName(QStringLiteral("home"), QStringLiteral("one")));
    // The first entry's security is used.
    const QString home = WlanSimulation::Profiles(kIf).value(QStringLiteral("home"));
    EXPECT_TRUE(home.contains(QStringLiteral("<keyMaterial>one<")));
    EXPECT_TRUE(home.contains(QStringLiteral("WPA2PSK")));
    // Open with WEP: the key is needed all the same.
    EXPECT_EQ(QStringLiteral("open"),
        device_->GetExternalConnectionProfileName(QStringLiteral("open"), QStringLiteral("abcde")));
    const QString open = WlanSimulation::Profiles(kIf).value(QStringLiteral("open"));
    EXPECT_TRUE(open.contains(QStringLiteral("<keyMaterial>abcde<"))) << open.toStdString();
    EXPECT_TRUE(open.contains(QStringLiteral("<authentication>open<"))) << open.toStdString();
    // Another letter case is another network.
    EXPECT_EQ(QString(), device_->GetExternalConnectionProfileName(QStringLiteral("HOME"), QStringLiteral("x")));
    WlanSimulation::FailCall(QStringLiteral("SetProfile"), Wlan::AccessDenied);
    EXPECT_EQ(QString(), device_->GetExternalConnectionProfileName(QStringLiteral("cafe"), QStringLiteral("three")));
}

// A profile the machine already has is used as it stands, whatever pass phrase is typed: one named
// apart from its network keeps its SSID and its key.
TEST_F(WlanDeviceTest, AnExistingProfileIsLeftAsItIs)
{
    Start();
    // A handle apart from the device's, used to store profiles as another program on the machine
    // would.
    Wlan::Handle handle = 0;
    uint32_t version = 0;
    ASSERT_EQ(uint32_t(Wlan::Success), Wlan::OpenHandle(2, &version, &handle));
    // Build puts "office" in both names. The text replaced reaches as far as the SSIDConfig tag,
    // so only the profile's own name changes and the SSID stays "office".
    const QString office = WlanProfileXml::Build(
        QStringLiteral("office"), QStringLiteral("WPA2PSK"), QStringLiteral("AES"), true, QStringLiteral("old key"))
                               .replace(QStringLiteral("\t<name>office</name>\t<SSIDConfig>"),
                                   QStringLiteral("\t<name>Office profile</name>\t<SSIDConfig>"));
    const QString home = WlanProfileXml::Build(
        QStringLiteral("home"), QStringLiteral("WPA2PSK"), QStringLiteral("AES"), true, QStringLiteral("old key"));
    for (const QString& xml : {office, home})
        ASSERT_EQ(uint32_t(Wlan::Success), Wlan::SetProfile(handle, kIf, 0, xml, false, nullptr));
    Wlan::CloseHandle(handle);
    // The network list names the profile of "office"; that of "home" is not listed, so writing it
    // meets the existing one.
    WlanSimulation::SetNetworks(
        kIf, {Network("office", 40, 7, 4, QStringLiteral("Office profile")), Network("home", 40)});
    Scan();
    // The whole map is kept, so a profile added, removed or altered by any row shows up in the
    // comparison.
    const QMap<QString, QString> before = WlanSimulation::Profiles(kIf);
    // Also guards the replacement above: had its text not matched, there would be no profile of
    // this name and the value would be empty.
    ASSERT_TRUE(before.value(QStringLiteral("Office profile")).contains(QStringLiteral("<name>office</name>")));

    // The first two rows take the name from the network list, with and without a pass phrase. The
    // third has no name in the list and must still return the existing profile, with its old key.
    const struct
    {
        const char* network;
        const char* passPhrase;
        const char* profile;
    } rows[] = {
        {"office", "", "Office profile"},
        {"office", "new key", "Office profile"},
        {"home", "new key", "home"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.network) + " / " + row.passPhrase);
        EXPECT_EQ(QLatin1String(row.profile),
            device_->GetExternalConnectionProfileName(QLatin1String(row.network), QLatin1String(row.passPhrase)));
        // Compared after every row, so the trace names the row that wrote something.
        EXPECT_EQ(before, WlanSimulation::Profiles(kIf));
    }
}

// A key the network refused is told as a failure in authentication, and the pass phrase typed next
// for that network replaces the key of the refused profile, once. Another failure is told as a
// failed connection and leaves the key; a failure of another interface tells nothing.
TEST_F(WlanDeviceTest, ARefusedKeyIsToldAndReplacedByTheNextPassPhrase)
{
    Start();
    // Failures go into the same journal as the states, so the counts below cover both kinds of
    // entry.
    subscriptions_.On(device_->ConnectionFailed,
        [this](DEVICE_KIND, QString phase) { journal_.Add(QStringLiteral("ConnectionFailed ") + phase); });
    Wlan::Handle handle = 0;
    uint32_t version = 0;
    ASSERT_EQ(uint32_t(Wlan::Success), Wlan::OpenHandle(2, &version, &handle));
    // This form of Build takes the profile's name and the SSID separately; the two must differ for
    // the SSID check further down to mean anything.
    const QString office = WlanProfileXml::Build(QStringLiteral("Office profile"), QStringLiteral("office"),
        QStringLiteral("WPA2PSK"), QStringLiteral("AES"), true, QStringLiteral("old key"));
    ASSERT_EQ(uint32_t(Wlan::Success), Wlan::SetProfile(handle, kIf, 0, office, false, nullptr));
    Wlan::CloseHandle(handle);
    // The arrival refreshes the state and the network list, each raising a state of its own: both
    // must be in before the scan, or the scan's wait could end on one of them.
    const int beforeArrival = journal_.Entries().size();
    WlanSimulation::AddInterface(QStringLiteral("wlan1"), QStringLiteral("USB Wi-Fi"));
    ASSERT_TRUE(journal_.WaitForCount(beforeArrival + 2));
    WlanSimulation::SetNetworks(kIf, {Network("office", 40, 7, 4, QStringLiteral("Office profile"))});
    Scan();

    // Nothing waits for this failure, as none should be told. Had it been, the count of
    // "ConnectionFailed Auth" below would be 2 and not 1.
    WlanSimulation::FailConnection(
        QStringLiteral("wlan1"), QStringLiteral("Office profile"), Wlan::ReasonAuthenticationFailed);
    WlanSimulation::FailConnection(kIf, QStringLiteral("Office profile"), Wlan::ReasonUnknown);
    ASSERT_TRUE(journal_.WaitFor(QStringLiteral("ConnectionFailed Unknown")));
    // A pass phrase is offered after a failure that does not blame the key: the name is returned
    // and the stored text stays the same to the letter.
    EXPECT_EQ(QStringLiteral("Office profile"),
        device_->GetExternalConnectionProfileName(QStringLiteral("office"), QStringLiteral("typed key")));
    EXPECT_EQ(office, WlanSimulation::Profiles(kIf).value(QStringLiteral("Office profile")));

    WlanSimulation::FailConnection(kIf, QStringLiteral("Office profile"), Wlan::ReasonAuthenticationFailed);
    ASSERT_TRUE(journal_.WaitFor(QStringLiteral("ConnectionFailed Auth")));
    EXPECT_EQ(1, journal_.Entries().count(QStringLiteral("ConnectionFailed Auth")));
    // This time the key was refused, so the same kind of call rewrites the profile under its old
    // name.
    EXPECT_EQ(QStringLiteral("Office profile"),
        device_->GetExternalConnectionProfileName(QStringLiteral("office"), QStringLiteral("new key")));
    const QString written = WlanSimulation::Profiles(kIf).value(QStringLiteral("Office profile"));
    EXPECT_TRUE(written.contains(QStringLiteral("<keyMaterial>new key</keyMaterial>"))) << written.toStdString();
    // The rewritten profile must keep the network's SSID; building it from the profile's name
    // alone would put "Office profile" here.
    EXPECT_TRUE(written.contains(QStringLiteral("<SSID>\t\t\t<name>office</name>"))) << written.toStdString();

    // The refusal was used up by the rewrite, so a further pass phrase without a new refusal
    // changes nothing.
    EXPECT_EQ(QStringLiteral("Office profile"),
        device_->GetExternalConnectionProfileName(QStringLiteral("office"), QStringLiteral("third key")));
    EXPECT_EQ(written, WlanSimulation::Profiles(kIf).value(QStringLiteral("Office profile")));

    // Refused again, and the user writes a key of their own into the profile before the next offer:
    // the profile is theirs, and the offer's pass phrase is not written over it.
    const int beforeRefusal = journal_.Entries().size();
    // Waits by count, because the journal already holds a "ConnectionFailed Auth" from the first
    // refusal and a wait for that text could end on it.
    WlanSimulation::FailConnection(kIf, QStringLiteral("Office profile"), Wlan::ReasonAuthenticationFailed);
    ASSERT_TRUE(journal_.WaitForCount(beforeRefusal + 1));
    const QString users = WlanProfileXml::Build(QStringLiteral("Office profile"), QStringLiteral("office"),
        QStringLiteral("WPA2PSK"), QStringLiteral("AES"), true, QStringLiteral("the user's key"));
    ASSERT_EQ(uint32_t(Wlan::Success), Wlan::OpenHandle(2, &version, &handle));
    // Here the overwrite argument is true, since a profile of this name exists; the earlier calls
    // stored new ones and passed false.
    ASSERT_EQ(uint32_t(Wlan::Success), Wlan::SetProfile(handle, kIf, 0, users, true, nullptr));
    Wlan::CloseHandle(handle);
    EXPECT_EQ(QStringLiteral("Office profile"),
        device_->GetExternalConnectionProfileName(QStringLiteral("office"), QStringLiteral("operator's key")));
    // The refusal was still open when the user's key was stored, so the device has to notice that
    // the profile is no longer the one that was refused.
    EXPECT_EQ(users, WlanSimulation::Profiles(kIf).value(QStringLiteral("Office profile")));
}

TEST_F(WlanDeviceTest, InterfaceRemovalMakesItAbsent)
{
    Start();
    // An interface that is not the device's goes first; the removal that counts is the next one.
    WlanSimulation::RemoveInterface(QStringLiteral("other"));
    WlanSimulation::RemoveInterface(kIf);
    EXPECT_TRUE(journal_.WaitFor(QStringLiteral("Absent")));
    // Read after the wait, since the removal may reach the device later than the call. No
    // identifier is left once the interface is gone.
    EXPECT_EQ(QString(), device_->GetExclusivityId());
}

TEST_F(WlanDeviceTest, VersionOneCannotTurnTheRadio)
{
    // Set before Start, so that the device meets version 1 from its first contact with the Wi-Fi
    // service. The radio switch is then both reported as unsupported and refused when tried.
    WlanSimulation::SetVersion(1);
    Start();
    EXPECT_FALSE(device_->IsTurnOffSupported());
    EXPECT_FALSE(device_->TurnOff());
}

// What the device's destructor relies on: once the handle's notifications are stopped, a callback
// another thread was inside has ended and none comes after; a callback may stop its own handle.
TEST_F(WlanDeviceTest, StoppedNotificationsHaveEndedWhenTheStopReturns)
{
    Platform::WlanNotification scanned;
    scanned.source = Wlan::SourceAcm;
    scanned.code = Wlan::AcmScanComplete;
    scanned.interfaceId = kIf;
    Wlan::Handle handle = 0;
    uint32_t version = 0;
    ASSERT_EQ(uint32_t(Wlan::Success), Wlan::OpenHandle(2, &version, &handle));
    // entered tells the test that the callback is running; release holds it there until the test
    // lets go. Together they fix the overlap without relying on timing.
    std::promise<void> entered;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // Atomic because the callback runs on another thread while the test reads them.
    std::atomic<bool> inside{false};
    std::atomic<int> calls{0};
    ASSERT_EQ(uint32_t(Wlan::Success),
        Wlan::RegisterNotification(handle, Wlan::SourceAll, [&](const Platform::WlanNotification&) {
            inside = true;
            // Only the first call blocks. A second set_value on the same promise would throw, so a
            // stray later call is merely counted.
            if (calls++ == 0) {
                entered.set_value();
                released.wait();
            }
            inside = false;
        }));
    // The callback runs on the thread that announces, so this needs a thread of its own; the test
    // would otherwise block in it and could not release it.
    std::thread backEnd([&] { Platform::AnnounceWlanNotification(scanned); });
    // The stop must begin while the callback is inside, not before it has been entered.
    entered.get_future().wait();
    // The async policy is required: a deferred task would not start until get, and wait_for would
    // report deferred in place of a timeout.
    auto stopped = std::async(std::launch::async,
        [&] { return Wlan::RegisterNotification(handle, Wlan::SourceNone, Wlan::Callback()); });
    // Still waiting after 200 ms means the stop is held up by the running callback.
    EXPECT_EQ(std::future_status::timeout, stopped.wait_for(std::chrono::milliseconds(200)))
        << "the stop returned while the callback ran";
    release.set_value();
    EXPECT_EQ(uint32_t(Wlan::Success), stopped.get());
    // Checked before the join, so it is the stop's return, not the end of the thread, that shows
    // the callback has finished.
    EXPECT_FALSE(inside);
    backEnd.join();
    // Announced after the stop: the count must remain 1.
    Platform::AnnounceWlanNotification(scanned);
    EXPECT_EQ(1, calls);

    uint32_t stopResult = 0;
    uint32_t closeResult = 0;
    // The handle is still open after the stop and takes a new registration.
    ASSERT_EQ(uint32_t(Wlan::Success),
        Wlan::RegisterNotification(handle, Wlan::SourceAll, [&](const Platform::WlanNotification&) {
            // Called from inside the handle's own callback. Waiting here for running callbacks to
            // end would wait for itself for ever, so the stop and the close must both return. The
            // close also ends the handle's use, and nothing closes it again afterwards.
            stopResult = Wlan::RegisterNotification(handle, Wlan::SourceNone, Wlan::Callback());
            closeResult = Wlan::CloseHandle(handle);
        }));
    Platform::AnnounceWlanNotification(scanned);
    EXPECT_EQ(uint32_t(Wlan::Success), stopResult);
    EXPECT_EQ(uint32_t(Wlan::Success), closeResult);
}

}
