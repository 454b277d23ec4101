#pragma once

namespace Tovik {
namespace Support {
namespace GuiUnits {

// The state of the diagnostics-summary window, as the summary core passes it (32-bit).
enum SUMMARY_STATE : int
{
    SUMMARY_STATE_None = 0,
    SUMMARY_STATE_Collecting = 1,
    SUMMARY_STATE_Sending = 2,
    SUMMARY_STATE_SendingFailed = 3,
    SUMMARY_STATE_SendingCanceled = 4,
    SUMMARY_STATE_SendingSucceeded = 5
};

}
}
}
