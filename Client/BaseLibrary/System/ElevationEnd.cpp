#include "System/ElevationEnd.h"

namespace Tovik {
namespace System {

namespace {

const int kDismissed = 126;
const int kNotAuthorized = 127;

}

ElevationEnd ElevationEndOf(bool normalExit, int exitCode, const QByteArray& errorOutput)
{
    if (!normalExit || exitCode == kDismissed)
        return ElevationEnd::Refused;
    if (exitCode != kNotAuthorized)
        return ElevationEnd::Ran;
    // pkexec's words when it cannot reach polkit: nobody was asked.
    return errorOutput.contains("Error getting authority") ? ElevationEnd::Unavailable : ElevationEnd::Refused;
}

}
}
