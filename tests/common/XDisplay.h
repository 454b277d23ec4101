#pragma once

#include "EventWaits.h"
#include "TestPrograms.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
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

// What xprop says on the display: its arguments are xprop's ("-root", "-id", the window, names).
inline QString XProp(const QString& display, const QStringList& arguments)
{
    QProcess xprop;
    xprop.setProcessChannelMode(QProcess::MergedChannels);
    xprop.start(QStringLiteral("xprop"), QStringList{QStringLiteral("-display"), display} + arguments);
    if (!xprop.waitForFinished(ScaledWait(10000)))
        return QStringLiteral("[xprop did not end]");
    return QString::fromLocal8Bit(xprop.readAll());
}

// The windows a property of the root window lists, as decimal numbers.
inline QStringList XRootWindows(const QString& display, const char* property)
{
    QStringList windows;
    QRegularExpressionMatchIterator found = QRegularExpression(QStringLiteral("0x[0-9a-f]+"))
                                                .globalMatch(XProp(display, {QStringLiteral("-root"), QLatin1String(property)}));
    while (found.hasNext())
        windows << QString::number(found.next().captured(0).toULongLong(nullptr, 16));
    return windows;
}

// An Xvfb server with a window manager (openbox) on it. Up() is false when either is missing or did
// not come up; Why() says then what was seen.
class XDesktop
{
public:
    static bool Installed()
    {
        for (const char* program : {"Xvfb", "openbox", "xprop"})
            if (QStandardPaths::findExecutable(QLatin1String(program)).isEmpty())
                return false;
        return true;
    }

    XDesktop()
    {
        if (!Installed() || server_.Display().isEmpty()) {
            why_ = QStringLiteral("Xvfb did not come up");
            return;
        }
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), Display());
        manager_.process.setProcessEnvironment(environment);
        manager_.process.setProcessChannelMode(QProcess::MergedChannels);
        manager_.process.start(QStandardPaths::findExecutable(QStringLiteral("openbox")), {QStringLiteral("--sm-disable")});
        up_ = manager_.process.waitForStarted(ScaledWait(10000))
            && SpinUntil([this] { return !XRootWindows(Display(), "_NET_SUPPORTING_WM_CHECK").isEmpty(); },
                ScaledWait(20000));
        if (!up_)
            why_ = QStringLiteral("the window manager did not come up on %1; xprop: %2; the window manager %3: %4")
                       .arg(Display(), XProp(Display(), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")}),
                           manager_.process.state() == QProcess::NotRunning
                               ? QStringLiteral("ended with %1").arg(manager_.process.exitCode())
                               : QStringLiteral("runs"),
                           QString::fromLocal8Bit(manager_.process.readAll()));
    }
    bool Up() const { return up_; }
    const QString& Why() const { return why_; }
    const QString& Display() const { return server_.Display(); }

private:
    XDisplay server_;
    CaseProcess manager_;
    bool up_ = false;
    QString why_;
};
