#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

// Sleeps until events come and handles them, or until the given time passes, so that a condition
// another thread sets without an event is looked at again. processEvents with a time limit never
// sleeps (it drops WaitForMoreEvents and returns at once when nothing is pending), which made every
// wait a busy loop that took a processor from the programs it waited for.
inline void WaitForEvents(int ms = 10)
{
    QTimer wake;
    wake.setSingleShot(true);
    wake.start(ms);
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

// Runs the event loop until the condition holds; false when the time runs out without it. Qt's
// QTRY_ checks report to QTest, not to this framework, so waits use this under an EXPECT/ASSERT.
// The default wait is a sanitizer build's on a loaded machine; only a failing wait takes that long.
template <typename Condition> bool SpinUntil(Condition condition, int timeoutMs = 30000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.hasExpired(timeoutMs))
            return false;
        WaitForEvents();
    }
    return true;
}
