#include "DeviceRoleStates.h"
#include "PreferredWifiNetworks.h"

#include <gtest/gtest.h>

using namespace Tovik;
using namespace Tovik::Network;
using Tovik::System::DateTime;

namespace {

QStringList Names(const QList<PreferredWifiNetworks::Entry>& entries)
{
    QStringList names;
    for (const auto& e : entries)
        names << e.name + QLatin1Char('|') + e.profile;
    return names;
}

}

TEST(PreferredWifiNetworksTest, LinesSplitAtAnyLineEndAndFieldsAtEveryComma)
{
    const QByteArray content("Home,ProfileA\r\n\r\nCafe\rOffice,,extra\n,OnlyProfile\nCaf\xe9,P\n");
    EXPECT_EQ(QStringList({"Home|ProfileA", "Cafe|", "Office|", "|OnlyProfile", QString::fromUtf8("Café|P")}),
        Names(PreferredWifiNetworks::Parse(content)));
    EXPECT_TRUE(PreferredWifiNetworks::Parse(QByteArray("\r\n\n")).isEmpty());
    EXPECT_TRUE(PreferredWifiNetworks::Read(QStringLiteral("/nonexistent/PreferredWifiNetworks.csv")).isEmpty());
}

TEST(PreferredWifiNetworksTest, OneNoticePerCheckAndNoneWithinThirtySeconds)
{
    const QList<PreferredWifiNetworks::Entry> entries = PreferredWifiNetworks::Parse("Home,P1\nCafe,P2\nWork,P3\n");
    QSet<QString> notified;
    DateTime last = DateTime::MinValue;
    PreferredWifiNetworks::Entry found;
    const DateTime t0(1800000000);
    const auto at = [&](long long s) { return DateTime(t0.GetValue() + s); };

    // Two appear at once: the first in file order; the case of a name matters.
    ASSERT_TRUE(
        PreferredWifiNetworks::Check(entries, {"cafe", "Cafe", "Work", "Other"}, at(0), notified, last, &found));
    EXPECT_EQ(QStringLiteral("Cafe"), found.name);
    EXPECT_EQ(QStringLiteral("P2"), found.profile);
    EXPECT_EQ(at(0), last);
    EXPECT_EQ(QSet<QString>({"Cafe", "Work"}), notified);

    // 30 seconds later is still too early, and the set stays as it was.
    EXPECT_FALSE(PreferredWifiNetworks::Check(entries, {"Home"}, at(30), notified, last, &found));
    EXPECT_EQ(QSet<QString>({"Cafe", "Work"}), notified);

    // Work stayed in view and was part of the set: it is not announced while it stays.
    EXPECT_FALSE(PreferredWifiNetworks::Check(entries, {"Cafe", "Work"}, at(31), notified, last, &found));
    EXPECT_EQ(at(0), last);

    // Once Work has left for one check it is new again when it comes back.
    EXPECT_FALSE(PreferredWifiNetworks::Check(entries, {"Cafe"}, at(40), notified, last, &found));
    ASSERT_TRUE(PreferredWifiNetworks::Check(entries, {"Cafe", "Work"}, at(41), notified, last, &found));
    EXPECT_EQ(QStringLiteral("Work"), found.name);
    EXPECT_EQ(at(41), last);

    // An emptied set announces again, but only after the gap.
    notified.clear();
    EXPECT_FALSE(PreferredWifiNetworks::Check(entries, {"Cafe"}, at(60), notified, last, &found));
    EXPECT_TRUE(PreferredWifiNetworks::Check(entries, {"Cafe"}, at(72), notified, last, &found));
}

TEST(DeviceRoleStatesTest, AdapterStatesMapToWhatTheClientsSee)
{
    struct
    {
        DEVICE_STATE device;
        WIFI_STATE wifi;
        FIXED_STATE fixed;
    } cases[] = {
        {DEVICE_STATE_Absent, WIFI_STATE_DeviceAbsent, FIXED_STATE_DeviceAbsent},
        {DEVICE_STATE_SimAbsent, WIFI_STATE_DeviceAbsent, FIXED_STATE_DeviceAbsent},
        {DEVICE_STATE_PasswordRequired, WIFI_STATE_DeviceAbsent, FIXED_STATE_DeviceAbsent},
        {DEVICE_STATE_PasswordResetRequired, WIFI_STATE_DeviceAbsent, FIXED_STATE_DeviceAbsent},
        {DEVICE_STATE_CardUnlockCodeRequired, WIFI_STATE_DeviceAbsent, FIXED_STATE_DeviceAbsent},
        {DEVICE_STATE_HardwareOff, WIFI_STATE_HardwareOff, FIXED_STATE_DeviceAbsent},
        {DEVICE_STATE_SoftwareOff, WIFI_STATE_SoftwareOff, FIXED_STATE_SoftwareOff},
        {DEVICE_STATE_Ready, WIFI_STATE_ReadyToConnect, FIXED_STATE_DeviceAbsent},
        {DEVICE_STATE_Scanning, WIFI_STATE_NoNetwork, FIXED_STATE_CableUnplugged},
        {DEVICE_STATE_WaitAutoconnect, WIFI_STATE_DeviceAbsent, FIXED_STATE_DeviceAbsent},
        {DEVICE_STATE_Connecting, WIFI_STATE_DeviceAbsent, FIXED_STATE_DeviceAbsent},
        {DEVICE_STATE_ObtainingIp, WIFI_STATE_DeviceAbsent, FIXED_STATE_ObtainingIp},
        {DEVICE_STATE_Connected, WIFI_STATE_Connected, FIXED_STATE_Connected},
        {DEVICE_STATE_PermissionDenied, WIFI_STATE_DeviceAbsent, FIXED_STATE_DeviceAbsent},
    };
    for (const auto& c : cases) {
        WIFI_STATE wifi = WIFI_STATE_TurningOn;
        FIXED_STATE fixed = FIXED_STATE_TurningOn;
        EXPECT_TRUE(DeviceRoleStates::ToWifiState(c.device, &wifi));
        EXPECT_TRUE(DeviceRoleStates::ToFixedState(c.device, &fixed));
        EXPECT_EQ(c.wifi, wifi) << c.device;
        EXPECT_EQ(c.fixed, fixed) << c.device;
    }
    WIFI_STATE wifi;
    FIXED_STATE fixed;
    EXPECT_FALSE(DeviceRoleStates::ToWifiState(static_cast<DEVICE_STATE>(14), &wifi));
    EXPECT_FALSE(DeviceRoleStates::ToFixedState(static_cast<DEVICE_STATE>(-1), &fixed));
}
