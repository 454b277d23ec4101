// Loading the message store at service start: 1 000 to 1 000 000 messages of mixed kinds, some
// multi-part, each with time stamps of its own, with TZ unset as the service runs; and the memory
// the loaded store takes per message, and at most while it loads (resident, from /proc).
#include "helpers/MessageStoreFill.h"

#include "Network/MessageManager.h"
#include "Network/Messages/ChatUssdMessage.h"
#include "Network/Messages/IncomingCustomMessage.h"
#include "Network/Messages/IncomingIncompleteSmsMessage.h"
#include "Network/Messages/IncomingSimpleSmsMessage.h"
#include "Network/Messages/OutgoingSmsMessage.h"

#include "Platform/AtomicFile.h"
#include "lunetra_files.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>

using namespace Tovik::Network;
using namespace Tovik::Network::Messages;
using Tovik::System::DateTime;
using Tovik::System::TimeSpan;

namespace {

using StoreFill::Stamp;
using StoreFill::Text;

// Writes the store once and returns its path.
QString MakeStore(const QTemporaryDir& dir, int count, int kinds = 5)
{
    const QString path = dir.filePath(QStringLiteral("Messages.bin"));
    StoreFill::WriteStore(path, count, kinds);
    return path;
}

double ResidentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * 4096 : 0;
}

// The most the process held since the last ResetPeak.
double PeakBytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() * 1024;
    return 0;
}

void ResetPeak()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

// The heap in use, whether or not the process took it from the system for it.
double HeapBytes()
{
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks + info.hblkhd);
}

void BM_LoadMessageStore(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = MakeStore(dir, int(state.range(0)));
    double grown = 0;
    double peak = 0;
    double heap = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ResetPeak();
        state.ResumeTiming();
        const double before = ResidentBytes();
        const double heapBefore = HeapBytes();
        std::unique_ptr<MessageManager> manager(new MessageManager());
        manager->Load(path);
        benchmark::DoNotOptimize(manager->GetMessages().size());
        state.PauseTiming(); // freeing the messages is not part of loading them
        heap = std::max(heap, HeapBytes() - heapBefore);
        // The first load takes its memory from the system; later ones reuse what it gave back.
        grown = std::max(grown, ResidentBytes() - before);
        peak = std::max(peak, PeakBytes() - before);
        manager.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.counters["bytes_per_message"] = grown / double(state.range(0));
    state.counters["peak_bytes_per_message"] = peak / double(state.range(0));
    // Unlike the resident figures, not lowered by memory an earlier store left to reuse.
    state.counters["heap_bytes_per_message"] = heap / double(state.range(0));
}
BENCHMARK(BM_LoadMessageStore)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// Saving a store nothing changed in; and the memory a save leaves held per message (what the store
// keeps to write the next save quicker).
void BM_SaveMessageStore(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = MakeStore(dir, int(state.range(0)));
    MessageManager manager;
    manager.Load(path);
    const double loaded = HeapBytes();
    manager.Save();
    state.counters["kept_bytes_per_message"] = (HeapBytes() - loaded) / double(state.range(0));
    for (auto _ : state)
        manager.Save();
}
BENCHMARK(BM_SaveMessageStore)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Where one save goes after a message came in, step by step as the manager's save takes them:
// gathering the pieces from the tables (what it does under its lock), writing them, and the data
// sync with the rename. In milliseconds per save, on a store of every kind and on one of sent
// one-part SMS only.
void BM_SaveSteps(benchmark::State& state)
{
    using namespace Tovik::Network::Private;
    using Clock = std::chrono::steady_clock;
    QTemporaryDir dir;
    const QString path = MakeStore(dir, int(state.range(0)), int(state.range(1)));
    MessageStoreContent content;
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly) || !ReadMessageStore(file.readAll(), &content)) {
            state.SkipWithError("the store does not read back");
            return;
        }
    }
    // The tables as the manager keeps them, each message beside its bytes.
    MessageTable messages(content.messages);
    KeyedTable<OutgoingPartialSmsMessage> pendingParts = ToKeyedTable(content.pendingParts);
    MatchedTable<Message> awaitingReports = ToMatchedTable(content.awaitingReports);
    MatchedTable<IncomingIncompleteSmsMessage> incompleteSms = ToMatchedTable(content.incompleteSms);
    KeyedTable<Message> deletedMessages = ToKeyedTable(content.deletedMessages);
    content = MessageStoreContent();
    const auto gatherAll = [&] {
        return GatherMessageStore(messages, pendingParts, awaitingReports, incompleteSms, deletedMessages);
    };
    gatherAll();
    const auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
    double gather = 0;
    double write = 0;
    double commit = 0;
    qint64 size = 0;
    int next = int(state.range(0));
    for (auto _ : state) {
        QSharedPointer<IncomingSimpleSmsMessage> sms(new IncomingSimpleSmsMessage());
        sms->SetContent(Text(next++));
        messages.insert(sms->GetMessageId(), sms);
        const Clock::time_point start = Clock::now();
        const MessageStorePieces pieces = gatherAll();
        const Clock::time_point gathered = Clock::now();
        Platform::AtomicFile file(path);
        bool saved = file.Open(0600) && file.SetMode(0600) && file.Write(pieces.pieces);
        const Clock::time_point written = Clock::now();
        saved = saved && file.CommitReleasingOldLater();
        const Clock::time_point committed = Clock::now();
        if (!saved) {
            state.SkipWithError("the store could not be saved");
            return;
        }
        size = pieces.size;
        gather += ms(gathered - start);
        write += ms(written - gathered);
        commit += ms(committed - written);
    }
    state.counters["gather_ms"] = benchmark::Counter(gather, benchmark::Counter::kAvgIterations);
    state.counters["write_ms"] = benchmark::Counter(write, benchmark::Counter::kAvgIterations);
    state.counters["sync_rename_ms"] = benchmark::Counter(commit, benchmark::Counter::kAvgIterations);
    state.counters["file_bytes"] = double(size);
    Platform::AtomicFile::WaitForReleasedOldFiles();
}
BENCHMARK(BM_SaveSteps)->Args({10000, 5})->Args({10000, 1})->Unit(benchmark::kMillisecond)->UseRealTime();

// What the commit's two syncs cost apart, on the disk the temporary folder is on (TMPDIR): the data
// sync before the rename and the folder sync after it, timed through the writer's sync calls, for
// a store of the given size written as the service writes its stores.
using SyncClock = std::chrono::steady_clock;
double g_dataSyncMs = 0;
double g_folderSyncMs = 0;

int TimedDataSync(int fd)
{
    const SyncClock::time_point start = SyncClock::now();
    const int rc = fdatasync(fd);
    g_dataSyncMs += std::chrono::duration<double, std::milli>(SyncClock::now() - start).count();
    return rc;
}

int TimedFolderSync(int fd)
{
    const SyncClock::time_point start = SyncClock::now();
    const int rc = fsync(fd);
    g_folderSyncMs += std::chrono::duration<double, std::milli>(SyncClock::now() - start).count();
    return rc;
}

void BM_CommitSyncs(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Messages.bin"));
    const QByteArray content(int(state.range(0)), 's');
    static const lunetra_file_sync_calls timed = {&TimedDataSync, &TimedFolderSync};
    lunetra_file_set_sync_calls(&timed);
    g_dataSyncMs = g_folderSyncMs = 0;
    for (auto _ : state) {
        Platform::AtomicFile file(path);
        if (!(file.Open(0600) && file.Write(content) && file.CommitReleasingOldLater())) {
            state.SkipWithError("the store could not be saved");
            break;
        }
    }
    lunetra_file_set_sync_calls(nullptr);
    state.counters["data_sync_ms"] = benchmark::Counter(g_dataSyncMs, benchmark::Counter::kAvgIterations);
    state.counters["folder_sync_ms"] = benchmark::Counter(g_folderSyncMs, benchmark::Counter::kAvgIterations);
    Platform::AtomicFile::WaitForReleasedOldFiles();
}
BENCHMARK(BM_CommitSyncs)->Arg(2 << 10)->Arg(4 << 20)->Unit(benchmark::kMillisecond)->UseRealTime();
}

int main(int argc, char** argv)
{
    unsetenv("TZ"); // the service's unit sets none
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
