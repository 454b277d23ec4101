#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>
#include <thread>

namespace Tovik {

// Tells when this process's login session comes to the console and when it leaves it (another
// user switched in, or the seat went to the greeter). The machine's back-end listens to the login
// manager's "Active" property of the session on the system bus; the simulated one hears only
// what a test tells it. Lives on the GUI thread.
class SessionMonitor : public QObject
{
    Q_OBJECT

public:
    explicit SessionMonitor(QObject* parent = nullptr);
    ~SessionMonitor() override;

    // The machine's back-end connects to the system bus and asks for this process's session on a
    // thread of its own, so the client's start does not wait for the bus; once that is done the
    // monitor follows the session from the GUI thread (a failure is logged). The monitor's end
    // waits for that thread. False only when the simulated back-end could not be joined.
    bool Start();

    static void UseSimulated();
    static void UseMachine();
    static bool IsSimulated();
    // Simulated back-end only: every started monitor hears the session become active or not.
    static void SimulateActiveChange(bool active);

signals:
    void sessionActivated();
    void sessionDeactivated();

private slots:
    void PropertiesChanged(const QString& interface, const QVariantMap& changed, const QStringList& invalidated);

private:
    struct Lookup;

    // On the GUI thread, with the session's object path from the lookup thread.
    void Follow(const QString& sessionPath);
    void Report(bool active);

    std::shared_ptr<Lookup> lookup_;
    std::thread lookupThread_;
    QString sessionPath_;
    bool started_ = false;
    bool active_ = true;
};

}
