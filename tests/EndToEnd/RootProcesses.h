#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QString>

// The processes whose environment names this root (what a run under it started), by process id,
// each with its program's file name. This test program itself is left out.
inline QMap<qint64, QString> ProcessesUnder(const QString& root)
{
    const QByteArray entry = "LUNETRA_ROOT=" + root.toLocal8Bit();
    QMap<qint64, QString> processes;
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        if (pid.toLongLong() <= 0 || pid.toLongLong() == QCoreApplication::applicationPid())
            continue;
        QFile environment(QStringLiteral("/proc/%1/environ").arg(pid));
        if (!environment.open(QIODevice::ReadOnly) || !environment.readAll().split('\0').contains(entry))
            continue;
        processes.insert(
            pid.toLongLong(), QFileInfo(QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget()).fileName());
    }
    return processes;
}
