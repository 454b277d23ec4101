#pragma once

#include "Platform/Event.h"

namespace Platform {

// One-shot notifications of changes to the machine's IPv4 addresses (rtnetlink). Each request
// sets its event once, at the next change after the request; the caller asks again to hear more.
class NetworkWatch
{
public:
    // False when the kernel's address notifications cannot be opened.
    static bool NotifyAddressChange(const Event& event);
    // Forgets a pending request (the event stays as it is).
    static void CancelAddressChange(const Event& event);
    // Tests: answers every pending request as a real address change would.
    static void SimulateAddressChange();
};

}
