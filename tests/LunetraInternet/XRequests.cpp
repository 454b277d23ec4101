/*
 * Drives windows on an X display from outside, in three ways: key events sent straight to a
 * window, client messages sent to the root window for the window manager, and XTest input that the
 * server treats as coming from real devices. Two further functions only read window state. Each
 * call opens its own connection by display name and closes it on return, so no state is kept
 * between calls. False or 0 reports a failure, but true means only that the requests were issued,
 * not that a program acted on them.
 */
#include "XRequests.h"

#include <unistd.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace XRequests {

namespace {

// Holds one connection for the length of a call. The display is null when opening failed, so
// callers check it before use. Don't copy it: both copies would close the same display.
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
    // Zeroed, so the data fields after the first two go out as 0.
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    // False has the atom created if no client has named it yet, so the lookup doesn't come back as
    // None.
    event.xclient.message_type = XInternAtom(x.display, message, False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = first;
    event.xclient.data.l[1] = second;
    // The event goes to clients that selected either mask on the root window, which is how a
    // window manager listens.
    const Status sent = XSendEvent(
        x.display, DefaultRootWindow(x.display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    // Waits until the server has handled the request before the function returns.
    XSync(x.display, False);
    return sent != 0;
}

}

// Addresses the window directly, whichever window has the focus, and the event carries the mark of
// a sent one. TypeKey instead goes through the server's keyboard input.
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
        // The call stands before "&& sent", so the release goes out even if the press failed.
        sent =
            XSendEvent(x.display, window, True, type == KeyPress ? KeyPressMask : KeyReleaseMask, &event) != 0 && sent;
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
    // This message has the time first and the source second, the reverse of _NET_ACTIVE_WINDOW
    // above.
    return SendToManager(display, window, "_NET_CLOSE_WINDOW", CurrentTime, kPager);
}

bool Click(const QString& name, unsigned long window, int x, int y)
{
    Connection x11(name);
    if (x11.display == nullptr)
        return false;
    int rootX = 0;
    int rootY = 0;
    Window child = None;
    // XTest needs root coordinates. With the window's corner at (100, 50), the point (10, 20)
    // becomes (110, 70). The call fails if the two windows are on different screens.
    if (!XTranslateCoordinates(x11.display, window, DefaultRootWindow(x11.display), x, y, &rootX, &rootY, &child))
        return false;
    // The pointer comes first and rests, as a hand's does: the button then sees it enter.
    bool sent = XTestFakeMotionEvent(x11.display, -1, rootX, rootY, CurrentTime) != 0;
    XSync(x11.display, False);
    usleep(200 * 1000);
    sent = XTestFakeButtonEvent(x11.display, 1, True, CurrentTime) != 0 && sent;
    XSync(x11.display, False);
    usleep(50 * 1000);
    // Issued even when the press failed, so the button isn't left held down on the display.
    sent = XTestFakeButtonEvent(x11.display, 1, False, CurrentTime) != 0 && sent;
    XSync(x11.display, False);
    return sent;
}

int Width(const QString& name, unsigned long window)
{
    Connection x(name);
    if (x.display == nullptr)
        return 0;
    XWindowAttributes attributes{};
    return XGetWindowAttributes(x.display, window, &attributes) != 0 ? attributes.width : 0;
}

// Counts direct children of the root that bypass the window manager, as menus and tooltips do, and
// are viewable. A 200x80 one counts; a 1x1 one doesn't.
int ShownPopups(const QString& name)
{
    Connection x(name);
    if (x.display == nullptr)
        return 0;
    Window root = None;
    Window parent = None;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(x.display, DefaultRootWindow(x.display), &root, &parent, &children, &count) == 0)
        return 0;
    int shown = 0;
    for (unsigned int i = 0; i < count; ++i) {
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(x.display, children[i], &attributes) != 0 && attributes.override_redirect
            && attributes.map_state == IsViewable && attributes.width > 1 && attributes.height > 1)
            ++shown;
    }
    // Xlib allocated the list, and it is null when the root has no children.
    if (children != nullptr)
        XFree(children);
    return shown;
}

bool TypeKey(const QString& name, const char* keyName, bool shift)
{
    Connection x(name);
    if (x.display == nullptr)
        return false;
    // The key code says nothing of case: "a" and "A" usually share one, so a capital needs shift
    // as well.
    const KeyCode key = XKeysymToKeycode(x.display, XStringToKeysym(keyName));
    const KeyCode shiftKey = XKeysymToKeycode(x.display, XK_Shift_L);
    // 0 means no key gives this symbol. Checked before shift goes down, so an early return leaves
    // nothing pressed.
    if (key == 0)
        return false;
    bool sent = true;
    if (shift)
        sent = XTestFakeKeyEvent(x.display, shiftKey, True, CurrentTime) != 0;
    sent = XTestFakeKeyEvent(x.display, key, True, CurrentTime) != 0 && sent;
    sent = XTestFakeKeyEvent(x.display, key, False, CurrentTime) != 0 && sent;
    // Shift comes up last, after the key, and does so even if an earlier step failed; otherwise it
    // would stay down for later input.
    if (shift)
        sent = XTestFakeKeyEvent(x.display, shiftKey, False, CurrentTime) != 0 && sent;
    XSync(x.display, False);
    return sent;
}

}
