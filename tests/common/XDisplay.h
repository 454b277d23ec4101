#pragma once

#include "TestPrograms.h"

#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <functional>

// A program the case runs beside it (an X server, a window manager), ended with the case.
struct CaseProcess
{
    QProcess process;
    ~CaseProcess()
    {
        if (process.state() == QProcess::NotRunning)
            return;
        process.terminate();
        if (!process.waitForFinished(ScaledWait(5000))) {
            process.kill();
            process.waitForFinished(ScaledWait(5000));
        }
    }
};

// An Xvfb server of the case's own on a free display; Display() is empty when Xvfb is missing or
// did not come up.
class XDisplay
{
public:
    XDisplay()
    {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty())
            return;
        // The server picks a free display and writes its number to standard output.
        server_.process.start(xvfb,
            {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("1024x768x24")});
        if (!server_.process.waitForStarted(ScaledWait(10000)))
            return;
        while (!server_.process.canReadLine())
            if (!server_.process.waitForReadyRead(ScaledWait(20000)))
                return;
        const QString number = QString::fromLatin1(server_.process.readLine().trimmed());
        if (!number.isEmpty())
            display_ = QLatin1Char(':') + number;
    }
    const QString& Display() const { return display_; }

private:
    CaseProcess server_;
    QString display_;
};
