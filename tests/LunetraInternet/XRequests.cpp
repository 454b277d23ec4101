#include "XRequests.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace XRequests {

namespace {

struct Connection
{
    explicit Connection(const QString& name)
        : display(XOpenDisplay(name.toLatin1().constData()))
    {
    }
    ~Connection()
    {
        if (display != nullptr)
            XCloseDisplay(display);
    }
    Display* display;
};

// A client message about the window to the root window, as the extended window manager hints
// have pagers send them; its first two data fields as the message's own layout puts them.
bool SendToManager(const QString& name, unsigned long window, const char* message, long first, long second)
{
    Connection x(name);
    if (x.display == nullptr)
        return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(x.display, message, False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = first;
    event.xclient.data.l[1] = second;
    const Status sent = XSendEvent(x.display, DefaultRootWindow(x.display), False,
        SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XSync(x.display, False);
    return sent != 0;
}

}

bool PressKey(const QString& name, unsigned long window, const char* keyName)
{
    Connection x(name);
    if (x.display == nullptr)
        return false;
    XKeyEvent key{};
    key.display = x.display;
    key.window = window;
    key.root = DefaultRootWindow(x.display);
    key.subwindow = None;
    key.time = CurrentTime;
    key.same_screen = True;
    key.keycode = XKeysymToKeycode(x.display, XStringToKeysym(keyName));
    bool sent = true;
    for (int type : {KeyPress, KeyRelease}) {
        key.type = type;
        XEvent event{};
        event.xkey = key;
        sent = XSendEvent(x.display, window, True, type == KeyPress ? KeyPressMask : KeyReleaseMask, &event) != 0
            && sent;
    }
    XSync(x.display, False);
    return sent;
}

// Source indication 2 is a pager, which the manager obeys without its focus-stealing checks.
const long kPager = 2;

bool Minimize(const QString& display, unsigned long window)
{
    return SendToManager(display, window, "WM_CHANGE_STATE", IconicState, 0);
}

bool Activate(const QString& display, unsigned long window)
{
    return SendToManager(display, window, "_NET_ACTIVE_WINDOW", kPager, CurrentTime);
}

bool Close(const QString& display, unsigned long window)
{
    return SendToManager(display, window, "_NET_CLOSE_WINDOW", CurrentTime, kPager);
}

}
