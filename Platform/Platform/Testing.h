#pragma once

namespace Platform {

// Puts every module with a simulated back-end back to how a new process starts: the root from the
// environment, the machine's clock, no hooks or sinks, and the back-ends chosen again at first use.
// Tests call it between cases so that none leans on another's leftovers.
class Testing
{
public:
    static void Reset();
};

}
