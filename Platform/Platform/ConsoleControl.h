#pragma once

class QCoreApplication;

namespace Platform {

// Ctrl-C, a terminal hang-up and a terminate request of a program run by hand: they end the
// application's event loop, so that the program shuts down as it would on its own.
class ConsoleControl
{
public:
    // Once per process; false when the signals cannot be taken.
    static bool QuitOnInterrupt(QCoreApplication* application);
};

}
