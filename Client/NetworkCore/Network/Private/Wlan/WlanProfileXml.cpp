#include "Network/Private/Wlan/WlanProfileXml.h"

#include "System/StringUtils.h"

namespace Tovik {
namespace Network {
namespace Private {

namespace {

QString Tabs(int count) { return QString(count, QLatin1Char('\t')); }

}

QString WlanProfileXml::AuthenticationText(unsigned algorithm, bool* keyNeeded)
{
    *keyNeeded = algorithm != 1;
    switch (algorithm) {
    case 1:
        return QStringLiteral("open");
    case 2:
        return QStringLiteral("shared");
    case 3:
    case 5:
        return QStringLiteral("WPA");
    case 4:
        return QStringLiteral("WPAPSK");
    case 6:
        return QStringLiteral("WPA2");
    case 7:
        return QStringLiteral("WPA2PSK");
    default:
        *keyNeeded = false;
        return QString();
    }
}

QString WlanProfileXml::EncryptionText(unsigned algorithm)
{
    switch (algorithm) {
    case 0:
        return QStringLiteral("none");
    case 1:
    case 5:
    case 0x101:
        return QStringLiteral("WEP");
    case 2:
        return QStringLiteral("TKIP");
    case 4:
        return QStringLiteral("AES");
    default:
        return QString();
    }
}

QString WlanProfileXml::Build(const QString& networkName, const QString& authentication, const QString& encryption,
    bool keyNeeded, const QString& passPhrase)
{
    return Build(networkName, networkName, authentication, encryption, keyNeeded, passPhrase);
}

QString WlanProfileXml::Build(const QString& profileName, const QString& networkName, const QString& authentication,
    const QString& encryption, bool keyNeeded, const QString& passPhrase, const QByteArray& ssid)
{
    // XML reads a CR as a line end.
    const QString hex = !ssid.isEmpty() && (networkName.toLocal8Bit() != ssid || ssid.contains('\r'))
        ? QStringLiteral("<hex>") + QString::fromLatin1(ssid.toHex().toUpper()) + QStringLiteral("</hex>")
        : QString();
    const QString profile = System::StringUtils::EscapeMarkup(profileName);
    const QString name = System::StringUtils::EscapeMarkup(networkName);
    const QString key = keyNeeded && !passPhrase.isEmpty()
        ? QStringLiteral("<sharedKey><keyType>passPhrase</keyType><protected>false</protected><keyMaterial>%0"
                         "</keyMaterial></sharedKey>")
              .arg(System::StringUtils::EscapeMarkup(passPhrase))
        : QString();
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"US-ASCII\"?>")
        + QStringLiteral("<WLANProfile xmlns=\"http://www.microsoft.com/networking/WLAN/profile/v1\">") + Tabs(1)
        + QStringLiteral("<name>") + profile + QStringLiteral("</name>") + Tabs(1) + QStringLiteral("<SSIDConfig>")
        + Tabs(2) + QStringLiteral("<SSID>") + Tabs(3) + hex + QStringLiteral("<name>") + name
        + QStringLiteral("</name>") + Tabs(2) + QStringLiteral("</SSID>") + Tabs(1) + QStringLiteral("</SSIDConfig>")
        + Tabs(1) + QStringLiteral("<connectionType>ESS</connectionType>") + Tabs(1)
        + QStringLiteral("<connectionMode>manual</connectionMode>") + Tabs(1) + QStringLiteral("<MSM>") + Tabs(2)
        + QStringLiteral("<security>") + Tabs(3) + QStringLiteral("<authEncryption>") + Tabs(4)
        + QStringLiteral("<authentication>") + authentication + QStringLiteral("</authentication>") + Tabs(4)
        + QStringLiteral("<encryption>") + encryption + QStringLiteral("</encryption>") + Tabs(4)
        + QStringLiteral("<useOneX>false</useOneX>") + Tabs(3) + QStringLiteral("</authEncryption>") + Tabs(3) + key
        + Tabs(2) + QStringLiteral("</security>") + Tabs(1) + QStringLiteral("</MSM>")
        + QStringLiteral("</WLANProfile>");
}

}
}
}
