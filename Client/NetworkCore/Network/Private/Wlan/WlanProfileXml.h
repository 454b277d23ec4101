#pragma once

#include <QString>

namespace Tovik {
namespace Network {
namespace Private {

// The WLAN profile of a network from its advertised security: one line of US-ASCII XML.
class WlanProfileXml
{
public:
    // "open", "shared", "WPA", "WPAPSK", "WPA2", "WPA2PSK"; empty for an algorithm outside the table.
    static QString AuthenticationText(unsigned algorithm, bool* keyNeeded);
    // "none", "WEP", "TKIP", "AES"; empty for a cipher outside the table.
    static QString EncryptionText(unsigned algorithm);
    static QString Build(const QString& networkName, const QString& authentication, const QString& encryption,
        bool keyNeeded, const QString& passPhrase);
    // The same for a profile named apart from its network.
    static QString Build(const QString& profileName, const QString& networkName, const QString& authentication,
        const QString& encryption, bool keyNeeded, const QString& passPhrase);
};

}
}
}
