// What a later start sends the running client over the instance channel, and what it reads back:
// a request line is one of the two words or nothing, whatever surrounds it; an answer's process id
// reads back whatever follows its line.
#include "InstanceRequest.h"

#include <cstddef>
#include <cstdint>

using Tovik::InstanceRequest;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    const InstanceRequest::Kind kind = InstanceRequest::Parse(bytes);
    const QByteArray word = bytes.trimmed();
    if ((kind == InstanceRequest::Activate) != (word == "activate" && bytes.size() <= InstanceRequest::kLineLimit))
        __builtin_trap();
    if ((kind == InstanceRequest::Exit) != (word == "exit" && bytes.size() <= InstanceRequest::kLineLimit))
        __builtin_trap();
    InstanceRequest::ParseAnswer(bytes);
    // An answer written as the client writes it reads back whatever follows it.
    unsigned int pid = 0;
    for (size_t i = 0; i < size && i < 4; ++i)
        pid = (pid << 8) | data[i];
    if (InstanceRequest::ParseAnswer(QByteArray::number(pid) + '\n' + bytes) != pid)
        __builtin_trap();
    return 0;
}
