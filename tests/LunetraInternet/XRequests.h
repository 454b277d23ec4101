#pragma once

#include <QString>

// What a person's keyboard and a taskbar ask of a window on an X display, sent as the X server
// would pass them on: a key pressed in the window, and the requests a pager sends to the window
// manager to minimise a window, to bring it to the front or to close it. False when the display does not open.
namespace XRequests {

bool PressKey(const QString& display, unsigned long window, const char* keyName);
bool Minimize(const QString& display, unsigned long window);
bool Activate(const QString& display, unsigned long window);
bool Close(const QString& display, unsigned long window);

}
