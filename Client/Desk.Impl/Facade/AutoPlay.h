#pragma once

#include <QString>
#include <QStringList>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

class QAbstractEventDispatcher;

namespace Tovik {
namespace Network {

// The device paths of the modems the service supports, whose installer discs must not start
// on their own. Replaced whole each time the service sends them.
void SetSuppressAutorunDeviceList(const QStringList& devicePaths);
QStringList GetSuppressAutorunDeviceList();

// Whether a drive may be auto-started, decided from the instance ids of its parent devices.
class AutoPlayDecider
{
public:
    // The form both sides are compared in: no backslashes, "#", "USB" in any case or "?".
    static QString Normalize(const QString& deviceText);
    // True (allow) unless a normalised parent id starts with a normalised list entry; logs the ids
    // and a refusal. No ids: allowed without a word.
    static bool AllowAutoPlay(const QString& drive, const QStringList& parentIds, const QStringList& suppressed);
};

// Watches device arrivals on its own thread and declines automount of the supported modems'
// drives. This system has no cancel hook for the desktop's automount: a declined drive is logged.
class AutoPlayWatchDog
{
public:
    AutoPlayWatchDog();
    ~AutoPlayWatchDog();
    AutoPlayWatchDog(const AutoPlayWatchDog&) = delete;
    AutoPlayWatchDog& operator=(const AutoPlayWatchDog&) = delete;

    // Starts the thread unless it runs; does not wait for it: the client's start goes on while
    // the thread opens its device monitor. A Stop at any moment after is seen, also while the
    // monitor still walks the present devices.
    void Start();
    // Tells the thread to end and waits for its end (from the thread itself: only tells it). The
    // client stops it before its main returns: the thread uses objects that end with the program.
    void Stop();
    bool IsRunning();
    // Waits up to the time-out until arrivals from then on are seen; false when the thread ended
    // without watching or the time ran out.
    bool WaitForWatching(int timeoutMs);
    // Drives declined since construction; waits up to the time-out for at least count of them.
    int DeclinedCount();
    bool WaitForDeclined(int count, int timeoutMs);

private:
    void AutoPlayThreadRoutine();

    std::mutex lock_;
    std::condition_variable declinedChanged_;
    std::condition_variable watchingChanged_;
    std::thread thread_;
    // The thread's event dispatcher while it watches; a stop request wakes it.
    QAbstractEventDispatcher* dispatcher_ = nullptr;
    bool stopRequested_ = false;
    bool running_ = false;
    bool watching_ = false;
    int declined_ = 0;
};

}
}
