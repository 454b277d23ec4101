#pragma once

#include <QList>
#include <QObject>
#include <QRect>

#include <cstdint>

class QWindow;

namespace Platform {

// One screen of the desktop: its whole area and the part left to windows (without panels).
struct ScreenArea
{
    QRect geometry;
    QRect available;

    bool operator==(const ScreenArea& other) const
    {
        return geometry == other.geometry && available == other.available;
    }
};

// What the window system tells the client's top-level windows, and what they ask of it. Closing
// (the window manager's close, Alt+F4) and minimising or restoring reach a window as the
// toolkit's own spontaneous events; display changes and the machine's sleep and wake-up come as
// the signals of the one instance. The machine's back-end follows the toolkit's screens and the
// login manager's PrepareForSleep; the simulated one hears only what a test tells it and has a
// screen list of its own, so docking is tried on several screens without a display.
class WindowSystem : public QObject
{
    Q_OBJECT
public:
    // Made on first use on the GUI thread, which it belongs to; needs a QGuiApplication.
    static WindowSystem* Instance();

    static QList<ScreenArea> Screens();
    // Keeps the window above others (and gives up its minimise box) or not.
    static void SetTopmost(QWindow* window, bool on);

    static void UseSimulated();
    static void UseMachine();
    static bool IsSimulated();

    // Simulated back-end only (false, and nothing done, with the machine's):
    // the desktop now has these screens; announced as a display change.
    static bool SetSimulatedScreens(const QList<ScreenArea>& screens);
    // The machine goes to sleep or wakes up (a PowerEventType code).
    static bool SimulatePowerEvent(uint32_t eventType);
    // The window manager's close button or Alt+F4 on the window; true when the window agreed to go.
    static bool SimulateCloseRequest(QWindow* window);
    // The window manager changed the window's state (minimised it, restored it); the window hears
    // of it once the event loop has run, as from a real window manager.
    static bool SimulateWindowState(QWindow* window, Qt::WindowStates states);

signals:
    void displayChanged();
    // A PowerEventType code.
    void powerEvent(uint32_t eventType);

private:
    friend class Testing;
    WindowSystem();
    ~WindowSystem() override;

    void StartMachine();
    void StopMachine();
    void WatchScreen(QObject* screen);
    void PowerMonitorReadable();
    // The machine's back-end, chosen again at the next use, as in a new process.
    static void ResetBackEnd();

    struct MachineState;
    MachineState* machine_ = nullptr;
};

}
