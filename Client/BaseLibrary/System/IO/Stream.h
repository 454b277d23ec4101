#pragma once

namespace Tovik {
namespace System {
namespace IO {

// Abstract stream base: releasing and flushing do nothing unless a derived stream says otherwise.
class Stream
{
public:
    Stream() = default;
    Stream(const Stream&) = default;
    Stream& operator=(const Stream&) = default;
    virtual ~Stream();

    virtual void Dispose();
    virtual void Flush();
};

}
}
}
