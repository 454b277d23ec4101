#pragma once

#include "TestPrograms.h"

#include <QFile>
#include <QFileInfo>
#include <QString>

#include <chrono>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

// The service's log file, read as it grows; waits are on inotify, with a time-out.
class ServiceLog
{
public:
    // Logged once a start has opened the client pipes ("Service started" comes before them): a
    // client may connect from then on.
    static QString Ready() { return QStringLiteral("ServiceStatisticsManager::Invoker_Start()"); }

    explicit ServiceLog(const QString& path)
        : path_(path)
    {
    }

    QString Text() const
    {
        QFile file(path_);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    int Count(const QString& text) const { return Text().count(text); }

    // Waits until the log holds the text at least count times.
    bool WaitFor(const QString& text, int count = 1, int timeoutMs = ScaledWait(30000)) const
    {
        const QString folder = QFileInfo(path_).absolutePath();
        int fd = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        bool found = false;
        for (;;) {
            ::inotify_add_watch(fd, QFile::encodeName(folder).constData(), IN_MODIFY | IN_CREATE | IN_CLOSE_WRITE);
            if (Count(text) >= count) {
                found = true;
                break;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                break;
            pollfd pfd{fd, POLLIN, 0};
            // The folder may not exist yet: then look again a little later.
            if (::poll(&pfd, 1, static_cast<int>(std::min<long long>(left.count(), 200))) > 0) {
                char buffer[4096];
                while (::read(fd, buffer, sizeof buffer) > 0) { }
            }
        }
        ::close(fd);
        return found;
    }

private:
    QString path_;
};
