#include "Network/Private/Muroc/MurocRecords.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

using Tovik::Network::Private::MurocRecords;

namespace {

void Put32(std::vector<unsigned char>& bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<unsigned char>(value >> (8 * i));
}

TEST(MurocRecordsTest, AdapterListCountAndNamesStayInsideTheBuffer)
{
    std::vector<unsigned char> list(4 + 2 * MurocRecords::ADAPTER_ENTRY_SIZE);
    Put32(list, 0, 1000); // more than the buffer holds
    unsigned char* first = &list[4];
    Put32(list, 4, 7);
    std::memcpy(first + 4, "\x00\x1b\x21\xaa\xbb\xcc", 6);
    const char16_t name[] = u"Wi-Fi 6";
    for (size_t i = 0; name[i]; ++i)
        first[138 + 2 * i] = static_cast<unsigned char>(name[i]);
    Put32(list, 4 + 2444, 1);
    // The second entry's name fills its whole field without a NUL.
    unsigned char* second = &list[4 + MurocRecords::ADAPTER_ENTRY_SIZE];
    for (size_t i = 138; i < 2444; i += 2)
        second[i] = 'x';
    Put32(list, 4 + MurocRecords::ADAPTER_ENTRY_SIZE + 2444, 0);

    const auto adapters = MurocRecords::ParseAdapterList(list.data(), list.size());
    ASSERT_EQ(2u, adapters.size());
    EXPECT_EQ(7, adapters[0].id);
    EXPECT_EQ(0xcc, adapters[0].mac[5]);
    EXPECT_EQ(QStringLiteral("Wi-Fi 6"), adapters[0].name);
    EXPECT_TRUE(adapters[0].available);
    EXPECT_EQ((2444 - 138) / 2, adapters[1].name.size());
    EXPECT_FALSE(adapters[1].available);

    EXPECT_TRUE(MurocRecords::ParseAdapterList(list.data(), 3).empty());
    EXPECT_TRUE(MurocRecords::ParseAdapterList(nullptr, 100).empty());
}

TEST(MurocRecordsTest, ScanAssociationAndVersionRecordsAreReadBounded)
{
    std::vector<unsigned char> scan(4 + MurocRecords::SCAN_ENTRY_SIZE + 10);
    Put32(scan, 0, 3); // the third entry is not there, the second is cut short
    std::memset(&scan[4], 'n', 48);
    scan[4 + 48] = 0xe2; // -30
    scan[4 + 49] = 0xff;
    scan[4 + 50] = 'z'; // past the name field
    const auto entries = MurocRecords::ParseScanList(scan.data(), scan.size());
    ASSERT_EQ(1u, entries.size());
    EXPECT_EQ(QByteArray(48, 'n'), entries[0].name);
    EXPECT_EQ(-30, entries[0].strength);

    std::vector<unsigned char> association(MurocRecords::ASSOCIATION_INFO_SIZE);
    Put32(association, 0, 1);
    std::memset(&association[132], 's', 33);
    std::memcpy(&association[165], "\x01\x02\x03\x04\x05\x06", 6);
    const auto info = MurocRecords::ParseAssociationInfo(association.data(), association.size());
    EXPECT_TRUE(info.associated);
    EXPECT_EQ(QByteArray(33, 's'), info.ssid);
    EXPECT_EQ(6, info.bssid[5]);
    EXPECT_FALSE(MurocRecords::ParseAssociationInfo(association.data(), 207).associated);

    std::vector<unsigned char> version(MurocRecords::VERSION_INFO_SIZE, '1');
    EXPECT_EQ(QString((516 - 4) / 2, QChar(0x3131)), MurocRecords::ParseVersionInfo(version.data(), version.size()));
    EXPECT_EQ(QString(), MurocRecords::ParseVersionInfo(version.data(), 4));

    MurocRecords::Signal signal;
    EXPECT_FALSE(MurocRecords::ParseSignalParameters(version.data(), 15, signal));
}

TEST(MurocRecordsTest, Percentages)
{
    const std::pair<int, int> scan[] = {{-30, 116}, {-40, 100}, {-70, 50}, {-100, 0}, {-101, -1}};
    for (const auto& c : scan)
        EXPECT_EQ(c.second, MurocRecords::ScanPercent(c.first)) << c.first;
    struct Case
    {
        int current, minimum, maximum, percent;
    };
    const Case ranges[] = {{-60, -90, -30, 50}, {-20, -90, -30, 100}, {-95, -90, -30, 0},
        // An empty or inverted range: no division, all or nothing.
        {-50, -50, -50, 100}, {-51, -50, -50, 0}, {-60, -30, -90, 100}, {-95, -30, -90, 0},
        {INT_MAX, INT_MIN, INT_MAX, 100}, {INT_MIN, INT_MIN, INT_MAX, 0}, {0, INT_MIN, INT_MAX, 50}};
    for (const Case& c : ranges)
        EXPECT_EQ(c.percent, MurocRecords::RangePercent(c.current, c.minimum, c.maximum))
            << c.current << " in " << c.minimum << ".." << c.maximum;
}

}
