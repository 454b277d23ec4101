#pragma once

#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;

namespace Platform {
class NamedMutex;
}

namespace Tovik {

// One client per user and login session: a private lock says whether one runs, and a local socket
// in the user's own runtime folder carries the requests of a later start ("activate", "exit"). The
// running client answers each with its process id.
class InstanceChannel : public QObject
{
    Q_OBJECT

public:
    explicit InstanceChannel(QObject* parent = nullptr);
    ~InstanceChannel() override;

    // True when no other client holds the lock: it is then kept for the life of this object.
    bool Acquire();
    // Starts answering requests; needs the lock and an application object.
    bool Listen();
    // How long a request waits for each step of its exchange, by default.
    static constexpr int kRequestWaitMs = 3000;
    // Sends the request to the running client; its process id, or 0 when none answered within
    // waitMs at any step.
    unsigned int Send(const QByteArray& request, int waitMs = kRequestWaitMs) const;
    QString Folder() const;
    QString SocketPath() const;

    // Ends the client that answered an exit request with that process id when it is still there
    // after the wait, and only when it runs this program under this user.
    static bool EndStubbornClient(unsigned int pid, int waitMs);

signals:
    void activateRequested();
    void exitRequested();

private:
    void Server_NewConnection();

    std::unique_ptr<Platform::NamedMutex> mutex_;
    QLocalServer* server_ = nullptr;
};

}
