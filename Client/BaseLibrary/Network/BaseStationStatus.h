/*
 * Carries one snapshot of a serving cell, with its identifiers, signal figures and load, between a
 * protocol message and the code that reads it. The accessors store and return values as given,
 * with no range check. The load doubles as the overload flag: IsOverloaded and SetOverloaded work
 * on the same number as GetLoadStatus and SetLoadStatus, so the setter that runs last wins. The
 * stream operators hand over to the private Serialize and Deserialize.
 */
#pragma once

#include "Communication/ProtocolMessage.h"
#include "Network/NetworkTechnology.h"

#include <QString>

namespace Tovik {
namespace Network {

// The serving base station as a network status server reports it.
class BaseStationStatus
{
public:
    // Lies below LOAD_STATUS_OVERLOADED, so an undefined load does not count as an overloaded one.
    static constexpr int LOAD_STATUS_UNDEFINED = -1;
    // A load from here up is an overloaded station.
    static constexpr int LOAD_STATUS_OVERLOADED = 100;

    BaseStationStatus();

    NETWORK_TECHNOLOGY GetNetworkTechnology() const { return networkTechnology_; }
    void SetNetworkTechnology(NETWORK_TECHNOLOGY value) { networkTechnology_ = value; }
    // The text getters return a reference into this object: it must not outlive the object, and it
    // shows the new text once the matching setter has run.
    const QString& GetMacAddress() const { return macAddress_; }
    void SetMacAddress(const QString& value) { macAddress_ = value; }
    const QString& GetImei() const { return imei_; }
    void SetImei(const QString& value) { imei_ = value; }
    const QString& GetIccid() const { return iccid_; }
    void SetIccid(const QString& value) { iccid_ = value; }
    const QString& GetImsi() const { return imsi_; }
    void SetImsi(const QString& value) { imsi_ = value; }
    double GetReferenceSignalQuality() const { return referenceSignalQuality_; }
    void SetReferenceSignalQuality(double value) { referenceSignalQuality_ = value; }
    int GetReferenceSignalStrength() const { return referenceSignalStrength_; }
    void SetReferenceSignalStrength(int value) { referenceSignalStrength_ = value; }
    const QString& GetBaseStationId() const { return baseStationId_; }
    void SetBaseStationId(const QString& value) { baseStationId_ = value; }
    int GetSignalQuality() const { return signalQuality_; }
    void SetSignalQuality(int value) { signalQuality_ = value; }
    int GetSignalStrength() const { return signalStrength_; }
    void SetSignalStrength(int value) { signalStrength_ = value; }
    double GetTransmitPower() const { return transmitPower_; }
    void SetTransmitPower(double value) { transmitPower_ = value; }
    // Can be LOAD_STATUS_UNDEFINED, so compare with that before calculating with the number.
    int GetLoadStatus() const { return loadStatus_; }
    void SetLoadStatus(int value) { loadStatus_ = value; }
    int GetCinrMinDl() const { return cinrMinDl_; }
    void SetCinrMinDl(int value) { cinrMinDl_ = value; }
    int GetCinrMaxDl() const { return cinrMaxDl_; }
    void SetCinrMaxDl(int value) { cinrMaxDl_ = value; }
    int GetUtilRateDl() const { return utilRateDl_; }
    void SetUtilRateDl(int value) { utilRateDl_ = value; }

    // Loads of 100 and 130 are overloaded; 99 and the undefined -1 are not.
    bool IsOverloaded() const { return loadStatus_ >= LOAD_STATUS_OVERLOADED; }
    // Stores a load that reads back the same way: overloaded, or an ordinary load of 0.
    void SetOverloaded(bool value) { loadStatus_ = value ? LOAD_STATUS_OVERLOADED : 0; }

    friend Communication::ProtocolMessage& operator<<(Communication::ProtocolMessage& m, const BaseStationStatus& v)
    {
        return Serialize(m, v);
    }
    friend Communication::ProtocolMessage& operator>>(Communication::ProtocolMessage& m, BaseStationStatus& v)
    {
        return Deserialize(m, v);
    }

private:
    // Serialize and Deserialize have to handle the same fields in the same order, so a new field
    // goes into both at the same place.
    static Communication::ProtocolMessage& Serialize(Communication::ProtocolMessage& m, const BaseStationStatus& v);
    static Communication::ProtocolMessage& Deserialize(Communication::ProtocolMessage& m, BaseStationStatus& v);

    // The members have no initialisers here, so a number or enumeration added to them must be set
    // in the constructor or it holds an indeterminate value.
    NETWORK_TECHNOLOGY networkTechnology_;
    QString macAddress_;
    QString imei_;
    QString iccid_;
    QString imsi_;
    double referenceSignalQuality_;
    int referenceSignalStrength_;
    QString baseStationId_;
    int signalQuality_;
    int signalStrength_;
    double transmitPower_;
    int loadStatus_;
    int cinrMinDl_;
    int cinrMaxDl_;
    int utilRateDl_;
};

}
}
