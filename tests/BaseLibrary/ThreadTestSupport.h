#pragma once

#include "EventWaits.h"

#include <QDir>
#include <QFile>
#include <QStringList>

// Names of the process's threads as the kernel keeps them (first 15 bytes).
inline QStringList ThreadNames()
{
    QStringList names;
    for (const QString& task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(task));
        if (comm.open(QIODevice::ReadOnly))
            names << QString::fromUtf8(comm.readAll()).trimmed();
    }
    return names;
}

// A joined thread leaves the kernel's list a moment later, with no event to wait on: look again
// until it has, within a generous time.
inline bool ThreadsNamedBecome(const QString& name, int count)
{
    return PollUntil([&] { return ThreadNames().count(name) == count; }, 20000);
}
