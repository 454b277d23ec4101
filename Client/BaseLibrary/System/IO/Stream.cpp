/*
 * Gives the stream base its empty defaults; the destructor does not call Dispose.
 */
#include "System/IO/Stream.h"

namespace Tovik {
namespace System {
namespace IO {

Stream::~Stream() = default;

void Stream::Dispose() { }

void Stream::Flush() { }

}
}
}
