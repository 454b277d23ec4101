#pragma once

#include <QString>
#include <cstdint>

namespace Platform {

class Thread
{
public:
    // The kernel's id of the calling thread (what the logs print).
    static uint32_t CurrentId();
    // Names the calling thread; the kernel keeps the first 15 bytes, CurrentName the whole text.
    static void SetCurrentName(const QString& name);
    static QString CurrentName();
};

}
