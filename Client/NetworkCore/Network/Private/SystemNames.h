#pragma once

#include "System/Delegate.h"
#include "System/Lock.h"

namespace Tovik {
namespace Network {
namespace Private {

// The back-ends post delegates to their workers and take the device lock everywhere.
using System::Delegate;
using System::Lock;

} // namespace Private
} // namespace Network
} // namespace Tovik
