// Costs of calls marshalled to a single-thread invoker and of plain delegate calls.
#include "System/Delegate.h"
#include "System/Event.h"
#include "System/SingleThreadSynchronizeInvoke.h"

#include <QCoreApplication>

#include <atomic>
#include <benchmark/benchmark.h>
#include <thread>

using namespace Tovik::System;

namespace {

class Target
{
public:
    void Touch() { count.fetch_add(1, std::memory_order_release); }
    int Twice(int value) { return value * 2; }
    void Add(int value) { sum += value; }

    std::atomic<long> count{0};
    long sum = 0;
};

void WaitUntil(const std::atomic<long>& count, long expected)
{
    while (count.load(std::memory_order_acquire) < expected)
        std::this_thread::yield();
}

// From the post until the routine has run on the worker and the poster has seen it.
void BM_PostedCallLatency(benchmark::State& state)
{
    SingleThreadSynchronizeInvoke invoker(QStringLiteral("Bench::Invoker"));
    Target target;
    const Delegate<void()> touch(&target, &Target::Touch);
    long expected = 0;
    for (auto _ : state) {
        invoker.InvokeAsync(touch);
        WaitUntil(target.count, ++expected);
    }
    invoker.Dispose(false);
}
BENCHMARK(BM_PostedCallLatency)->UseRealTime();

// A burst of posted calls: the cost per call when the worker drains a busy queue.
void BM_PostedCallThroughput(benchmark::State& state)
{
    SingleThreadSynchronizeInvoke invoker(QStringLiteral("Bench::Invoker"));
    Target target;
    const Delegate<void()> touch(&target, &Target::Touch);
    const long burst = state.range(0);
    long expected = 0;
    for (auto _ : state) {
        for (long i = 0; i < burst; ++i)
            invoker.InvokeAsync(touch);
        expected += burst;
        WaitUntil(target.count, expected);
    }
    state.SetItemsProcessed(state.iterations() * burst);
    invoker.Dispose(false);
}
BENCHMARK(BM_PostedCallThroughput)->Arg(1000)->UseRealTime();

void RunSyncCalls(SynchronizeInvoke& invoker, benchmark::State& state)
{
    Target target;
    const Delegate<int(int)> twice(&target, &Target::Twice);
    int value = 1;
    for (auto _ : state) {
        value = invoker.Invoke(twice, value) & 0xffff;
        benchmark::DoNotOptimize(value);
    }
}

// A synchronous call from another thread: queued, run on the worker, waited for.
void BM_SyncCrossThreadCall(benchmark::State& state)
{
    SingleThreadSynchronizeInvoke invoker(QStringLiteral("Bench::Invoker"));
    RunSyncCalls(invoker, state);
    invoker.Dispose(false);
}
BENCHMARK(BM_SyncCrossThreadCall)->UseRealTime();

void BM_BeginInvokeAndWait(benchmark::State& state)
{
    SingleThreadSynchronizeInvoke invoker(QStringLiteral("Bench::Invoker"));
    Target target;
    const Delegate<int(int)> twice(&target, &Target::Twice);
    for (auto _ : state)
        benchmark::DoNotOptimize(invoker.BeginInvoke(twice, 21)->GetResult());
    invoker.Dispose(false);
}
BENCHMARK(BM_BeginInvokeAndWait)->UseRealTime();

// The same synchronous call made on the owner thread runs directly.
void BM_SyncCallOnOwnerThread(benchmark::State& state)
{
    SynchronizeInvoke invoker;
    RunSyncCalls(invoker, state);
}
BENCHMARK(BM_SyncCallOnOwnerThread);

void BM_EventRaise(benchmark::State& state)
{
    Event<void(int)> event;
    Target targets[4];
    for (Target& t : targets)
        event += Delegate<void(int)>(&t, &Target::Add);
    for (auto _ : state)
        event.Raise(1);
    benchmark::DoNotOptimize(targets[0].sum);
}
BENCHMARK(BM_EventRaise);

}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
