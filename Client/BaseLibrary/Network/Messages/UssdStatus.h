#pragma once

namespace Tovik {
namespace Network {
namespace Messages {

// The network's indication with a USSD answer; only "further action required" means anything to
// the record, the rest is carried unchanged.
enum USSD_STATUS : int
{
    USSD_STATUS_NoFurtherAction = 0,
    USSD_STATUS_FurtherActionRequired = 1,
    USSD_STATUS_TerminatedByNetwork = 2,
    USSD_STATUS_OtherClientResponded = 3,
    USSD_STATUS_OperationNotSupported = 4,
    USSD_STATUS_Timeout = 5,
    USSD_STATUS_UnknownError = 6
};

}
}
}
