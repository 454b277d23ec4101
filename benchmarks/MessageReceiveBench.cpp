// What a message a modem hands over costs the store as it grows: the caller's processor time for
// one received SMS (with its receipt, so the store first looks for a copy it holds already) at
// 1 000, 10 000 and 100 000 stored messages, a tenth of them removed while their modem still holds
// them; and, at 10 000 and 100 000, the time until the SMS is on disk, in turn with its floor, a
// durable write of a file of the store's size.
#include "Network/MessageManager.h"
#include "Network/MessageReceipt.h"
#include "Network/Messages/IncomingSimpleSmsMessage.h"

#include "Platform/AtomicFile.h"
#include "System/Delegate.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <vector>

#include <unistd.h>

using namespace Tovik;
using namespace Tovik::Network;

namespace {

// From 20 senders, each a message every 30 s, as a modem reads them.
QSharedPointer<Message> ReceivedSms(int i)
{
    QSharedPointer<Messages::IncomingSimpleSmsMessage> sms(new Messages::IncomingSimpleSmsMessage());
    sms->SetDeviceId(QStringLiteral("modem"));
    sms->SetAddress(QStringLiteral("+7999%1").arg(1000000 + i % 20));
    sms->SetContent(QStringLiteral("Message %1: see you at the station at %2 o'clock, bring the tickets please")
                        .arg(i)
                        .arg(i % 24));
    sms->SetTimeStamp(System::DateTime(1600000000LL + i * 30LL));
    sms->SetPartsCount(1);
    sms->SetPartTimeStamp(0, sms->GetTimeStamp());
    return sms;
}

// A store of count received messages, every tenth of them removed.
void Fill(MessageManager& store, int count)
{
    for (int i = 0; i < count; ++i) {
        const QSharedPointer<Message> sms = ReceivedSms(i);
        store.AddMessage(sms);
        if (i % 10 == 0)
            store.RemoveMessage(sms->GetMessageId());
    }
}

// The process's resident memory, in megabytes.
double ResidentMb()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024 * 1024) : 0;
}

void BM_ReceivedSmsCallerCpu(benchmark::State& state)
{
    const int stored = int(state.range(0));
    // What the store takes, as the first run of each size finds it: later runs reuse the pages of
    // earlier ones, so the figure holds for a size run alone (--benchmark_filter).
    static std::map<int, double> grown;
    const double before = ResidentMb();
    MessageManager store;
    Fill(store, stored);
    grown.emplace(stored, ResidentMb() - before);
    state.counters["store_mb"] = grown[stored];
    int next = stored;
    for (auto _ : state) {
        const QSharedPointer<Message> sms = ReceivedSms(next++);
        benchmark::DoNotOptimize(store.AddMessage(sms, MessageReceipt([] {})));
    }
}
BENCHMARK(BM_ReceivedSmsCallerCpu)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

double Median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

double MsSince(std::chrono::steady_clock::time_point from)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - from).count();
}

// As the service keeps it: every message saved as it is stored, before the call returns; beside it
// its floor, the same number of bytes written, synced and put in place with nothing to gather.
// Timed apart, the two met different moments of a busy disk; here each received message is paired
// with a floor write next to it (their order swapped each time), and the ratio is the median of
// the pairs' ratios. The time is the received message's; floor_ms the floor's median.
void BM_ReceivedSmsReachesTheDisk(benchmark::State& state)
{
    const int stored = int(state.range(0));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Messages.bin"));
    MessageManager store;
    store.Load(path);
    Fill(store, stored);
    store.Save();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        state.SkipWithError("no store to measure");
        return;
    }
    const QByteArray bytes = file.readAll();
    file.close();
    struct SaveOnAdd
    {
        MessageManager* store;
        void Added(MessagePointer) { store->Save(); }
    } saver{&store};
    store.MessageAdded += System::Delegate<void(MessagePointer)>(&saver, &SaveOnAdd::Added);
    const QString floorPath = dir.filePath(QStringLiteral("Floor.bin"));
    std::vector<double> received;
    std::vector<double> floors;
    std::vector<double> ratios;
    int next = stored;
    for (auto _ : state) {
        double receivedMs = 0;
        double floorMs = 0;
        for (int turn = 0; turn < 2; ++turn) {
            const auto from = std::chrono::steady_clock::now();
            if ((turn == 0) == (next % 2 == 0)) {
                if (!store.AddMessage(ReceivedSms(next), MessageReceipt([] {}))) {
                    state.SkipWithError("the message did not reach the disk");
                    return;
                }
                receivedMs = MsSince(from);
            } else {
                Platform::AtomicFile out(floorPath);
                if (!(out.Open(0600) && out.SetMode(0600) && out.Write(bytes) && out.CommitReleasingOldLater())) {
                    state.SkipWithError("the file could not be written");
                    return;
                }
                floorMs = MsSince(from);
            }
        }
        ++next;
        state.SetIterationTime(receivedMs / 1000);
        received.push_back(receivedMs);
        floors.push_back(floorMs);
        ratios.push_back(receivedMs / floorMs);
    }
    Platform::AtomicFile::WaitForReleasedOldFiles();
    state.counters["floor_ms"] = Median(floors);
    state.counters["ratio"] = Median(ratios);
    state.counters["ratio_min"] = ratios.empty() ? 0 : *std::min_element(ratios.begin(), ratios.end());
    state.counters["ratio_max"] = ratios.empty() ? 0 : *std::max_element(ratios.begin(), ratios.end());
}
BENCHMARK(BM_ReceivedSmsReachesTheDisk)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->MinTime(2);

}

BENCHMARK_MAIN();
