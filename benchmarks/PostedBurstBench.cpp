// A burst of calls posted to a single-thread invoker, next to the floor a plain mutex and condition
// variable hand-off to a worker thread sets; prints their ratio at the end.
#include "System/Delegate.h"
#include "System/SingleThreadSynchronizeInvoke.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace Tovik::System;

namespace {

const long kBurst = 1000;

class Target
{
public:
    void Touch() { count.fetch_add(1, std::memory_order_release); }
    std::atomic<long> count{0};
};

void WaitUntil(const std::atomic<long>& count, long expected)
{
    while (count.load(std::memory_order_acquire) < expected)
        std::this_thread::yield();
}

// The floor: a queue of routines under a mutex, a condition variable to wake the worker.
class HandOffWorker
{
public:
    HandOffWorker()
        : worker_([this] { Run(); })
    {
    }
    ~HandOffWorker()
    {
        {
            std::lock_guard<std::mutex> guard(lock_);
            stop_ = true;
        }
        wake_.notify_one();
        worker_.join();
    }
    void Post(std::function<void()> routine)
    {
        {
            std::lock_guard<std::mutex> guard(lock_);
            queue_.push_back(std::move(routine));
        }
        wake_.notify_one();
    }

private:
    void Run()
    {
        std::unique_lock<std::mutex> guard(lock_);
        for (;;) {
            wake_.wait(guard, [this] { return stop_ || !queue_.empty(); });
            if (queue_.empty())
                return;
            std::function<void()> routine = std::move(queue_.front());
            queue_.pop_front();
            guard.unlock();
            routine();
            guard.lock();
        }
    }

    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> queue_;
    bool stop_ = false;
    std::thread worker_;
};

void BM_HandOffBurst(benchmark::State& state)
{
    HandOffWorker worker;
    Target target;
    long expected = 0;
    for (auto _ : state) {
        for (long i = 0; i < kBurst; ++i)
            worker.Post([&target] { target.Touch(); });
        expected += kBurst;
        WaitUntil(target.count, expected);
    }
    state.SetItemsProcessed(state.iterations() * kBurst);
}

void BM_PostedCallBurst(benchmark::State& state)
{
    SingleThreadSynchronizeInvoke invoker(QStringLiteral("Bench::Invoker"));
    Target target;
    const Delegate<void()> touch(&target, &Target::Touch);
    long expected = 0;
    for (auto _ : state) {
        for (long i = 0; i < kBurst; ++i)
            invoker.InvokeAsync(touch);
        expected += kBurst;
        WaitUntil(target.count, expected);
    }
    state.SetItemsProcessed(state.iterations() * kBurst);
    invoker.Dispose(false);
}

BENCHMARK(BM_HandOffBurst)->UseRealTime()->MinTime(0.3)->Repetitions(9);
BENCHMARK(BM_PostedCallBurst)->UseRealTime()->MinTime(0.3)->Repetitions(9);

class RecordingReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                medians[run.run_name.function_name] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> medians;
};

}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    std::vector<char*> args(argv, argv + argc);
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave);
    int count = int(args.size());
    benchmark::Initialize(&count, args.data());
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double floor = reporter.medians["BM_HandOffBurst"];
    const double posted = reporter.medians["BM_PostedCallBurst"];
    if (floor > 0 && posted > 0)
        std::printf(
            "Median posted burst of %ld / median mutex+condition variable hand-off = %.2f\n", kBurst, posted / floor);
    return 0;
}
