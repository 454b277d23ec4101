#pragma once

#include <QString>

namespace Tovik {

// The application object's calls into its link to the service, in one place, so the object does
// not depend on how the link is built.
class ServiceLink
{
public:
    // One connection attempt; reportFailure tells the GUI that the service is stopped when it fails.
    static bool TryConnect(bool reportFailure);
    static void TryDisconnect();
    // The GUI learns that the installation is corrupted; no connection is attempted afterwards.
    static void SetApplicationCorrupted();
    // Sends the one-way operation without arguments while a link exists; false without one.
    static bool InvokeAsync(const QString& operation);
};

}
