/*
 * Checks how the {bs_status} placeholder of a self-service address becomes a query built from the
 * properties published under App, and how its closing check value is computed. The cases compare
 * whole strings, so a changed field order or rounding shows up too.
 */
#include "Actions/VozidApplicationActions.h"

#include "GuiTest.h"

#include "GuiUnits/GuiPropertiesUnit.h"
#include "GuiUnits/GuiUnitsTree.h"
#include "GuiUnits/GuiUnitsTreeNode.h"

#include <QVariantMap>

using Tovik::VozidApplicationActions;

namespace {

class BsStatusTest : public GuiTest
{
protected:
    // Leaves a properties unit in the tree even for an empty map. That gives a query of zeros,
    // while having no unit leaves the address unexpanded.
    void Publish(const QVariantMap& values)
    {
        auto* properties = new Tovik::GuiUnits::GuiPropertiesUnit(QStringLiteral("Properties"));
        Tovik::GuiUnits::GuiUnitsTree::Root()[QStringLiteral("App")].AddChildUnit(properties);
        for (auto it = values.begin(); it != values.end(); ++it)
            properties->SetPropertyVariant(it.key(), it.value());
    }
};

// The load status lies one level down, in a map stored as SelaData.
QVariantMap Sela(int loadStatus) { return {{QStringLiteral("BaseStationLoadStatus"), loadStatus}}; }

// The check values were worked out apart from the client, as the self-service site does.
TEST_F(BsStatusTest, QueryFollowsTheTechnology)
{
    // Fractions are cut toward zero: 23.9 gives 23, and -10.56 times ten gives -105. Colons stay
    // in the LTE station id but are removed from the WiMAX one. Values the technology does not use
    // are left out, such as Imei under WiMAX.
    const struct
    {
        const char* name;
        QVariantMap properties;
        const char* query;
    } cases[] = {
        {"LTE",
            {{"SelaData", Sela(2)}, {"TransmitPower", 23.9}, {"NetworkTechnology", 2}, {"Imei", "356789"},
                {"Iccid", "8970199"}, {"Imsi", "25001123"}, {"BaseStationId", "250:01:1a2b"}, {"SignalStrength", -70},
                {"SignalQuality", 12}, {"ReferenceSignalStrength", -95}, {"ReferenceSignalQuality", -10.56},
                {"MacAddress", "00:1e:aa:bb:cc:dd"}},
            "bs_status=2&tx_powerx10=23&imei=356789&iccid=8970199&imsi=25001123&ecgi=250:01:1a2b&dl_rssi=-70"
            "&dl_sinr=12&dl_rsrp=-95&dl_rsrqx10=-105&tknid=ffd21593"},
        {"WiMAX",
            {{"SelaData", Sela(1)}, {"TransmitPower", -3.7}, {"NetworkTechnology", 1},
                {"MacAddress", "00:1e:aa:bb:cc:dd"}, {"BaseStationId", "25:00:15:2"}, {"SignalStrength", -61},
                {"SignalQuality", 9}, {"Imei", "356789"}},
            "bs_status=1&tx_powerx10=-3&mac=001eaabbccdd&bsid=2500152&dl_rssi=-61&dl_cinr=9&tknid=1ff79da"},
        {"other technology", {{"SelaData", Sela(4)}, {"NetworkTechnology", 3}, {"Imei", "356789"}},
            "bs_status=4&tx_powerx10=0&tknid=661c3130"},
        {"nothing published", {}, "bs_status=0&tx_powerx10=0&tknid=661c2130"},
        {"unconvertible values",
            {{"SelaData", QStringLiteral("x")}, {"TransmitPower", "hot"}, {"NetworkTechnology", "lte"}},
            "bs_status=0&tx_powerx10=0&tknid=661c2130"},
    };
    for (const auto& c : cases) {
        // Starts each row with a fresh tree, so that properties of the row before do not carry
        // over. The framework's own TearDown closes the last one.
        GuiTest::TearDown();
        GuiTest::SetUp();
        Publish(c.properties);
        EXPECT_EQ(QStringLiteral("https://self.example/care?%1#%1").arg(QLatin1String(c.query)),
            VozidApplicationActions::ExpandBsStatus(
                QStringLiteral("https://self.example/care?{bs_status}#{bs_status}")))
            << c.name;
    }
}

TEST_F(BsStatusTest, CheckValue)
{
    EXPECT_EQ(0u, VozidApplicationActions::ComputeBsStatusToken(QString()));
    EXPECT_EQ(0x41u, VozidApplicationActions::ComputeBsStatusToken(QStringLiteral("A")));
    // The second character goes in complemented and shifted by one.
    EXPECT_EQ(0x1ff3bu, VozidApplicationActions::ComputeBsStatusToken(QStringLiteral("AB")));
}

TEST_F(BsStatusTest, WithoutPropertiesTheAddressStaysAsItIs)
{
    const QString url = QStringLiteral("https://self.example/?{bs_status}");
    EXPECT_EQ(url, VozidApplicationActions::ExpandBsStatus(url));
    EXPECT_EQ(1, asserts_.Count(QStringLiteral("properties == NULL")));
    asserts_.Take();
}

}
