#pragma once

#include "TestPrograms.h"

#include <QEventLoop>
#include <QProcess>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <initializer_list>

// A program whose standard output is kept line by line as it comes.
class LineProgram
{
public:
    explicit LineProgram(const QStringList& ignored = QStringList())
        : ignored_(ignored)
    {
        QObject::connect(&process_, &QProcess::readyReadStandardOutput, [this] {
            while (process_.canReadLine()) {
                const QString line = QString::fromUtf8(process_.readLine()).trimmed();
                bool keep = true;
                for (const QString& start : ignored_)
                    keep = keep && !line.startsWith(start);
                if (keep)
                    lines_ << line;
            }
        });
    }
    ~LineProgram()
    {
        process_.closeWriteChannel();
        if (!process_.waitForFinished(10000))
            process_.kill();
        process_.waitForFinished(10000);
    }
    void Write(const QString& line) { process_.write((line + QLatin1Char('\n')).toUtf8()); }
    // The first line at or after `from` that starts with the text, or -1.
    int Find(const QString& start, int from = 0) const
    {
        for (int i = from; i < lines_.size(); ++i)
            if (lines_[i].startsWith(start))
                return i;
        return -1;
    }
    QString Text() const { return lines_.join(QLatin1Char('\n')); }

    QProcess process_;
    QStringList lines_;

private:
    QStringList ignored_;
};

// Runs the event loop until the condition holds, a program ends, or 30 seconds (stretched for slow
// builds) pass.
inline bool WaitUntil(
    const std::function<bool()>& done, std::initializer_list<LineProgram*> programs, int timeoutMs = ScaledWait(30000))
{
    if (done())
        return true;
    QEventLoop loop;
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    for (LineProgram* program : programs) {
        // Queued after the program's own reader, so the new lines are in.
        QObject::connect(
            &program->process_, &QProcess::readyReadStandardOutput, &loop,
            [&] {
                if (done())
                    loop.quit();
            },
            Qt::QueuedConnection);
        QObject::connect(&program->process_, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), &loop,
            &QEventLoop::quit);
    }
    loop.exec();
    return done();
}
