/*
 * Runs a client program as a child process for the object's lifetime and gathers its standard
 * output in one growing list. WaitFor alone reads that output, so Lines and Calls show just what
 * earlier waits took in.
 */
#pragma once

#include "TestPrograms.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStringList>

// A client program connected to one of the service's pipes; it prints what it receives.
class VozidClient
{
public:
    VozidClient(const QString& pipe, const QString& version, const QStringList& operations,
        const QStringList& prefix = QStringList(),
        const QString& program = TestProgramPath(QStringLiteral("VozidTestClient")),
        const QString& session = QStringLiteral("own"), const QString& sid = QStringLiteral("own"))
    {
        QStringList arguments = prefix;
        arguments << program << pipe << version << session << sid << operations;
        process_.setProcessChannelMode(QProcess::SeparateChannels);
        // With a prefix such as setpriv and its options, the prefix's first word is started and
        // the client becomes its argument.
        process_.start(arguments.takeFirst(), arguments);
    }
    ~VozidClient()
    {
        // End of input makes the test client leave its read loop and disconnect.
        process_.closeWriteChannel();
        if (!process_.waitForFinished(10000))
            process_.kill();
        process_.waitForFinished(10000);
    }
    // Waits for a line that starts with the text; every line seen so far is kept.
    bool WaitFor(const QString& start, int timeoutMs = ScaledWait(30000))
    {
        for (;;) {
            while (process_.canReadLine()) {
                const QString line = QString::fromUtf8(process_.readLine()).trimmed();
                lines_ << line;
            }
            // Old lines count too: waiting again for a text already seen returns at once.
            for (const QString& line : lines_)
                if (line.startsWith(start))
                    return true;
            // The timeout bounds each silence, not the whole wait.
            if (process_.state() == QProcess::NotRunning || !process_.waitForReadyRead(timeoutMs))
                return false;
        }
    }
    const QStringList& Lines() const { return lines_; }
    QStringList Calls() const { return lines_.filter(QRegularExpression(QStringLiteral("^CALL "))); }

private:
    QProcess process_;
    QStringList lines_;
};
