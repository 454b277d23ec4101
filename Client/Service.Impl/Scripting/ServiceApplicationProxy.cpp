#include "Scripting/ServiceApplicationProxy.h"

#include "System/Logger.h"

namespace Tovik {
namespace Scripting {

ServiceApplicationProxy::ServiceApplicationProxy() = default;

ServiceApplicationProxy::~ServiceApplicationProxy() = default;

void ServiceApplicationProxy::log(QString text) { TOVIK_LOG_INFO("ServiceApplicationProxy: " << text); }

QVariantMap ServiceApplicationProxy::getDeviceInfo()
{
    std::lock_guard<std::mutex> guard(lock_);
    return deviceInfo_;
}

void ServiceApplicationProxy::SetDeviceInfo(const Network::DeviceInfo& info)
{
    {
        std::lock_guard<std::mutex> guard(lock_);
        deviceInfo_.clear();
        deviceInfo_.insert(QStringLiteral("IMEI"), info.GetImei());
        deviceInfo_.insert(QStringLiteral("IMSI"), info.GetImsi());
        deviceInfo_.insert(QStringLiteral("ICCID"), info.GetIccid());
        deviceInfo_.insert(QStringLiteral("ModelName"), info.GetModelName());
        deviceInfo_.insert(QStringLiteral("DriverVersion"), info.GetDriverVersion());
        deviceInfo_.insert(QStringLiteral("FirmwareVersion"), info.GetFirmwareVersion());
    }
    emit deviceInfoChanged();
}

}
}
