/*
 * Sends a key's press and release over a connection opened for this one call.
 */
#include "LntKeysOnX.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

bool TypeKeyOnX(const char* name, const char* keyName)
{
    Display* display = XOpenDisplay(name);
    if (display == nullptr)
        return false;
    const KeyCode key = XKeysymToKeycode(display, XStringToKeysym(keyName));
    // XKeysymToKeycode gives 0 for a keysym that is on no key; nothing is sent then.
    const bool sent = key != 0 && XTestFakeKeyEvent(display, key, True, CurrentTime) != 0
        && XTestFakeKeyEvent(display, key, False, CurrentTime) != 0;
    XSync(display, False);
    XCloseDisplay(display);
    return sent;
}
