#include "System/IO/IOException.h"

namespace Tovik {
namespace System {
namespace IO {

IOException::IOException(const QString& message)
    : message_(message)
{
}

IOException::IOException(const IOException& other) = default;

IOException::~IOException() = default;

}
}
}
