#pragma once

#include <QByteArray>

namespace Tovik {
namespace System {

// How a run through the elevation program (pkexec) ended: the program it was asked to run ran
// (its own exit code then tells how that went), the administrator's password was not given or the
// run was not authorised, or nobody could be asked because the authority (polkit) is unreachable.
enum class ElevationEnd
{
    Ran,
    Refused,
    Unavailable
};

// From pkexec's exit code (126 dismissed, 127 not authorised or no authority) and the start of
// what it wrote on its error output, which alone tells a missing authority from a refusal.
ElevationEnd ElevationEndOf(bool normalExit, int exitCode, const QByteArray& errorOutput);

}
}
