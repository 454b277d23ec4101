// Command lines: split into arguments as the process layer does, and the service program's switch
// taken from them; a switch found is one of the arguments.
#include "ServiceEntry.h"

#include "Platform/Processes.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString line = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<int>(size));
    const QStringList arguments = Platform::Processes::SplitCommandLine(line);
    const QString chosen = Tovik::ServiceEntry::FindSwitch(arguments);
    if (!chosen.isEmpty()) {
        bool present = false;
        for (const QString& argument : arguments)
            present = present || argument.compare(chosen, Qt::CaseInsensitive) == 0;
        if (!present)
            __builtin_trap();
    }
    return 0;
}
