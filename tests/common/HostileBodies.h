#pragma once

#include "LoopbackHttpServer.h"

#include "Platform/Clock.h"

#include <QByteArray>
#include <QFile>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// Answers of a hostile server, sized against what the client was told to expect (announced).
struct HostileBody
{
    const char* name;
    LoopbackHttpServer::Response response;
    // Paced by the server: only the request's overall deadline ends it.
    bool trickles;
};

inline std::vector<HostileBody> HostileBodies(int announced)
{
    using Response = LoopbackHttpServer::Response;
    const qint64 gigabyte = 1024ll * 1024 * 1024;
    std::vector<HostileBody> rows;
    Response tooLong;
    tooLong.fillerBytes = gigabyte;
    tooLong.contentLength = false;
    rows.push_back({"too long, no length", tooLong, false});
    Response huge;
    huge.fillerBytes = gigabyte;
    rows.push_back({"huge, with its length", huge, false});
    Response tooShort;
    tooShort.body = QByteArray(announced, 'x');
    tooShort.cutAfter = announced / 2;
    rows.push_back({"too short", tooShort, false});
    Response endless;
    endless.endless = true;
    rows.push_back({"endless", endless, false});
    Response trickling;
    trickling.body = QByteArray(announced, 'x');
    trickling.trickleMs = 200;
    rows.push_back({"trickling", trickling, true});
    return rows;
}

// The manual clock for the life of the object, whatever way the test leaves.
struct ManualClockScope
{
    ManualClockScope() { Platform::Clock::UseSimulated(1000000); }
    ~ManualClockScope() { Platform::Clock::UseMachine(); }
};

// Runs a client call against hostile answers with the manual clock on, and measures it on the
// test's own clocks: the time it took and how far the process's resident memory rose meanwhile.
class HostileRun
{
public:
    struct Outcome
    {
        bool ended = false;
        qint64 elapsedMs = 0;
        // Measured only where the kernel lets the peak be reset.
        bool memoryMeasured = false;
        qint64 memoryGrowthKb = 0;
    };

    // Told by the server's handler each time it starts a trickling answer: the client is inside
    // that request by then, so moving the clock past its deadline ends it.
    void Trickling()
    {
        std::lock_guard<std::mutex> guard(lock_);
        ++trickling_;
        changed_.notify_all();
    }

    // stepMs: beyond any deadline of the call's requests. The call must end within limitMs.
    Outcome Run(const std::function<void()>& call, uint64_t stepMs, int limitMs)
    {
        {
            std::lock_guard<std::mutex> guard(lock_);
            done_ = false;
            trickling_ = 0;
        }
        const qint64 before = ResidentKb("VmRSS");
        const bool measured = ResetPeak();
        const auto start = std::chrono::steady_clock::now();
        std::thread worker([&] {
            call();
            std::lock_guard<std::mutex> guard(lock_);
            done_ = true;
            changed_.notify_all();
        });
        Outcome outcome;
        int advanced = 0;
        std::unique_lock<std::mutex> guard(lock_);
        const auto limit = start + std::chrono::milliseconds(limitMs);
        while (!done_) {
            if (!changed_.wait_until(guard, limit, [&] { return done_ || trickling_ > advanced; }))
                break;
            for (; trickling_ > advanced; ++advanced) {
                guard.unlock();
                Platform::Clock::Advance(stepMs);
                guard.lock();
            }
        }
        outcome.ended = done_;
        // A call that hangs is freed, so that the test fails instead of hanging.
        while (!done_) {
            guard.unlock();
            Platform::Clock::Advance(stepMs);
            guard.lock();
            changed_.wait_for(guard, std::chrono::milliseconds(100), [&] { return done_; });
        }
        guard.unlock();
        worker.join();
        outcome.elapsedMs =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        outcome.memoryMeasured = measured;
        outcome.memoryGrowthKb = ResidentKb("VmHWM") - before;
        return outcome;
    }

private:
    // Resets the peak the kernel keeps, so VmHWM is the peak of this run alone.
    static bool ResetPeak()
    {
        QFile clear(QStringLiteral("/proc/self/clear_refs"));
        return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
    }
    static qint64 ResidentKb(const char* field)
    {
        QFile status(QStringLiteral("/proc/self/status"));
        if (!status.open(QIODevice::ReadOnly))
            return 0;
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith(QByteArray(field) + ':'))
                return line.mid(static_cast<int>(qstrlen(field)) + 1).trimmed().split(' ').value(0).toLongLong();
        return 0;
    }

    std::mutex lock_;
    std::condition_variable changed_;
    bool done_ = false;
    int trickling_ = 0;
};
