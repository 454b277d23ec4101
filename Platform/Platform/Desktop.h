#pragma once

#include <QString>
#include <functional>

namespace Platform {

// Non-blocking message boxes for the user of the console session, shown as desktop notifications
// on that user's session bus. Without a reachable bus they go to the standard error stream; tests
// install a sink to record them.
class Desktop
{
public:
    enum Icon
    {
        IconError = 0x10,
        IconInformation = 0x40
    };

    using Sink = std::function<void(const QString& caption, const QString& text, int style)>;
    static void SetSink(Sink sink); // empty sink: back to the default
    // Returns at once (after a question to the bus at most, never to the notification service);
    // false when the box went to standard error instead, as it does where no notification service
    // runs on the bus.
    static bool ShowMessage(const QString& caption, const QString& text, int style);

    // The session bus of the console user, as this process would reach it; empty when none.
    static QString ConsoleSessionBusAddress();
};

}
