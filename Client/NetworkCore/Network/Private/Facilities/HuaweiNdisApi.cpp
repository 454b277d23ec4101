#include "Network/Private/Facilities/HuaweiNdisApi.h"

#include "System/Logger.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

namespace Tovik {
namespace Network {
namespace Private {
namespace Facilities {

HuaweiNdisApi::HuaweiNdisApi(const QString& folder)
{
    const QString path = QDir(QDir(folder).filePath(QStringLiteral("Huawei"))).filePath(QStringLiteral("NDISAPI.dll"));
    // Most machines have no such library: its absence is a fact of the machine, not a fault.
    if (!QFileInfo::exists(MapPath(path))) {
        TOVIK_LOG_INFO("The vendor NDIS library is not installed: " << MapPath(path));
        return;
    }
    if (!Load(path))
        return;
    const bool bound = TryGetFunction("NdisGetConnState", NdisGetConnState)
        && TryGetFunction("NdisGetDeviceName", NdisGetDeviceName)
        && TryGetFunction("NdisSelectDevice", NdisSelectDevice)
        && TryGetFunction("NdisOnPowerbroadcast", NdisOnPowerbroadcast)
        && TryGetFunction("NdisGetDeviceCount", NdisGetDeviceCount)
        && TryGetFunction("NdisDevEventReg", NdisDevEventReg) && TryGetFunction("NdisConnectAsync", NdisConnectAsync)
        && TryGetFunction("NdisDisconnectAsync", NdisDisconnectAsync)
        && TryGetFunction("NdisSetCallback", NdisSetCallback) && TryGetFunction("NdisInitLog", NdisInitLog)
        && TryGetFunction("NdisInit", NdisInit) && TryGetFunction("NdisUninit", NdisUninit);
    if (!bound)
        return;
    NdisInit();
    const QByteArray logName = "HuaweiNdisApi"
        + QDateTime::currentDateTime().toString(QStringLiteral("_yyyy_MM_dd_HH_mm_ss")).toLatin1() + ".log";
    NdisInitLog(logName.constData());
    loaded_ = true;
}

HuaweiNdisApi::~HuaweiNdisApi()
{
    if (loaded_)
        NdisUninit();
    Unload();
}

}
}
}
}
