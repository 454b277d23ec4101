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

// Real input through the X server's test extension, as a person's mouse and keyboard give it: a
// left click at the window's point (its own coordinates), and a key (with Shift when asked) that
// goes where the keyboard's focus is.
bool Click(const QString& display, unsigned long window, int x, int y);
bool TypeKey(const QString& display, const char* keyName, bool shift = false);

// The window's width as the server has it; 0 when it does not open or has no such window.
int Width(const QString& display, unsigned long window);
// The top-level windows on screen that no window manager manages (menus, tooltips, pop-ups).
int ShownPopups(const QString& display);

}
