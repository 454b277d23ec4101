#pragma once

namespace Tovik {
namespace Network {

// The client's own link state, published as "AppState"; only with ServiceConnected do the
// device states mean anything.
enum APP_STATE : int
{
    APP_STATE_Initializing = 0,
    APP_STATE_ServiceStopped = 1,
    APP_STATE_ApplicationCorrupted = 2,
    APP_STATE_ServiceConnected = 3
};

}
}
