#pragma once

#include <QByteArray>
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
    // The same for a profile named apart from its network. The network's SSID, where its name
    // cannot carry it (octets that are no 8-bit text, two networks whose SSIDs read as one name,
    // a CR), goes with the name as its octets in hexadecimal, which the reader takes first.
    static QString Build(const QString& profileName, const QString& networkName, const QString& authentication,
        const QString& encryption, bool keyNeeded, const QString& passPhrase, const QByteArray& ssid = QByteArray());
};

}
}
}
