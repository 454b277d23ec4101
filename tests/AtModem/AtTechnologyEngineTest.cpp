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
            if (!modem_->WaitForTranscript([&](const std::vector<AtModem::TranscriptEntry>& entries) {
                    int count = 0;
                    for (const auto& e : entries)
                        count += e.kind == AtModem::TranscriptEntry::Kind::Command
                                         && AtModemSimulator::CommandMatches("AT+COPS=3,2", e.text) ? 1 : 0;
                    return count > before;
                }, 10000))
                return false;
            if (condition())
                return true;
        }
        return false;
    }
};

} // namespace

// Each dialect's own report gives the connection mode; on LTE the dialect's measurements follow.
TEST_F(AtTechnologyEngineTest, PollReadsEachDialectsTechnology)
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
