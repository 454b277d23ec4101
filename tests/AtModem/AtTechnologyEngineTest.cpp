#include "AtEngineFixture.h"

using namespace Tovik::Network;
using namespace Tovik::Network::Private::Facilities;
using AtModemSimulator::AtModem;
using AtModemSimulator::Profile;
using AtModemSimulator::Technology;

namespace {

class AtTechnologyEngineTest : public AtEngineTest
{
protected:
    // Runs polls until the last one has finished: a poll ends with the operator read, and the
    // next poll cannot start before the clock moves again.
    bool PollUntil(const std::function<bool()>& condition)
    {
        for (int i = 0; i < 20; ++i) {
            const int before = CommandCount("AT+COPS=3,2");
            Poll();
            if (!modem_->WaitForTranscript(
                    [&](const std::vector<AtModem::TranscriptEntry>& entries) {
                        int count = 0;
                        for (const auto& e : entries)
                            count += e.kind == AtModem::TranscriptEntry::Kind::Command
                                    && AtModemSimulator::CommandMatches("AT+COPS=3,2", e.text)
                                ? 1
                                : 0;
                        return count > before;
                    },
                    10000))
                return false;
            if (condition())
                return true;
        }
        return false;
    }
};

} // namespace

// Each dialect's own report gives the connection mode, read first by the initialisation and
// then by every poll.
TEST_F(AtTechnologyEngineTest, InitialisationAndPollReadEachDialectsTechnology)
{
    const struct
    {
        Profile profile;
        Technology technology;
        DEVICE_CONNECTION_MODE mode;
    } cases[] = {
        {Profile::Huawei, Technology::Lte, DEVICE_CONNECTION_MODE_Lte},
        {Profile::Huawei, Technology::Hsdpa, DEVICE_CONNECTION_MODE_Hsdpa},
        {Profile::Dravo, Technology::HspaPlus, DEVICE_CONNECTION_MODE_HspaPlus},
        {Profile::DravoIcera, Technology::Edge, DEVICE_CONNECTION_MODE_Edge},
        {Profile::WqKavo, Technology::Lte, DEVICE_CONNECTION_MODE_Lte},
        {Profile::ArvelleLteBrisk, Technology::Umts, DEVICE_CONNECTION_MODE_Umts},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(Open(c.profile, [&](AtModem& modem) { modem.SetTechnology(c.technology); }));
        EXPECT_EQ(engine_->GetConnectionMode(), c.mode);
        modem_->SetTechnology(c.technology == Technology::Lte ? Technology::Umts : Technology::Lte);
        EXPECT_TRUE(PollUntil([&] { return engine_->GetConnectionMode() != c.mode; })) << int(c.mode);
        modem_->SetTechnology(c.technology);
        EXPECT_TRUE(PollUntil([&] { return engine_->GetConnectionMode() == c.mode; })) << int(c.mode);
        engine_.reset();
        modem_.reset();
    }
}

TEST_F(AtTechnologyEngineTest, LteMeasurementsOfEachDialect)
{
    ASSERT_TRUE(Open(Profile::Huawei, [](AtModem& modem) { modem.SetTechnology(Technology::Lte); }));
    EXPECT_TRUE(PollUntil([&] { return engine_->GetSinr() == 15; }));
    engine_.reset();
    modem_.reset();

    ASSERT_TRUE(Open(Profile::WqKavo, [](AtModem& modem) { modem.SetTechnology(Technology::Lte); }));
    EXPECT_TRUE(PollUntil([&] { return engine_->GetSinr() == 12; }));
    EXPECT_EQ(engine_->GetRsrp(), -85);
    EXPECT_DOUBLE_EQ(engine_->GetRsrq(), -9.0);
    modem_->SetTechnology(Technology::Umts);
    EXPECT_TRUE(PollUntil([&] { return engine_->GetSinr() == 127 && engine_->GetRsrp() == 127; }));
}

namespace {

struct PreferenceEvents
{
    Recorder events;
    void Completed(bool ok) { events.Add(QStringLiteral("ConnectionModePreferenceChangeCompleted:%0").arg(ok)); }
};

} // namespace

// Each dialect's setter reaches its modem, and the next poll reads the same preference back.
TEST_F(AtTechnologyEngineTest, PreferenceSetAndReadBack)
{
    const struct
    {
        Profile profile;
        DEVICE_CONNECTION_MODE_PREFERENCE preference;
        const char* command;
    } cases[] = {
        {Profile::Huawei, DEVICE_CONNECTION_MODE_PREFERENCE_3gOnly, "AT^SYSCFGEX=\"02\",*"},
        {Profile::Dravo, DEVICE_CONNECTION_MODE_PREFERENCE_2gPreferred, "AT+XSNT=0,0,1"},
        {Profile::WqKavo, DEVICE_CONNECTION_MODE_PREFERENCE_LtePreferred, "AT^QCNCFG=\"030201\""},
        {Profile::DravoIcera, DEVICE_CONNECTION_MODE_PREFERENCE_2gPreferred, "AT%IPSYS=2"},
        {Profile::ArvelleBrisk, DEVICE_CONNECTION_MODE_PREFERENCE_LteOnly, "AT+SYSSEL=,5,0,0"},
    };
    for (const auto& c : cases) {
        PreferenceEvents preference;
        ASSERT_TRUE(Open(c.profile));
        engine_->ConnectionModePreferenceChangeCompleted +=
            Tovik::System::Delegate<void(bool)>(&preference, &PreferenceEvents::Completed);
        engine_->SetConnectionModePreference(c.preference);
        EXPECT_EQ(engine_->GetConnectionModePreference(), c.preference);
        ASSERT_TRUE(preference.events.WaitForItem(QStringLiteral("ConnectionModePreferenceChangeCompleted:1")));
        EXPECT_EQ(CommandCount(c.command), 1) << c.command;
        EXPECT_TRUE(PollUntil([&] { return CommandCount("AT+COPS=3,2") > 0; }));
        EXPECT_EQ(engine_->GetConnectionModePreference(), c.preference);
        EXPECT_FALSE(ProcessLog().contains(QLatin1String("Unknown value from"))); // read, not just kept
        engine_.reset();
        modem_.reset();
    }
}

// A modem that refuses the newer form of the setter is given the older one, and only then; the
// change fails when it refuses both.
TEST_F(AtTechnologyEngineTest, PreferenceFallsBackToTheOlderForm)
{
    const struct
    {
        std::vector<const char*> refused;
        int olderFormSent;
        bool completed;
    } cases[] = {
        {{}, 0, true},
        {{"AT^SYSCFGEX=*"}, 1, true},
        {{"AT^SYSCFGEX=*", "AT^SYSCFG=*"}, 1, false},
    };
    for (const auto& c : cases) {
        PreferenceEvents preference;
        ASSERT_TRUE(Open(Profile::Huawei, [&](AtModemSimulator::AtModem& modem) {
            for (const char* pattern : c.refused)
                modem.SetCommandError(pattern, AtModemSimulator::AtModem::ErrorKind::Cme, 100);
        }));
        engine_->ConnectionModePreferenceChangeCompleted +=
            Tovik::System::Delegate<void(bool)>(&preference, &PreferenceEvents::Completed);
        engine_->SetConnectionModePreference(DEVICE_CONNECTION_MODE_PREFERENCE_2gOnly);
        ASSERT_TRUE(preference.events.WaitForItem(
            QStringLiteral("ConnectionModePreferenceChangeCompleted:%0").arg(c.completed)));
        EXPECT_EQ(CommandCount("AT^SYSCFGEX=\"01\",*"), 1);
        EXPECT_EQ(CommandCount("AT^SYSCFG=13,1,3fffffff,2,4"), c.olderFormSent) << c.refused.size();
        engine_.reset();
        modem_.reset();
    }
}

// With the service's settings a modem left in 3G preferred is moved to LTE preferred when it is
// opened; one in a single technology is left alone.
TEST_F(AtTechnologyEngineTest, InitialisationResetsPreferredModes)
{
    const struct
    {
        const char* stored;
        int resets;
    } cases[] = {{"0,0,2", 1}, {"2,0,0", 0}};
    for (const auto& c : cases) {
        StartModem(Profile::Dravo);
        modem_->SetReply("AT+XSNT?", {std::string("+XSNT: ") + c.stored, "OK"});
        CreateEngine();
        engine_->SetConnectionModePreferenceSettings(false, true);
        PreferenceEvents preference;
        engine_->ConnectionModePreferenceChangeCompleted +=
            Tovik::System::Delegate<void(bool)>(&preference, &PreferenceEvents::Completed);
        ASSERT_TRUE(
            engine_->OpenDevice(FindAtPort(Dialect(Profile::Dravo).deviceModel), Dialect(Profile::Dravo).model));
        if (c.resets) {
            ASSERT_TRUE(preference.events.WaitForItem(QStringLiteral("ConnectionModePreferenceChangeCompleted:1")));
            EXPECT_EQ(engine_->GetConnectionModePreference(), DEVICE_CONNECTION_MODE_PREFERENCE_LtePreferred);
        } else {
            EXPECT_EQ(engine_->GetConnectionModePreference(), DEVICE_CONNECTION_MODE_PREFERENCE_3gOnly);
        }
        EXPECT_EQ(CommandCount("AT+XSNT=0,0,2"), c.resets) << c.stored;
        engine_.reset();
        modem_.reset();
    }
}
