#pragma once

namespace Tovik {
namespace Network {
namespace Private {
namespace Facilities {

// The AT dialect of a modem. ArvelleBrisk is handled exactly as ArvelleLteBrisk.
enum AT_DEVICE_MODEL : int
{
    Huawei = 0,
    Dravo = 1,
    DravoIcera = 2,
    WqKavo = 3,
    ArvelleLteBrisk = 4,
    ArvelleBrisk = 5,
    Unknown = 6
};

}
}
}
}
