/*
 * Fills in the one fixed message of a default-constructed exception; copies share its text, since
 * QString copies are shared until changed.
 */
#include "System/InvalidCallException.h"

namespace Tovik {
namespace System {

InvalidCallException::InvalidCallException()
    : message_(QStringLiteral("An empty delegate is called"))
{
}

InvalidCallException::InvalidCallException(const InvalidCallException& other) = default;

InvalidCallException& InvalidCallException::operator=(const InvalidCallException& other) = default;

InvalidCallException::~InvalidCallException() = default;

}
}
