/*
 * Pins down the shared enumerations: their underlying type at compile time, then their text forms,
 * model lookups, technology mapping and group predicates at run time. The fixture puts a sink in
 * place of the desktop's message box, so that a test can count how often an out-of-range value was
 * reported and read the last text. Some helpers report such a value and others quietly return a
 * fallback, and the tests fix which does which. Several tables rely on the numeric values of the
 * members, so renumbering an enumeration shows up here.
 */
#include "Network/DeviceConnectionMode.h"
#include "Network/DeviceKind.h"
#include "Network/DeviceState.h"
#include "Network/FirmwareUpdateResult.h"
#include "Network/Message.h"
#include "Network/Messages/UssdStatus.h"
#include "Network/NetworkTechnology.h"
#include "Network/State.h"
#include "Update/UpdateResult.h"

#include "Platform/Desktop.h"

#include <gtest/gtest.h>

#include <type_traits>

using namespace Tovik::Network;
using namespace Tovik::Update;

namespace {

// The shared enumerations travel as signed 32-bit numbers in messages and files: their type is fixed.
template <typename... Enums> constexpr bool AllAreInt()
{
    // The fold joins one comparison per type with &&, so a single enumeration with another
    // underlying type makes the whole result false and stops the build at the assertion below.
    return (std::is_same<std::underlying_type_t<Enums>, int>::value && ...);
}
static_assert(AllAreInt<DEVICE_KIND, DEVICE_MODEL, STATE, WIFI_STATE, FIXED_STATE, NETWORK_TECHNOLOGY, SIGNAL_LEVEL,
                  SERVICE_LEVEL, PASSWORD_PROTECTION_MODE, DEVICE_REGISTRATION_STATUS, Messages::USSD_STATUS,
                  DEVICE_CONNECTION_MODE, DEVICE_CONNECTION_MODE_PREFERENCE, MESSAGE_KIND, MESSAGE_DIRECTION,
                  MESSAGE_SENDING_STATUS, DEVICE_STATE, FIRMWARE_UPDATE_RESULT, UPDATE_TYPE, UPDATE_RESULT>(),
    "a shared enumeration without the fixed type int");

// Counts the "Unexpected switch value" boxes an out-of-range value raises.
class EnumerationTest : public ::testing::Test
{
protected:
    // The sink captures this fixture, so it has to be removed in TearDown before the object is
    // destroyed; a later box would otherwise write into a dead fixture.
    void SetUp() override
    {
        Platform::Desktop::SetSink([this](const QString&, const QString& text, int) {
            if (text.contains(QStringLiteral("Unexpected switch value: ")))
                ++reports_;
            // Kept for any box, not just the counted ones, so last_ holds the most recent text
            // whatever it says.
            last_ = text;
        });
    }
    void TearDown() override { Platform::Desktop::SetSink(nullptr); }
    int reports_ = 0;
    QString last_;
};

}

TEST_F(EnumerationTest, TextFormsAreTypeUnderscoreMember)
{
    // The last two rows are values with no member: DEVICE_KIND answers "unknown" for both 15 and
    // -1 and raises no box, which the zero count after the loop confirms.
    struct Case
    {
        QString actual;
        const char* expected;
    } cases[] = {
        {STATE_ToString(STATE_DeviceAbsent), "STATE_DeviceAbsent"},
        {STATE_ToString(STATE_PermissionDenied), "STATE_PermissionDenied"},
        {WIFI_STATE_ToString(WIFI_STATE_HardwareOff), "WIFI_STATE_HardwareOff"},
        {FIXED_STATE_ToString(FIXED_STATE_CableUnplugged), "FIXED_STATE_CableUnplugged"},
        {DeviceStateHelper::DEVICE_STATE_ToString(DEVICE_STATE_PermissionDenied), "DEVICE_STATE_PermissionDenied"},
        {DeviceKindHelper::ToString(DEVICE_KIND_Dravo), "DEVICE_KIND_Dravo"},
        {DeviceModelHelper::DEVICE_MODEL_ToString(DEVICE_MODEL_Mbn), "DEVICE_MODEL_Mbn"},
        {DeviceConnectionModeHelper::DEVICE_CONNECTION_MODE_ToString(DEVICE_CONNECTION_MODE_HspaPlus),
            "DEVICE_CONNECTION_MODE_HspaPlus"},
        {DeviceConnectionModeHelper::DEVICE_CONNECTION_MODE_PREFERENCE_ToString(
             DEVICE_CONNECTION_MODE_PREFERENCE_2gOnly),
            "DEVICE_CONNECTION_MODE_PREFERENCE_2gOnly"},
        {FIRMWARE_UPDATE_RESULT_ToString(FIRMWARE_UPDATE_RESULT_DeviceLostOnInstall),
            "FIRMWARE_UPDATE_RESULT_DeviceLostOnInstall"},
        {UPDATE_TYPE_ToString(UPDATE_TYPE_Firmware), "UPDATE_TYPE_Firmware"},
        {UPDATE_RESULT_ToString(UPDATE_RESULT_FirmwareExternalInstallFail),
            "UPDATE_RESULT_FirmwareExternalInstallFail"},
        {DeviceKindHelper::ToString(static_cast<DEVICE_KIND>(15)), "unknown"},
        {DeviceKindHelper::ToString(static_cast<DEVICE_KIND>(-1)), "unknown"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QString::fromLatin1(c.expected), c.actual);
    EXPECT_EQ(0, reports_);
}

TEST_F(EnumerationTest, OutOfRangeTextFormsAssertAndGiveEmptyText)
{
    // STATE runs from 0 to 19, as the predicate table further down shows, so 20 is the first value
    // past its end.
    EXPECT_TRUE(STATE_ToString(static_cast<STATE>(20)).isEmpty());
    EXPECT_TRUE(DeviceStateHelper::DEVICE_STATE_ToString(static_cast<DEVICE_STATE>(20)).isEmpty());
    EXPECT_TRUE(DeviceModelHelper::GetDeviceModelId(static_cast<DEVICE_MODEL>(18)).isEmpty());
    // This mapping returns an enumeration and not a text, so its fallback is the Unknown member;
    // the box is raised all the same.
    EXPECT_EQ(NETWORK_TECHNOLOGY_Unknown,
        DeviceConnectionModeHelper::DEVICE_CONNECTION_MODE_To_NETWORK_TECHNOLOGY(
            static_cast<DEVICE_CONNECTION_MODE>(16)));
    EXPECT_TRUE(UPDATE_RESULT_ToString(static_cast<UPDATE_RESULT>(-1)).isEmpty());
    // The call with -1 was the last one to raise a box, so its value ends the kept text. The check
    // has to stay directly after that call.
    EXPECT_TRUE(last_.endsWith(QStringLiteral("Unexpected switch value: -1"))) << qPrintable(last_);
    // One box for each of the five calls above: a helper that reported twice or stayed silent
    // would change the sum.
    EXPECT_EQ(5, reports_);
}

TEST_F(EnumerationTest, ModelLookups)
{
    // Models without an identifier of their own share "default", and that includes the Unknown
    // member.
    EXPECT_EQ(QStringLiteral("default"), DeviceModelHelper::GetDeviceModelId(DEVICE_MODEL_Mbn));
    EXPECT_EQ(QStringLiteral("default"), DeviceModelHelper::GetDeviceModelId(DEVICE_MODEL_Unknown));
    EXPECT_EQ(QStringLiteral("dravo_icera"), DeviceModelHelper::GetDeviceModelId(DEVICE_MODEL_DravoIcera));
    EXPECT_EQ(QStringLiteral("default"), DeviceModelHelper::GetDeviceModelIdSela(DEVICE_MODEL_Huawei));
    EXPECT_EQ(QStringLiteral("gct"), DeviceModelHelper::GetDeviceModelIdSela(DEVICE_MODEL_Gct));
    // Unlike GetDeviceModelId, which reports an out-of-range model and returns empty text, this
    // lookup falls back to "default" without a box.
    EXPECT_EQ(QStringLiteral("default"), DeviceModelHelper::GetDeviceModelIdSela(static_cast<DEVICE_MODEL>(40)));
    EXPECT_TRUE(DeviceModelHelper::GetThresholdModelName(DEVICE_MODEL_Beceem).isEmpty());
    EXPECT_EQ(QStringLiteral("Intel"), DeviceModelHelper::GetThresholdVendorName(DEVICE_MODEL_Intel_6250));
    EXPECT_EQ(QStringLiteral("KP"), DeviceModelHelper::GetThresholdModelName(DEVICE_MODEL_Intel_6150));
    // The threshold lookups answer with empty text both for a model that has no entry, such as
    // Beceem above, and for a value outside the enumeration, again without a box.
    EXPECT_TRUE(DeviceModelHelper::GetThresholdVendorName(static_cast<DEVICE_MODEL>(-3)).isEmpty());
    EXPECT_EQ(0, reports_);
}

TEST_F(EnumerationTest, ConnectionModeTechnologies)
{
    using H = DeviceConnectionModeHelper;
    // A valid mode can still map to Unknown: limited service does not tell which technology is in
    // use.
    EXPECT_EQ(NETWORK_TECHNOLOGY_Unknown,
        H::DEVICE_CONNECTION_MODE_To_NETWORK_TECHNOLOGY(DEVICE_CONNECTION_MODE_LimitedService));
    EXPECT_EQ(NETWORK_TECHNOLOGY_2g, H::DEVICE_CONNECTION_MODE_To_NETWORK_TECHNOLOGY(DEVICE_CONNECTION_MODE_Edge));
    EXPECT_EQ(NETWORK_TECHNOLOGY_3g, H::DEVICE_CONNECTION_MODE_To_NETWORK_TECHNOLOGY(DEVICE_CONNECTION_MODE_HspaPlus));
    EXPECT_EQ(NETWORK_TECHNOLOGY_Lte, H::DEVICE_CONNECTION_MODE_To_NETWORK_TECHNOLOGY(DEVICE_CONNECTION_MODE_Lte));
    EXPECT_EQ(NETWORK_TECHNOLOGY_Wimax, H::DEVICE_CONNECTION_MODE_To_NETWORK_TECHNOLOGY(DEVICE_CONNECTION_MODE_Wimax));
    EXPECT_EQ(
        NETWORK_TECHNOLOGY_Ethernet, H::DEVICE_CONNECTION_MODE_To_NETWORK_TECHNOLOGY(DEVICE_CONNECTION_MODE_Ethernet));
}

TEST_F(EnumerationTest, GroupPredicates)
{
    // Every STATE against the seven columns: On Off Switching Sim Signal Mode Traffic.
    const char* rows[] = {
        ".x.....",
        "x....x.",
        "x...xx.",
        "x....x.",
        "x...xx.",
        "x...xx.",
        "x...xx.",
        "x...xx.",
        "x...xxx",
        "x......",
        "..x....",
        "..x....",
        ".x...x.",
        ".x...x.",
        "...x...",
        "...x...",
        "...x...",
        "...x...",
        "x...xx.",
        ".x.....",
    };
    // The row index is the numeric value of the state, so a member inserted in the middle shifts
    // every later row. Row 8, "x...xxx", reads: on, with signal level, connection mode and
    // traffic; it is the only row with an x in the traffic column.
    for (int s = 0; s < 20; ++s) {
        const STATE st = static_cast<STATE>(s);
        // The calls stand in the order of the columns; swapping two of them would compare a
        // predicate with the wrong column.
        const bool got[] = {StateHelper::IsOn(st), StateHelper::IsOff(st), StateHelper::IsSwitching(st),
            StateHelper::IsSimState(st), StateHelper::SupportsSignalLevel(st), StateHelper::SupportsConnectionMode(st),
            StateHelper::SupportsTraffic(st)};
        for (int c = 0; c < 7; ++c)
            EXPECT_EQ(rows[s][c] == 'x', got[c]) << "state " << s << " column " << c;
    }
    // A value past the end does not count as on.
    EXPECT_FALSE(StateHelper::IsOn(static_cast<STATE>(25)));

    EXPECT_FALSE(DeviceStateHelper::IsDeviceInitialized(DEVICE_STATE_PermissionDenied));
    EXPECT_TRUE(DeviceStateHelper::IsDeviceInitialized(DEVICE_STATE_Ready));
    // Here an out-of-range value does count as initialised, the opposite of what IsOn answers for
    // an unknown STATE.
    EXPECT_TRUE(DeviceStateHelper::IsDeviceInitialized(static_cast<DEVICE_STATE>(99)));
    EXPECT_FALSE(DeviceStateHelper::IsDeviceSimState(DEVICE_STATE_HardwareOff));
    EXPECT_TRUE(DeviceStateHelper::IsDeviceSimState(DEVICE_STATE_CardUnlockCodeRequired));
    EXPECT_TRUE(DeviceStateHelper::IsDeviceOff(DEVICE_STATE_SoftwareOff));

    EXPECT_TRUE(DeviceKindHelper::IsMainDeviceKind(DEVICE_KIND_Dravo));
    EXPECT_FALSE(DeviceKindHelper::IsMainDeviceKind(DEVICE_KIND_Wlan));
    EXPECT_TRUE(DeviceKindHelper::IsWifiDeviceKind(DEVICE_KIND_Airport));
    EXPECT_TRUE(DeviceKindHelper::IsFixedDeviceKind(DEVICE_KIND_Ethernet));
    EXPECT_FALSE(DeviceKindHelper::IsFixedDeviceKind(static_cast<DEVICE_KIND>(40)));

    EXPECT_TRUE(WifiStateHelper::IsOn(WIFI_STATE_NoNetwork));
    // The change counts from its start: a Wi-Fi device that is turning off is no longer on, while
    // the fixed connection below is already on when it is still obtaining its address.
    EXPECT_FALSE(WifiStateHelper::IsOn(WIFI_STATE_TurningOff));
    EXPECT_TRUE(FixedStateHelper::IsOn(FIXED_STATE_ObtainingIp));
    EXPECT_FALSE(FixedStateHelper::IsOn(FIXED_STATE_DeviceAbsent));

    // The sweep starts below zero and ends past the second range to catch errors at the edges.
    // True is expected for 11 to 19 and 22 to 24, twelve values in all, and false for the
    // neighbours 10, 20, 21 and 25.
    for (int v = -1; v <= 26; ++v) {
        const bool firmware = (v >= 11 && v <= 19) || (v >= 22 && v <= 24);
        EXPECT_EQ(firmware, IsFirmwareUpdateResult(static_cast<UPDATE_RESULT>(v))) << v;
    }
}
