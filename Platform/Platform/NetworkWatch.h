#pragma once

#include "Platform/Event.h"

namespace Platform {

// One-shot notifications of changes to the machine's IPv4 addresses. Each request sets its event
// once, at the next change after the request; the caller asks again to hear more. The machine's
// back-end listens to rtnetlink; the simulated one opens nothing and hears only the changes told
// by ChangeSimulatedAddresses, so a test is never woken by the real machine.
class NetworkWatch
{
public:
    // False when the kernel's address notifications cannot be opened.
    static bool NotifyAddressChange(const Event& event);
    // Forgets a pending request (the event stays as it is).
    static void CancelAddressChange(const Event& event);

    static void UseSimulated();
    static void UseMachine();
    static bool IsSimulated();
    // The simulated machine's addresses changed: answers every pending request. False, and nothing
    // told, with the machine's back-end.
    static bool ChangeSimulatedAddresses();

private:
    friend class Testing;
    // The machine's back-end and no pending request, as in a new process.
    static void ResetBackEnd();
};

}
