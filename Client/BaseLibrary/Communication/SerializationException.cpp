#include "Communication/SerializationException.h"

namespace Tovik {
namespace Communication {

SerializationException::SerializationException() = default;

SerializationException::SerializationException(const QString& message)
    : message_(message)
{
}

SerializationException::SerializationException(const SerializationException& other) = default;

SerializationException::~SerializationException() = default;

}
}
