#pragma once

namespace Tovik {
namespace Network {
namespace Private {
namespace Facilities {

enum AT_DEVICE_OPERATION_STATE : int
{
    AT_DEVICE_OPERATION_STATE_Closed = 0,
    AT_DEVICE_OPERATION_STATE_Initializing = 1,
    AT_DEVICE_OPERATION_STATE_SimBusy = 2,
    AT_DEVICE_OPERATION_STATE_SimAbsent = 3,
    AT_DEVICE_OPERATION_STATE_PinRequired = 4,
    AT_DEVICE_OPERATION_STATE_PukRequired = 5,
    AT_DEVICE_OPERATION_STATE_CardUnlockCodeRequired = 6,
    AT_DEVICE_OPERATION_STATE_Ready = 7
};

}
}
}
}
