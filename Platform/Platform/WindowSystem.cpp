/*
 * Delivers display changes and power events to the client as signals of a single object, taken
 * either from the toolkit's screens and the power monitor or from the Simulate functions. One flag
 * picks the source, and it outlives the object. Starting the machine's side connects to the
 * application, its screens and the monitor's descriptor; stopping it undoes all of this, so the
 * source can be switched back and forth while receivers stay connected.
 */
#include "Platform/WindowSystem.h"

#include "Platform/PowerMonitor.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QSocketNotifier>
#include <QWindow>

#include <memory>

namespace Platform {

namespace {

bool simulated_ = false;
QList<ScreenArea> simulatedScreens_;
// Turns null by itself when the application deletes its child, so a later Instance() makes a new
// object instead of returning a dead one.
QPointer<WindowSystem> instance_;

}

struct WindowSystem::MachineState
{
    // Declared before the notifier and so destroyed after it, as the notifier watches this
    // monitor's descriptor.
    PowerMonitor power;
    std::unique_ptr<QSocketNotifier> powerNotifier;
};

WindowSystem::WindowSystem() = default;

WindowSystem::~WindowSystem() { StopMachine(); }

WindowSystem* WindowSystem::Instance()
{
    if (instance_.isNull()) {
        instance_ = new WindowSystem();
        // Gone with the application, before the toolkit's screens are.
        instance_->setParent(QCoreApplication::instance());
        if (!simulated_)
            instance_->StartMachine();
    }
    return instance_.data();
}

// Does nothing when already started, so repeated UseMachine() calls don't connect twice.
void WindowSystem::StartMachine()
{
    if (machine_ != nullptr || qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr)
        return;
    machine_ = new MachineState();
    for (QScreen* screen : QGuiApplication::screens())
        WatchScreen(screen);
    connect(qGuiApp, &QGuiApplication::screenAdded, this, [this](QScreen* screen) {
        WatchScreen(screen);
        if (!simulated_)
            emit displayChanged();
    });
    connect(qGuiApp, &QGuiApplication::screenRemoved, this, [this](QScreen*) {
        if (!simulated_)
            emit displayChanged();
    });
    // Without a system bus the machine never announces sleep: nothing to follow then.
    if (machine_->power.Start()) {
        machine_->powerNotifier = std::make_unique<QSocketNotifier>(machine_->power.Fd(), QSocketNotifier::Read);
        connect(machine_->powerNotifier.get(), &QSocketNotifier::activated, this, &WindowSystem::PowerMonitorReadable);
    }
}

void WindowSystem::StopMachine()
{
    if (machine_ == nullptr)
        return;
    // Connections left behind here would make displayChanged come twice per change after the next
    // start.
    disconnect(qGuiApp, nullptr, this, nullptr);
    for (QScreen* screen : QGuiApplication::screens())
        disconnect(screen, nullptr, this, nullptr);
    // The notifier has to go first, while the monitor whose descriptor it watches still runs.
    machine_->powerNotifier.reset();
    machine_->power.Stop();
    delete machine_;
    machine_ = nullptr;
}

void WindowSystem::WatchScreen(QObject* object)
{
    auto* screen = qobject_cast<QScreen*>(object);
    if (screen == nullptr)
        return;
    auto changed = [this]() {
        if (!simulated_)
            emit displayChanged();
    };
    connect(screen, &QScreen::geometryChanged, this, changed);
    connect(screen, &QScreen::availableGeometryChanged, this, changed);
}

void WindowSystem::PowerMonitorReadable()
{
    if (machine_ == nullptr)
        return;
    machine_->power.Dispatch([this](uint32_t eventType) {
        if (!simulated_)
            emit powerEvent(eventType);
    });
}

QList<ScreenArea> WindowSystem::Screens()
{
    if (simulated_)
        return simulatedScreens_;
    QList<ScreenArea> screens;
    // Without a GUI application there are no screens to ask, and the list stays empty.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr)
        return screens;
    for (QScreen* screen : QGuiApplication::screens())
        screens.append({screen->geometry(), screen->availableGeometry()});
    return screens;
}

void WindowSystem::SetTopmost(QWindow* window, bool on)
{
    if (window == nullptr)
        return;
    Qt::WindowFlags flags = window->flags();
    flags.setFlag(Qt::WindowStaysOnTopHint, on);
    flags.setFlag(Qt::WindowMinimizeButtonHint, !on);
    window->setFlags(flags);
}

void WindowSystem::UseSimulated()
{
    // Set before the machine's side stops, so that its handlers pass nothing on from here.
    simulated_ = true;
    if (!instance_.isNull())
        instance_->StopMachine();
}

void WindowSystem::UseMachine()
{
    simulated_ = false;
    if (!instance_.isNull())
        instance_->StartMachine();
}

bool WindowSystem::IsSimulated() { return simulated_; }

void WindowSystem::ResetBackEnd()
{
    // The instance itself stays, and with it the connections others have made to its signals.
    simulatedScreens_.clear();
    UseMachine();
}

bool WindowSystem::SetSimulatedScreens(const QList<ScreenArea>& screens)
{
    if (!simulated_)
        return false;
    // Stored before the signal goes out, as a receiver that calls Screens() must get the new list.
    simulatedScreens_ = screens;
    emit Instance()->displayChanged();
    return true;
}

bool WindowSystem::SimulatePowerEvent(uint32_t eventType)
{
    if (!simulated_)
        return false;
    emit Instance()->powerEvent(eventType);
    return true;
}

bool WindowSystem::SimulateCloseRequest(QWindow* window)
{
    if (!simulated_ || window == nullptr)
        return false;
    // As the platform does: the close goes to the native window, whose widget then receives it
    // as a spontaneous close event.
    QCloseEvent event;
    // Delivered before the call returns, so the answer can be read at once. The event starts out
    // accepted; a window refuses by ignoring it.
    QCoreApplication::sendEvent(window, &event);
    return event.isAccepted();
}

bool WindowSystem::SimulateWindowState(QWindow* window, Qt::WindowStates states)
{
    if (!simulated_ || window == nullptr)
        return false;
    window->setWindowStates(states);
    return true;
}

}
