#include "MainService.h"

#include "ConnectionStateMachine.h"
#include "Network/Device.h"
#include "Network/DeviceInfo.h"
#include "Network/NetworkTechnology.h"
#include "System/Lock.h"
#include "System/Logger.h"

namespace Tovik {

using Network::NETWORK_TECHNOLOGY;
using Network::STATE;

void MainService::FillContext(QMap<QString, QString>& context)
{
    TOVIK_LOG_INFO("MainService::FillContext()");
    // State, statistics and device identities from one moment.
    System::Lock lock(lock_);
    Network::Device* main = GetCurrentMainDevice();
    const Network::DeviceInfo info = main ? main->GetDeviceInfo() : Network::DeviceInfo();
    ConnectionStateMachine* connection = connection_.get();
    FillContext(context, connection ? connection->GetState() : GetState(),
        connection ? connection->GetNetworkStatistics() : Network::NetworkStatistics(), info);
}

void MainService::FillContext(QMap<QString, QString>& context, STATE state, const Network::NetworkStatistics& main,
    const Network::DeviceInfo& mainInfo)
{
    context[QStringLiteral("CTX_IP_ADDRESS")] = main.GetIpAddress();
    switch (state) {
    case Network::STATE_ReadyToConnect:
    case Network::STATE_Connecting:
    case Network::STATE_ConnectionFail:
    case Network::STATE_ObtainingIp:
    case Network::STATE_ConnectionStatusCheck:
    case Network::STATE_Connected:
    case Network::STATE_WaitAutoconnect:
        context[QStringLiteral("CTX_BASESTATION_ID")] = main.GetBaseStationId();
        break;
    default:
        break;
    }
    const NETWORK_TECHNOLOGY technology = main.GetNetworkTechnology();
    if (technology == Network::NETWORK_TECHNOLOGY_Wimax) {
        context[QStringLiteral("CTX_MAC_ADDRESS")] = mainInfo.GetMacAddress();
    } else if (technology == Network::NETWORK_TECHNOLOGY_Lte || technology == Network::NETWORK_TECHNOLOGY_3g
        || technology == Network::NETWORK_TECHNOLOGY_2g) {
        context[QStringLiteral("CTX_IMEI")] = mainInfo.GetImei();
        context[QStringLiteral("CTX_ICCID")] = mainInfo.GetIccid();
        context[QStringLiteral("CTX_IMSI")] = mainInfo.GetImsi();
    }
}

}
