/* Built into a test copy of the SDK: lets the test make the SDK's pauses inside an operation
 * (settling, result polling) take no time, as the SDK's own tests do. The SDK's worker periods
 * keep their clock. */
#include "sdk_clock.h"
#include "sdk_core.h"

static void no_pause(unsigned ms) { (void)ms; }

__attribute__((visibility("default"))) void DravoTestSdkInstantPauses(int instant)
{
    sdk_sleep_ms = instant ? no_pause : sdk_clock_sleep_ms;
}
