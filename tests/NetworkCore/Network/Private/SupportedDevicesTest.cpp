/*
 * Pins the fixed table of supported devices and the constants kept beside it. Rows are reached by
 * their index, so the first test fixes the order that the others rely on. The matching tests then
 * feed hardware ids, port names and adapter names to single rows, and the last ones compare whole
 * lists and timeouts.
 */
#include "Network/Private/SupportedDevices.h"

#include <gtest/gtest.h>

using namespace Tovik::Network;
using namespace Tovik::Network::Private;

namespace {

TEST(SupportedDevicesTest, TableRowsInOrder)
{
    const QList<SupportedDeviceInfo> rows = SupportedDevices::GetComPortDevices();
    ASSERT_EQ(8, rows.size());
    // DEVICE_MODEL_ArvelleBrisk holds the last two rows, so a model does not identify a single
    // row. The tests below therefore pick rows by index.
    const DEVICE_MODEL models[] = {DEVICE_MODEL_Huawei, DEVICE_MODEL_Dravo, DEVICE_MODEL_DravoIcera,
        DEVICE_MODEL_PelkoWqKavo, DEVICE_MODEL_LunetraWqKavo, DEVICE_MODEL_ArvelleLteBrisk, DEVICE_MODEL_ArvelleBrisk,
        DEVICE_MODEL_ArvelleBrisk};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(models[i], rows[i].model) << i;
    EXPECT_EQ(6, rows[0].hardwareIdPrefixes.size());
    EXPECT_EQ(QStringList{QStringLiteral("Lunetra Mobile Ethernet Adapter")}, rows[4].ethernetAdapterNames);
    EXPECT_TRUE(rows[1].ethernetAdapterNames.isEmpty());
}

TEST(SupportedDevicesTest, HardwareIdsAndPortsMatchTheirRowWhateverTheCase)
{
    struct Case
    {
        // Index into the table as pinned by TableRowsInOrder. If a row moves, these numbers must
        // move with it.
        int row;
        const char* id;
        bool matches;
    };
    // An id matches when it starts with one of the row's prefixes, in any letter case. PID_1436
    // fits row 0 through its prefix ending in PID_14, and the rest of the id is free. PID_1F01
    // fits none of that row's six prefixes. The id with a leading X contains a valid prefix, but
    // not at its start, so it is refused.
    const Case ids[] = {
        {7, "usb\\vid_FBBB&pid_00b7&mi_02", true},
        {0, "USB\\VID_12D1&PID_1436&MI_02\\6&1", true},
        {0, "USB\\VID_12D1&PID_1F01", false},
        {4, "USB\\VID_0408&PID_EA42", true},
        {4, "XUSB\\VID_0408&PID_EA42", false},
    };
    const QList<SupportedDeviceInfo> rows = SupportedDevices::GetComPortDevices();
    for (const Case& c : ids)
        EXPECT_EQ(c.matches, rows[c.row].MatchesHardwareId(QString::fromLatin1(c.id))) << c.id;

    struct PortCase
    {
        const char* name;
        quint16 vid;
        quint16 pid;
        bool matches;
    };
    // The name and the ids must both fit when ids are given. Zero for vid and pid means that they
    // are unknown, and then the name alone decides. The last case has ids that fit but a modem's
    // name, so it is not taken for the PC UI port.
    const PortCase ports[] = {
        {"HUAWEI Mobile Connect - 3G PC UI Interface (COM7)", 0x12d1, 0x1436, true},
        {"HUAWEI Mobile Connect - 3G PC UI Interface (COM7)", 0x12d1, 0x1f01, false},
        {"HUAWEI Mobile Connect - 3G PC UI Interface (COM7)", 0x19d2, 0x1436, false},
        {"HUAWEI Mobile Connect - 3G PC UI Interface (COM7)", 0, 0, true},
        {"huawei mobile connect - pc ui interface", 0, 0, true},
        {"HUAWEI Mobile Connect - 3G Modem", 0x12d1, 0x1436, false},
    };
    for (const PortCase& c : ports)
        EXPECT_EQ(c.matches, rows[0].MatchesPort(QString::fromLatin1(c.name), c.vid, c.pid)) << c.name << " " << c.pid;
}

TEST(SupportedDevicesTest, EnabledModelsGiveTheirPrefixesInTableOrder)
{
    // The models are passed out of table order. The result still follows the table: six Huawei
    // prefixes, one of Lunetra, then the three with vendor fbbb. Callers can't use the argument's
    // order to set a priority.
    const QStringList prefixes = SupportedDevices::GetHardwareIdPrefixes(
        {DEVICE_MODEL_ArvelleBrisk, DEVICE_MODEL_Huawei, DEVICE_MODEL_LunetraWqKavo, DEVICE_MODEL_ArvelleLteBrisk});
    EXPECT_EQ((QStringList{"USB\\VID_12d1&PID_10", "USB\\VID_12d1&PID_14", "USB\\VID_12d1&PID_15",
                  "USB\\VID_12d1&PID_16", "USB\\VID_12d1&PID_1c", "USB\\VID_12d1&PID_1e", "USB\\VID_0408&PID_ea42",
                  "USB\\VID_fbbb&PID_011e", "USB\\VID_fbbb&PID_0017", "USB\\VID_fbbb&PID_00B7"}),
        prefixes);
}

TEST(SupportedDevicesTest, NamePatterns)
{
    struct Case
    {
        QRegExp pattern;
        const char* text;
        bool matches;
    };
    const QList<SupportedDeviceInfo> rows = SupportedDevices::GetComPortDevices();
    const QRegExp virtualAdapter = SupportedDevices::GetVirtualAdapterPattern();
    const Case cases[] = {
        {rows[2].modemNamePattern, "Dravo Mobile Connect HSPA+ Modem", true},
        {rows[2].modemNamePattern, "Dravo Mobile Connect HSPA Modem", true},
        {rows[2].modemNamePattern, "My Dravo Mobile Connect HSPA+ Modem", false},
        {rows[0].modemNamePattern, "huawei mobile connect - 3g modem", true},
        {rows[6].atPortNamePattern, "Arvelle Application4 Port (COM4)", true},
        {virtualAdapter, "VirtualBox Host-Only Ethernet Adapter", true},
        {virtualAdapter, "My VIRTUAL nic", true},
        {virtualAdapter, "TAP-Win32 Adapter V9", true},
        {virtualAdapter, "Intel(R) Ethernet Connection I219-V", false},
    };
    for (const Case& c : cases) {
        QRegExp pattern(c.pattern);
        // indexIn searches the whole text, so any anchoring must come from the pattern itself.
        // That is why "My Dravo ..." fails against the modem pattern, while "My VIRTUAL nic" is
        // still found by the adapter pattern.
        EXPECT_EQ(c.matches, pattern.indexIn(QString::fromLatin1(c.text)) >= 0) << c.text;
    }
}

TEST(SupportedDevicesTest, OtherConstants)
{
    EXPECT_EQ((QStringList{"DataCard_Setup.exe", "DataCard_Setup64.exe", "DCService.exe", "DCSHelper.exe"}),
        SupportedDevices::GetDatacardProcessNames());
    EXPECT_EQ(
        (QStringList{"USB\\VID_F9D2&PID_1225", "USB\\VID_F9D2&PID_1403"}), SupportedDevices::GetDravoApiDeviceIds());
    EXPECT_EQ(180000, SupportedDevices::GetNetworkSearchHttpTimeouts().receiveTimeout);
    EXPECT_EQ(10000, SupportedDevices::GetNetworkSearchHttpTimeouts().connectTimeout);
    EXPECT_EQ(1000, SupportedDevices::GetShortHttpTimeouts().sendTimeout);
    EXPECT_EQ(3000, SupportedDevices::GetNormalHttpTimeouts().resolveTimeout);
    EXPECT_EQ(10000, SupportedDevices::GetLongHttpTimeouts().receiveTimeout);
    EXPECT_EQ(QStringLiteral("DatacardService"), SupportedDevices::GetDatacardServiceDir().fileName());
}

}
