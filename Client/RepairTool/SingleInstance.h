#pragma once

#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;

namespace Platform {
class NamedMutex;
}

namespace Tovik {
namespace Support {

// One instance of a program per user: a private lock says whether one runs, and a local socket in
// the user's own runtime folder lets a second start ask it to show itself.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    explicit SingleInstance(const QString& programName, QObject* parent = nullptr);
    ~SingleInstance() override;

    // True when no other instance runs: the lock is then held for the life of this object and
    // activation requests are listened for.
    bool Acquire();
    // Asks the running instance to show itself; false when it could not be reached.
    bool ActivateRunning();
    // The folder of the socket: made for the user alone, refused when someone else could reach it.
    QString Folder() const;

signals:
    void activationRequested();

private:
    void Server_NewConnection();
    QString SocketPath() const;

    QString programName_;
    std::unique_ptr<Platform::NamedMutex> mutex_;
    QLocalServer* server_;
};

}
}
