// Wi-Fi scan results come from the air: a network's SSID bytes and advertised algorithms become
// the profile XML the client hands the Wi-Fi back-end, which reads it back. The rest of the input
// is also read as a profile of its own. Layout: authentication byte, cipher byte, SSID length
// (0-32), the SSID, then the pass phrase up to a NUL and the profile text.
#include "Network/Private/Wlan/WlanProfileXml.h"

#include "Platform/WlanBackEnd.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

using Tovik::Network::Private::WlanProfileXml;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    const unsigned auth = data[0];
    const unsigned cipher = data[1] == 0xFF ? 0x101 : data[1];
    const size_t ssidLength = data[2] % 33;
    data += 3;
    size -= 3;
    if (ssidLength > size)
        return 0;
    Platform::WlanAvailableNetwork network;
    network.ssid = QByteArray(reinterpret_cast<const char*>(data), int(ssidLength));
    network.authAlgorithm = auth;
    network.cipherAlgorithm = cipher;
    data += ssidLength;
    size -= ssidLength;
    const void* nul = std::memchr(data, 0, size);
    const size_t keyLength = nul ? size_t(static_cast<const uint8_t*>(nul) - data) : size;
    const QString passPhrase = QString::fromUtf8(reinterpret_cast<const char*>(data), int(keyLength));
    const QString rest = keyLength < size
        ? QString::fromUtf8(reinterpret_cast<const char*>(data) + keyLength + 1, int(size - keyLength - 1))
        : QString();

    // As the Wi-Fi device names a network and builds its profile.
    const QString name = QString::fromLocal8Bit(network.ssid);
    bool keyNeeded = false;
    const QString authentication = WlanProfileXml::AuthenticationText(network.authAlgorithm, &keyNeeded);
    const QString encryption = WlanProfileXml::EncryptionText(network.cipherAlgorithm);
    Platform::WlanProfile profile;
    uint32_t reason = 0;
    if (!authentication.isEmpty() && !encryption.isEmpty() && !name.isEmpty()) {
        const QString xml =
            WlanProfileXml::Build(name, name, authentication, encryption, keyNeeded, passPhrase, network.ssid);
        // The network's own octets come back, whatever its name reads as.
        if (Platform::ParseWlanProfile(xml, profile, reason)
            && (profile.authentication != authentication || profile.encryption != encryption
                || profile.ssid != network.ssid))
            __builtin_trap();
    }
    Platform::ParseWlanProfile(rest, profile, reason);
    return 0;
}
