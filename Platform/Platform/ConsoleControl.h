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
    // While set, a second of those signals ends the process at once (exit code 128 + the signal):
    // for the time the event loop cannot act on the first, such as a start that runs before it or
    // the stop after it.
    static void SetRepeatEndsAtOnce(bool atOnce);
};

}
