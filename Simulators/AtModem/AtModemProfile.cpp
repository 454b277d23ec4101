/*
 * Holds the fixed identity of each modem dialect and looks it up by enumerator or by name. One
 * constant table feeds the three lookups, so a row added there is at once selectable by name and
 * listed. The table is built on first use and does not change afterwards, so references into it
 * stay valid until static objects are destroyed at exit.
 */
#include "AtModemProfile.h"

#include <algorithm>
#include <cctype>

namespace AtModemSimulator {

namespace {

// Names and ids follow the supported-device table, so that device detection recognises them.
// The DravoIcera and Arvelle modems number their SMS store from 1, as the SIM numbers its records;
// the others from 0.
const std::vector<ProfileInfo>& profiles()
{
    // Each row fills ProfileInfo by position, so neighbouring strings that trade places still
    // compile. No two rows share an IMEI, IMSI or ICCID, but vendor ids repeat (F9D2, FBBB), so
    // only vendor and product id together tell the models apart. The Net interfaces carry false
    // because the modem's pty does not serve them.
    static const std::vector<ProfileInfo> all = {
        {Profile::Huawei, "huawei", "HUAWEI", "MC-500", "21.110.07.00.00", "861234000000001", "250990000000001",
            "8970199000000000001", "12D1", "1506",
            {{"Modem", "00", "HUAWEI Mobile Connect - 3G Modem", true},
                {"Ports", "02", "HUAWEI Mobile Connect - 3G PC UI Interface (COM%1)", true}},
            "\"030201\",3fffffff,1,2,7fffffffffffffff,,", Technology::Lte, 0},
        {Profile::Dravo, "dravo", "Dravo Communications", "DM-3100", "DM3100_V1.2.3", "861234000000002",
            "250990000000002", "8970199000000000002", "F9D2", "0031",
            {{"Modem", "00", "Dravo Proprietary USB Modem", true}, {"Ports", "02", "Dravo NMEA Device (COM%1)", true}},
            "0,0,2", Technology::Hspa, 0},
        {Profile::DravoIcera, "dravoicera", "Dravo Communications", "DM-7200", "DM7200_7.3.1", "861234000000003",
            "250990000000003", "8970199000000000003", "F9D2", "1217",
            {{"Modem", "00", "Dravo Mobile Connect HSPA Modem", true},
                {"Ports", "01", "Dravo Mobile Connect AT Port (COM%1)", true}},
            "3,2", Technology::Hsdpa, 1},
        {Profile::WqKavo, "wqkavo", "LLC Pelko Devices", "LM-400", "LM400_01.02.0003", "861234000000004",
            "250990000000004", "8970199000000000004", "0408", "EA42",
            {{"Modem", "00", "Lunetra Mobile Modem", true}, {"Ports", "02", "Lunetra Mobile AP Control (COM%1)", true},
                {"Net", "04", "Lunetra Mobile Ethernet Adapter", false}},
            "\"030201\"", Technology::Lte, 0},
        {Profile::ArvelleLteBrisk, "arvelleltebrisk", "Arvelle", "ALB-100", "ALB100_2.0.1", "861234000000005",
            "250990000000005", "8970199000000000005", "FBBB", "011E",
            {{"Modem", "00", "Modem Interface", true}, {"Ports", "02", "Application2 interface (COM%1)", true},
                {"Net", "04", "ArvelleLteNet Wireless Ethernet Adapter", false}},
            "0,0,0,0", Technology::Lte, 1},
        {Profile::ArvelleBrisk, "arvellebrisk", "Arvelle", "AB-20", "AB20_1.4.2", "861234000000006", "250990000000006",
            "8970199000000000006", "FBBB", "0017",
            {{"Modem", "00", "3GModem port", true}, {"Ports", "03", "Application4 port (COM%1)", true},
                {"Net", "04", "ArvelleNet Wireless Ethernet Adapter", false}},
            "0,0,1,0", Technology::HspaPlus, 1},
    };
    return all;
}

} // namespace

// Returns a reference into the table, not a copy. A value without a row falls back to the first
// one, Huawei, so a new enumerator needs its own row to avoid taking that identity.
const ProfileInfo& GetProfileInfo(Profile profile)
{
    for (const ProfileInfo& info : profiles()) {
        if (info.profile == profile)
            return info;
    }
    return profiles().front();
}

// Only the input is lowered, so table names must be lower case to be found: "DravoIcera" becomes
// "dravoicera" and matches. The whole name must match; an unknown or empty one gives nullopt.
std::optional<Profile> ProfileFromName(const std::string& name)
{
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    for (const ProfileInfo& info : profiles()) {
        if (info.name == lower)
            return info.profile;
    }
    return std::nullopt;
}

std::vector<Profile> AllProfiles()
{
    std::vector<Profile> result;
    for (const ProfileInfo& info : profiles())
        result.push_back(info.profile);
    return result;
}

} // namespace AtModemSimulator
