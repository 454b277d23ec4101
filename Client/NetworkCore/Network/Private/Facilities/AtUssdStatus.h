#pragma once

namespace Tovik {
namespace Network {
namespace Private {
namespace Facilities {

// The <m> of a +CUSD reply (1: the network waits for a reply); 6 when the reply could not be read.
enum AT_USSD_STATUS : int
{
    AT_USSD_STATUS_NoFurtherAction = 0,
    AT_USSD_STATUS_FurtherActionRequired = 1,
    AT_USSD_STATUS_TerminatedByNetwork = 2,
    AT_USSD_STATUS_OtherClientResponded = 3,
    AT_USSD_STATUS_NotSupported = 4,
    AT_USSD_STATUS_NetworkTimeout = 5,
    AT_USSD_STATUS_Unreadable = 6
};

}
}
}
}
