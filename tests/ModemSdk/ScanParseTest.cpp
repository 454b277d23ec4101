// Parser of the webform network scan result.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

extern "C" {
#include "sdk_scan_parse.h"
}

namespace {

// Checks how the text of a network scan becomes DV_NetworkScanEntry records, first one entry at a
// time and then as a list parted by semicolons. Missing or unreadable numbers become 0 and missing
// texts become empty. The list parser counts just the entries it stores.
TEST(SdkScanParse, Entries)
{
    struct Row
    {
        const char *in;
        uint32_t status;
        const char *name; // over the short and the full name field
        const char *code;
        uint32_t tech;
    } rows[] = {
        {"2,Lunetra,26201,7", 2, "Lunetra", "26201", 7},
        {"1,A very long operator name,26202,2", 1, "A very long operator name", "26202", 2},
        {"3,,26203,0", 3, "", "26203", 0}, {"1,Name", 1, "Name", "", 0}, {"", 0, "", "", 0},
        {"x,Name,123456789012345,2", 0, "Name", "12345678901", 2}, // code cut to its field
    };
    for (const auto &r : rows) {
        DV_NetworkScanEntry e;
        // Filled with a pattern so that a field the parser leaves unset shows up.
        memset(&e, 0x55, sizeof e);
        sdk_scan_parse_entry(r.in, &e);
        EXPECT_EQ(e.status, r.status) << r.in;
        // A long name runs on from the short field into the next one, so up to 63 characters are
        // read across both.
        EXPECT_EQ(std::string(e.shortName, strnlen(e.shortName, 63)), r.name) << r.in;
        EXPECT_STREQ(e.networkCode, r.code) << r.in;
        EXPECT_EQ(e.accessTechnology, r.tech) << r.in;
        EXPECT_EQ(e.id, 0) << r.in;
    }
}

TEST(SdkScanParse, ListKeepsToTheCapacityAndSkipsEmptyEntries)
{
    std::vector<DV_NetworkScanEntry> out(3);
    // The empty entry takes no slot, and D is dropped because the three slots are full.
    EXPECT_EQ(sdk_scan_parse_list("2,A,1,7;;1,B,2,2;3,C,3,0;1,D,4,0", out.data(), 3), 3u);
    EXPECT_STREQ(out[0].shortName, "A");
    EXPECT_STREQ(out[1].shortName, "B");
    EXPECT_STREQ(out[2].shortName, "C");
    EXPECT_EQ(sdk_scan_parse_list("", out.data(), 3), 0u);
    EXPECT_EQ(sdk_scan_parse_list(";;;", out.data(), 3), 0u);
    // An entry longer than its scratch is cut, not overrun.
    std::string big = "1," + std::string(500, 'n') + ",9,2;2,E,5,7";
    // The rest of the cut entry is skipped up to its semicolon, so E is still read as the second
    // entry.
    EXPECT_EQ(sdk_scan_parse_list(big.c_str(), out.data(), 3), 2u);
    EXPECT_STREQ(out[1].shortName, "E");
}

} // namespace
