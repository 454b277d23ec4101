#include "Platform/Testing.h"

#include "Platform/Clock.h"
#include "Platform/Desktop.h"
#include "Platform/Devices.h"
#include "Platform/Dialup.h"
#include "Platform/Mbn.h"
#include "Platform/NetConnections.h"
#include "Platform/Network.h"
#include "Platform/NetworkWatch.h"
#include "Platform/Paths.h"
#include "Platform/PluginInstaller.h"
#include "Platform/SysInfo.h"
#include "Platform/Volumes.h"
#include "Platform/WindowSystem.h"
#include "Platform/Wlan.h"

namespace Platform {

void Testing::Reset()
{
    Paths::SetRoot(QString());
    Clock::UseMachine();
    Clock::SetListenerCountHook({});
    Desktop::SetSink({});
    Devices::UseMachine();
    Dialup::Reset();
    Mbn::ResetBackEnd();
    Network::ResetBackEnd();
    NetworkWatch::ResetBackEnd();
    NetConnections::ResetBackEnd();
    Wlan::ResetBackEnd();
    Volumes::ResetBackEnd();
    SysInfo::ResetBackEnd();
    WindowSystem::ResetBackEnd();
    PluginInstaller::ResetBackEnd();
}

}
