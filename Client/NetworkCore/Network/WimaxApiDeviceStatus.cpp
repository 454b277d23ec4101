#include "Network/WimaxApiDeviceStatus.h"

#include "System/Assert.h"

namespace Tovik {
namespace Network {

QString WIMAX_API_DEVICE_STATUS_ToString(int status)
{
    static const char* const names[] = {
        "UnInitialized", "RF_OFF_HW_SW", "RF_OFF_HW", "RF_OFF_SW", "Ready", "Scanning", "Connecting", "Data_Connected"};
    const QString prefix = QStringLiteral("WIMAX_API_DEVICE_STATUS_");
    if (status >= 0 && status < int(sizeof(names) / sizeof(names[0])))
        return prefix + QLatin1String(names[status]);
    TOVIK_UNEXPECTED_SWITCH_VALUE(status);
    return prefix + QString::number(status);
}

}
}
