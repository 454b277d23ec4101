#pragma once

#include <optional>
#include <string>
#include <vector>

namespace AtModemSimulator {

// One profile per AT dialect the engine speaks.
enum class Profile
{
    Huawei,
    Dravo,
    DravoIcera,
    WqKavo,
    ArvelleLteBrisk,
    ArvelleBrisk
};

// Radio technology in use; the values are those of the shared connection-mode enumeration.
enum class Technology
{
    NoService = 1,
    Gsm = 3,
    Gprs = 4,
    Edge = 5,
    Umts = 6,
    Hsdpa = 7,
    Hsupa = 8,
    Hspa = 9,
    HspaPlus = 10,
    Lte = 11
};

// One USB interface of the modem as the simulated device tree lists it.
struct DeviceInterface
{
    std::string deviceClass;  // Ports, Modem or Net
    std::string mi;           // interface number, two hex digits
    std::string friendlyName; // "(COM%1)" is replaced by the port's number
    bool hasPort;             // the interface is served by the modem's pty
};

struct ProfileInfo
{
    Profile profile;
    std::string name; // as given on the command line
    std::string manufacturer;
    std::string model;
    std::string firmware;
    std::string imei;
    std::string imsi;
    std::string iccid;
    std::string vid; // four upper-case hex digits
    std::string pid;
    std::vector<DeviceInterface> interfaces;
    std::string defaultPreference; // the dialect's own preference value
    Technology defaultTechnology;  // what the modem's radio can reach
    int firstStoreIndex;           // the index of the SMS store's first slot: 0, or 1 as SIM records
};

const ProfileInfo& GetProfileInfo(Profile profile);
std::optional<Profile> ProfileFromName(const std::string& name);
std::vector<Profile> AllProfiles();

} // namespace AtModemSimulator
