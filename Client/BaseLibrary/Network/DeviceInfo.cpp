/*
 * Builds the identity texts of a device and moves its whole record through a protocol message.
 */
#include "Network/DeviceInfo.h"

namespace Tovik {
namespace Network {

using Communication::ProtocolMessage;

// Sets the members of built-in type, which would otherwise start with indeterminate values; the
// strings and the adapter map start empty by themselves.
DeviceInfo::DeviceInfo()
    : deviceModel_(DEVICE_MODEL_Unknown)
    , isEmulated_(false)
    , isAdapterAutoSelected_(false)
{
}

// The supported technologies decide which identities take part. A device with both Wifi and Lte
// gives the MAC address, IMEI, ICCID and IMSI, separated by spaces; one with no technology of
// either group gives an empty text.
QString DeviceInfo::GetDeviceId() const
{
    const NetworkTechnologies byMac = NETWORK_TECHNOLOGY_Wimax | NETWORK_TECHNOLOGY_Wifi | NETWORK_TECHNOLOGY_Ethernet;
    const NetworkTechnologies bySim = NETWORK_TECHNOLOGY_Lte | NETWORK_TECHNOLOGY_2g | NETWORK_TECHNOLOGY_3g;
    QStringList parts;
    if (supportedNetworkTechnologies_ & byMac)
        parts << macAddress_;
    // The two inner spaces are added even when a field is empty, so each field keeps its position.
    if (supportedNetworkTechnologies_ & bySim)
        parts << imei_ + QLatin1Char(' ') + iccid_ + QLatin1Char(' ') + imsi_;
    return parts.join(QLatin1Char(' '));
}

QString DeviceInfo::GetShortDeviceId() const
{
    // The ten characters before the check digit.
    if (iccid_.length() == 19)
        return iccid_.mid(8, 10);
    // With 20 characters this takes indexes 9 to 18 and leaves out index 19; with 19 characters
    // the range is 8 to 17.
    if (iccid_.length() == 20)
        return iccid_.mid(9, 10);
    // A text of another length, empty included, is returned whole.
    return iccid_;
}

// The order of the fields is the message format; Deserialize must read them in exactly this order.
ProtocolMessage& DeviceInfo::Serialize(ProtocolMessage& m, const DeviceInfo& v)
{
    return m << v.supportedNetworkTechnologies_ << v.deviceModel_ << v.driverVersion_ << v.modelName_
             << v.firmwareVersion_ << v.isEmulated_ << v.webGuiUrl_ << v.macAddress_ << v.imei_ << v.iccid_ << v.imsi_
             << v.availableAdapters_ << v.currentAdapterId_ << v.isAdapterAutoSelected_;
}

ProtocolMessage& DeviceInfo::Deserialize(ProtocolMessage& m, DeviceInfo& v)
{
    return m >> v.supportedNetworkTechnologies_ >> v.deviceModel_ >> v.driverVersion_ >> v.modelName_
        >> v.firmwareVersion_ >> v.isEmulated_ >> v.webGuiUrl_ >> v.macAddress_ >> v.imei_ >> v.iccid_ >> v.imsi_
        >> v.availableAdapters_ >> v.currentAdapterId_ >> v.isAdapterAutoSelected_;
}

}
}
