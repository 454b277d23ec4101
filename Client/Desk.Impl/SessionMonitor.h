#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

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

    // False when the session cannot be followed (no bus, no login manager, no session).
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
    void Report(bool active);

    QString sessionPath_;
    bool started_ = false;
    bool active_ = true;
};

}
