// What the vendor's flashing tool prints, line by line, as the flasher reads it: every line comes
// out as one kind, a progress as a percent within 0..100, and only a result line has an outcome.
#include "Update/FlasherOutput.h"

#include <QList>

#include <cstddef>
#include <cstdint>

using Tovik::Update::FlasherLine;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    for (const QByteArray& text : bytes.split('\n')) {
        const FlasherLine line = FlasherLine::Parse(QString::fromLatin1(text));
        if (line.percent < 0 || line.percent > 100)
            __builtin_trap();
        if (line.kind != FlasherLine::Result && line.outcome != FlasherLine::OutcomeUnrecognized)
            __builtin_trap();
        if (line.kind != FlasherLine::Step && line.step != FlasherLine::StepUnknown)
            __builtin_trap();
        if (line.kind == FlasherLine::Malformed && !(line.tag.isEmpty() && line.value.isEmpty()))
            __builtin_trap();
        if (line.kind == FlasherLine::Progress && line.numeric && line.rawPercent >= 0 && line.rawPercent <= 100
            && line.percent != line.rawPercent)
            __builtin_trap();
    }
    return 0;
}
