#pragma once

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QString>

#include <chrono>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

// The lines a test service appends to its event log, waited for through inotify.
class ServiceEventLog
{
public:
    explicit ServiceEventLog(const QString& path)
        : path_(path)
    {
    }

    QList<QByteArray> Lines() const
    {
        QFile file(path_);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QList<QByteArray> lines = file.readAll().split('\n');
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        return lines;
    }

    bool Contains(const QByteArray& line) const { return Lines().contains(line); }

    // Waits until the log holds at least count lines that start with prefix.
    bool WaitFor(const QByteArray& prefix, int count = 1, int timeoutMs = 20000) const
    {
        int fd = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        ::inotify_add_watch(
            fd, QFile::encodeName(QFileInfo(path_).absolutePath()).constData(), IN_MODIFY | IN_CREATE | IN_CLOSE_WRITE);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        bool found = false;
        for (;;) {
            if (Count(prefix) >= count) {
                found = true;
                break;
            }
            auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                break;
            pollfd pfd{fd, POLLIN, 0};
            if (::poll(&pfd, 1, static_cast<int>(left.count())) > 0) {
                char buffer[4096];
                while (::read(fd, buffer, sizeof buffer) > 0) { }
            }
        }
        ::close(fd);
        return found;
    }

    int Count(const QByteArray& prefix) const
    {
        int n = 0;
        for (const QByteArray& line : Lines())
            n += line.startsWith(prefix) ? 1 : 0;
        return n;
    }

private:
    QString path_;
};
