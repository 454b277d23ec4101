#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <gtest/gtest.h>

// The login manager's state files under a test root saying that this user holds the console (the
// active session of seat0), as at a desktop.
inline ::testing::AssertionResult GiveTheConsoleTo(const QString& root, unsigned uid)
{
    for (const auto& file : {qMakePair(QStringLiteral("seats/seat0"), QByteArray("IS_SEAT0=1\nACTIVE=7\n")),
             qMakePair(QStringLiteral("sessions/7"), "UID=" + QByteArray::number(uid) + "\n")}) {
        const QString path = root + QStringLiteral("/system/run/systemd/") + file.first;
        QFile state(path);
        if (!QDir().mkpath(QFileInfo(path).path()) || !state.open(QIODevice::WriteOnly | QIODevice::Truncate)
            || state.write(file.second) != file.second.size())
            return ::testing::AssertionFailure() << "cannot write " << path.toStdString();
    }
    return ::testing::AssertionSuccess();
}
