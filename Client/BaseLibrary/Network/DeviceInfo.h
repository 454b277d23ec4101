/*
 * Holds the record of one device that is passed around the program and sent through protocol
 * messages. The accessors only store and return; no setter checks a value or adjusts another
 * field. Two texts are worked out on demand from the stored fields: GetDeviceId from the
 * technologies, MAC address and SIM identities, and GetShortDeviceId from the ICCID alone. Fill in
 * those fields before using either text, because a later change to them gives a different result.
 */
#pragma once

#include "Communication/ProtocolMessage.h"
#include "Network/DeviceKind.h"
#include "Network/NetworkTechnology.h"

#include <QMap>
#include <QString>

namespace Tovik {
namespace Network {

// One device as its back-end knows it: capabilities, model, versions, identities and adapters.
class DeviceInfo
{
public:
    DeviceInfo();

    // A set of flags, not a single technology: GetDeviceId tests it with a bit mask.
    NetworkTechnologies GetSupportedNetworkTechnologies() const { return supportedNetworkTechnologies_; }
    void SetSupportedNetworkTechnologies(NetworkTechnologies value) { supportedNetworkTechnologies_ = value; }
    DEVICE_MODEL GetDeviceModel() const { return deviceModel_; }
    void SetDeviceModel(DEVICE_MODEL value) { deviceModel_ = value; }
    // The reference points into this object, so copy the text if it has to outlive the object or a
    // later setter call.
    const QString& GetDriverVersion() const { return driverVersion_; }
    void SetDriverVersion(const QString& value) { driverVersion_ = value; }
    const QString& GetModelName() const { return modelName_; }
    void SetModelName(const QString& value) { modelName_ = value; }
    const QString& GetFirmwareVersion() const { return firmwareVersion_; }
    void SetFirmwareVersion(const QString& value) { firmwareVersion_ = value; }
    bool IsEmulated() const { return isEmulated_; }
    void SetEmulated(bool value) { isEmulated_ = value; }
    const QString& GetWebGuiUrl() const { return webGuiUrl_; }
    void SetWebGuiUrl(const QString& value) { webGuiUrl_ = value; }
    const QString& GetMacAddress() const { return macAddress_; }
    void SetMacAddress(const QString& value) { macAddress_ = value; }
    const QString& GetImei() const { return imei_; }
    void SetImei(const QString& value) { imei_ = value; }
    const QString& GetIccid() const { return iccid_; }
    void SetIccid(const QString& value) { iccid_ = value; }
    const QString& GetImsi() const { return imsi_; }
    void SetImsi(const QString& value) { imsi_ = value; }
    // Returned by reference; a caller that goes on to call SetAvailableAdapters while iterating
    // needs its own copy.
    const QMap<QString, QString>& GetAvailableAdapters() const { return availableAdapters_; }
    void SetAvailableAdapters(const QMap<QString, QString>& value) { availableAdapters_ = value; }
    const QString& GetCurrentAdapterId() const { return currentAdapterId_; }
    // Not checked against the available adapters, so the id may be one that the map does not hold.
    void setCurrentAdapterId(const QString& value) { currentAdapterId_ = value; }
    bool IsAdapterAutoSelected() const { return isAdapterAutoSelected_; }
    void SetAdapterAutoSelected(bool value) { isAdapterAutoSelected_ = value; }

    // The key under which this device's messages, settings and statistics are kept.
    QString GetDeviceId() const;
    // Meant for ICCIDs of 19 or 20 characters, which are cut to ten; other lengths come back
    // unchanged.
    QString GetShortDeviceId() const;

    friend Communication::ProtocolMessage& operator<<(Communication::ProtocolMessage& m, const DeviceInfo& v)
    {
        return Serialize(m, v);
    }
    friend Communication::ProtocolMessage& operator>>(Communication::ProtocolMessage& m, DeviceInfo& v)
    {
        return Deserialize(m, v);
    }

private:
    // Private, and reached through the two friend operators above.
    static Communication::ProtocolMessage& Serialize(Communication::ProtocolMessage& m, const DeviceInfo& v);
    static Communication::ProtocolMessage& Deserialize(Communication::ProtocolMessage& m, DeviceInfo& v);

    // A new member also needs a place in Serialize and Deserialize, and an initial value in the
    // constructor if its type is built in.
    NetworkTechnologies supportedNetworkTechnologies_;
    DEVICE_MODEL deviceModel_;
    QString driverVersion_;
    QString modelName_;
    QString firmwareVersion_;
    bool isEmulated_;
    QString webGuiUrl_;
    QString macAddress_;
    QString imei_;
    QString iccid_;
    QString imsi_;
    QMap<QString, QString> availableAdapters_;
    QString currentAdapterId_;
    bool isAdapterAutoSelected_;
};

}
}
