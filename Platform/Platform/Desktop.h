#pragma once

#include <QString>
#include <functional>

namespace Platform {

// Non-blocking message boxes for the interactive user. Without a desktop session they go to the
// standard error stream; tests install a sink to record them.
class Desktop
{
public:
    enum Icon { IconError = 0x10, IconInformation = 0x40 };

    using Sink = std::function<void(const QString& caption, const QString& text, int style)>;
    static void SetSink(Sink sink); // empty sink: back to the default
    static void ShowMessage(const QString& caption, const QString& text, int style);
};

}
