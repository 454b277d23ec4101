#include "Network/BaseStationStatus.h"

namespace Tovik {
namespace Network {

using Communication::ProtocolMessage;

BaseStationStatus::BaseStationStatus()
    : networkTechnology_(NETWORK_TECHNOLOGY_Unknown)
    , referenceSignalQuality_(0.0)
    , referenceSignalStrength_(0)
    , signalQuality_(0)
    , signalStrength_(0)
    , transmitPower_(0.0)
    , loadStatus_(LOAD_STATUS_UNDEFINED)
    , cinrMinDl_(10)
    , cinrMaxDl_(20)
    , utilRateDl_(80)
{
}

ProtocolMessage& BaseStationStatus::Serialize(ProtocolMessage& m, const BaseStationStatus& v)
{
    return m << v.networkTechnology_ << v.macAddress_ << v.imei_ << v.iccid_ << v.imsi_ << v.referenceSignalQuality_
             << qint32(v.referenceSignalStrength_) << v.baseStationId_ << qint32(v.signalQuality_)
             << qint32(v.signalStrength_) << v.transmitPower_ << qint32(v.loadStatus_) << qint32(v.cinrMinDl_)
             << qint32(v.cinrMaxDl_) << qint32(v.utilRateDl_);
}

ProtocolMessage& BaseStationStatus::Deserialize(ProtocolMessage& m, BaseStationStatus& v)
{
    return m >> v.networkTechnology_ >> v.macAddress_ >> v.imei_ >> v.iccid_ >> v.imsi_ >> v.referenceSignalQuality_
        >> v.referenceSignalStrength_ >> v.baseStationId_ >> v.signalQuality_ >> v.signalStrength_ >> v.transmitPower_
        >> v.loadStatus_ >> v.cinrMinDl_ >> v.cinrMaxDl_ >> v.utilRateDl_;
}

}
}
