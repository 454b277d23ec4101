#pragma once

// The back-ends of Platform::Wlan; not part of the module's interface.

#include "Platform/Wlan.h"

#include <QString>

namespace Platform {

// What the back-ends read from a WLAN profile.
struct WlanProfile
{
    QString name;
    QByteArray ssid;
    bool ssidIsOctets = false; // given in hexadecimal, not as text
    QString authentication;
    QString encryption;
    QString keyMaterial; // empty without a key
    QString xml;         // the profile as written
};

// False, with the reason code, when the text is not a profile this system can act on.
bool ParseWlanProfile(const QString& xml, WlanProfile& profile, uint32_t& reasonCode);

class WlanBackEnd
{
public:
    virtual ~WlanBackEnd() = default;
    virtual uint32_t Open(uint32_t clientVersion, uint32_t* negotiatedVersion) = 0;
    virtual uint32_t EnumInterfaces(std::vector<WlanInterfaceInfo>& interfaces) = 0;
    virtual uint32_t SetRadioState(const QString& id, const WlanRadioState& state) = 0;
    virtual uint32_t QueryInterfaceState(const QString& id, int& state) = 0;
    virtual uint32_t QueryCurrentConnection(const QString& id, WlanConnectionInfo& connection) = 0;
    virtual uint32_t QueryRadioState(const QString& id, std::vector<WlanRadioState>& phys) = 0;
    virtual uint32_t GetAvailableNetworkList(const QString& id, std::vector<WlanAvailableNetwork>& networks) = 0;
    // BadProfile sets the reason code. A stamp given: only over the profile that bears it, else
    // NotFound.
    virtual uint32_t SetProfile(const QString& id, const WlanProfile& profile, bool overwrite, const QByteArray& stamp,
        uint32_t& reasonCode) = 0;
    // ssid: the network's, empty when the caller names none.
    virtual uint32_t Connect(const QString& id, const QString& profileName, const QByteArray& ssid) = 0;
    virtual uint32_t Disconnect(const QString& id) = 0;
    virtual uint32_t Scan(const QString& id) = 0;
    // Called when the first handle registers for notifications and when the last stops.
    virtual void Watch(bool) { }
};

// Hands a notification to every registered handle (without holding the module's lock).
void AnnounceWlanNotification(const WlanNotification& notification);

WlanBackEnd* CreateNetworkManagerWlan(const QString& busAddress);

}
