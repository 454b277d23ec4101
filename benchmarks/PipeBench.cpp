// Round trips through the remote invoker over a named pipe, next to the floor a raw AF_UNIX echo of
// the same size sets, at 64 B, 4 KiB and 1 MiB: the call waited for without limit, and in the
// time-limited form of the client's calls to the service. Then both the raw echo and the call with
// --clients=N[,N...] clients (8 by default), each on its own connection, calling at once, each call's
// latency kept for the mean, the median, the 90th and the 99th percentile. CPU per call is the whole
// process's (both ends run here), beside the wall time. Every benchmark runs quiet and again beside
// --busy=N (default 8; 0 leaves it out) processes that spin on the same processors, as a busy
// desktop would.
// --load=N more spinning processes run through the whole program, as other work loading the machine
// would (0 by default; "quiet" then means no more than that load). --think=US: each client of the
// concurrent benchmarks sleeps that long after each call, as a client that does other work between
// its calls would (0 by default: they call in a loop, each wanting a processor of its own; the
// latencies leave the sleep out, calls per second does not). Prints the ratios at the end.
#include "Communication/PipeProtocol.h"
#include "Communication/RemoteInvoker.h"

#include "Platform/Paths.h"
#include "Platform/Pipes.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

using namespace Tovik::Communication;
using Tovik::System::Delegate;

namespace {

const long kSizes[] = {64, 4096, 1 << 20};
// Client counts of the concurrent benchmarks.
std::vector<long> clientCounts{8};
const int kConcurrentSize = 64;
// Calls each client makes in one iteration of a concurrent benchmark.
const int kCallsPerClient = 250;

// Spinning processes beside the benchmark while it runs (processes, so that their CPU does not count
// in the benchmark's): they inherit its processors, and die with it.
int busyCount = 8;
std::chrono::microseconds thinkTime{0};

class BusyLoad
{
public:
    explicit BusyLoad(long count)
    {
        for (long i = 0; i < count; ++i) {
            const pid_t child = ::fork();
            if (child == 0) {
                ::prctl(PR_SET_PDEATHSIG, SIGKILL);
                for (volatile unsigned long spin = 0;; spin = spin + 1) { }
            }
            if (child > 0)
                children_.push_back(child);
        }
    }
    ~BusyLoad()
    {
        for (pid_t child : children_)
            ::kill(child, SIGKILL);
        for (pid_t child : children_)
            ::waitpid(child, nullptr, 0);
    }
    BusyLoad(const BusyLoad&) = delete;
    BusyLoad& operator=(const BusyLoad&) = delete;

private:
    std::vector<pid_t> children_;
};

// The process's CPU time (every thread), in seconds.
double ProcessCpuSeconds() { return double(std::clock()) / CLOCKS_PER_SEC; }

// Measures the loop's CPU per iteration from construction to Finish.
class CpuPerCall
{
public:
    CpuPerCall()
        : start_(ProcessCpuSeconds())
    {
    }
    void Finish(benchmark::State& state, long calls)
    {
        if (calls > 0)
            state.counters["cpu_us_per_call"] = (ProcessCpuSeconds() - start_) * 1e6 / double(calls);
    }

private:
    double start_;
};

// Runs one thread per client, each of which make kCallsPerClient calls per iteration, and reports the calls'
// median and 99th-percentile latency and the CPU per call.
void RunConcurrent(benchmark::State& state, const std::vector<std::function<bool()>>& clients)
{
    std::vector<std::vector<double>> latencies(clients.size());
    std::vector<char> failed(clients.size(), 0);
    CpuPerCall cpu;
    std::chrono::duration<double> wall{0};
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        std::vector<std::thread> threads;
        for (size_t i = 0; i < clients.size(); ++i)
            threads.emplace_back([&, i] {
                for (int call = 0; call < kCallsPerClient; ++call) {
                    const auto called = std::chrono::steady_clock::now();
                    if (!clients[i]())
                        failed[i] = 1;
                    latencies[i].push_back(
                        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - called).count());
                    if (thinkTime.count() > 0)
                        std::this_thread::sleep_for(thinkTime);
                }
            });
        for (std::thread& thread : threads)
            thread.join();
        wall += std::chrono::steady_clock::now() - begin;
    }
    const long calls = long(state.iterations()) * long(clients.size()) * kCallsPerClient;
    cpu.Finish(state, calls);
    // A low median means little where few calls get through: the two go together.
    if (wall.count() > 0)
        state.counters["calls_per_s"] = double(calls) / wall.count();
    if (std::find(failed.begin(), failed.end(), 1) != failed.end())
        state.SkipWithError("a call failed");
    std::vector<double> all;
    for (const std::vector<double>& one : latencies)
        all.insert(all.end(), one.begin(), one.end());
    if (all.empty())
        return;
    // With every client busy at once the mean follows from the throughput; a median far below it
    // tells of calls that wait their turn much longer than the rest.
    state.counters["mean_us"] = std::accumulate(all.begin(), all.end(), 0.0) / double(all.size());
    std::sort(all.begin(), all.end());
    state.counters["p50_us"] = all[all.size() / 2];
    state.counters["p90_us"] = all[std::min(all.size() - 1, all.size() * 9 / 10)];
    state.counters["p99_us"] = all[std::min(all.size() - 1, all.size() * 99 / 100)];
    state.counters["calls"] = double(calls);
}

bool ReadFully(Platform::PipeStream& stream, char* buffer, size_t size)
{
    size_t got = 0;
    while (got < size) {
        const long n = stream.Read(buffer + got, size - got);
        if (n <= 0)
            return false;
        got += size_t(n);
    }
    return true;
}

// The floor: the bytes go to the other end and come back, nothing else happens to them.
void BM_RawUnixRoundTrip(benchmark::State& state)
{
    const BusyLoad load(state.range(1));
    const size_t size = size_t(state.range(0));
    auto listener = Platform::Pipes::Listen(QStringLiteral("Bench_Raw_Pipe"));
    auto client = Platform::Pipes::Connect(QStringLiteral("Bench_Raw_Pipe"));
    std::unique_ptr<Platform::PipeStream> server = listener->Accept();
    std::thread echo([&] {
        std::vector<char> buffer(size);
        while (ReadFully(*server, buffer.data(), size) && server->Write(buffer.data(), size)) { }
    });
    std::vector<char> message(size, 'r');
    CpuPerCall cpu;
    for (auto _ : state) {
        if (!client->Write(message.data(), size) || !ReadFully(*client, message.data(), size))
            state.SkipWithError("raw link broke");
    }
    cpu.Finish(state, long(state.iterations()));
    state.SetBytesProcessed(state.iterations() * long(size) * 2);
    client->Shutdown();
    echo.join();
}

// The floor with range(0) connections at once, each with its own echo thread.
void BM_RawUnixConcurrent(benchmark::State& state)
{
    const BusyLoad load(state.range(1));
    auto listener = Platform::Pipes::Listen(QStringLiteral("Bench_Raw_Concurrent_Pipe"));
    std::vector<std::unique_ptr<Platform::PipeStream>> ends;
    std::vector<std::thread> echoes;
    std::vector<std::function<bool()>> clients;
    for (long i = 0; i < state.range(0); ++i) {
        ends.push_back(Platform::Pipes::Connect(QStringLiteral("Bench_Raw_Concurrent_Pipe")));
        Platform::PipeStream* server = listener->Accept().release();
        echoes.emplace_back([server] {
            std::unique_ptr<Platform::PipeStream> owned(server);
            char buffer[kConcurrentSize];
            while (ReadFully(*owned, buffer, kConcurrentSize) && owned->Write(buffer, kConcurrentSize)) { }
        });
        Platform::PipeStream* client = ends.back().get();
        clients.push_back([client] {
            char message[kConcurrentSize] = {'r'};
            return client->Write(message, kConcurrentSize) && ReadFully(*client, message, kConcurrentSize);
        });
    }
    RunConcurrent(state, clients);
    for (auto& end : ends)
        end->Shutdown();
    for (std::thread& echo : echoes)
        echo.join();
}

class BenchServer : public RemoteInvoker
{
public:
    explicit BenchServer(QSharedPointer<Protocol> link)
    {
        SetProtocol(link);
        link->Start();
    }
    ~BenchServer() override
    {
        if (Protocol* bound = GetProtocol())
            bound->Disconnect();
        SetProtocol(QSharedPointer<Protocol>());
    }

protected:
    void InitCallbacks() override { RegisterCallback(QStringLiteral("Echo"), nullptr, &BenchServer::Echo); }

private:
    QByteArray Echo(QByteArray data) { return data; }
};

class BenchClient : public RemoteInvoker
{
public:
    explicit BenchClient(QSharedPointer<Protocol> link)
    {
        SetProtocol(link);
        link->Start();
    }
    ~BenchClient() override { SetProtocol(QSharedPointer<Protocol>()); }

    // The form of the client's calls to the service: the write and the reply each waited for
    // within a time limit.
    bool EchoWithin(const QByteArray& argument)
    {
        const int timeoutMs = 30000;
        QSharedPointer<RemoteAsyncResult<QByteArray>> pending =
            BeginInvokeWithin<QByteArray>(timeoutMs, QStringLiteral("Echo"), argument);
        return pending->sent && WaitWithin(*pending, timeoutMs) && pending->succeeded &&
            pending->GetResult().size() == argument.size();
    }
};

std::mutex serversLock;
std::vector<std::unique_ptr<BenchServer>> servers;

void OnConnected(QSharedPointer<Protocol> link)
{
    std::lock_guard<std::mutex> guard(serversLock);
    servers.push_back(std::make_unique<BenchServer>(link));
}

void DropServers()
{
    std::lock_guard<std::mutex> guard(serversLock);
    servers.clear();
}

// The same bytes as an argument of a call with result, which the peer sends back as the result.
template <typename Call> void RemoteRoundTrips(benchmark::State& state, Call call)
{
    const BusyLoad load(state.range(1));
    const int size = int(state.range(0));
    const QString name = QStringLiteral("Bench_Rpc_Pipe");
    PipeProtocol::StartListening(name, Delegate<void(QSharedPointer<Protocol>)>(&OnConnected));
    {
        BenchClient client(PipeProtocol::Connect(name));
        const QByteArray argument(size, 'x');
        CpuPerCall cpu;
        for (auto _ : state) {
            if (!call(client, argument))
                state.SkipWithError("call failed");
        }
        cpu.Finish(state, long(state.iterations()));
        state.SetBytesProcessed(state.iterations() * long(size) * 2);
    }
    PipeProtocol::StopListening(name);
    DropServers();
}

void BM_RemoteInvokerRoundTrip(benchmark::State& state)
{
    RemoteRoundTrips(state, [](BenchClient& client, const QByteArray& argument) {
        QSharedPointer<RemoteResult<QByteArray>> result = client.Invoke<QByteArray>(QStringLiteral("Echo"), argument);
        return result->succeeded && result->result.size() == argument.size();
    });
}

void BM_RemoteInvokerWithinRoundTrip(benchmark::State& state)
{
    RemoteRoundTrips(
        state, [](BenchClient& client, const QByteArray& argument) { return client.EchoWithin(argument); });
}

// range(0) connections to one listener, as clients of one service, calling at once.
void BM_RemoteInvokerConcurrent(benchmark::State& state)
{
    const BusyLoad load(state.range(1));
    const QString name = QStringLiteral("Bench_Rpc_Concurrent_Pipe");
    PipeProtocol::StartListening(name, Delegate<void(QSharedPointer<Protocol>)>(&OnConnected));
    {
        std::vector<std::unique_ptr<BenchClient>> connections;
        std::vector<std::function<bool()>> clients;
        const QByteArray argument(kConcurrentSize, 'x');
        for (long i = 0; i < state.range(0); ++i) {
            connections.push_back(std::make_unique<BenchClient>(PipeProtocol::Connect(name)));
            BenchClient* client = connections.back().get();
            clients.push_back([client, &argument] {
                QSharedPointer<RemoteResult<QByteArray>> result =
                    client->Invoke<QByteArray>(QStringLiteral("Echo"), argument);
                return result->succeeded && result->result.size() == kConcurrentSize;
            });
        }
        RunConcurrent(state, clients);
    }
    PipeProtocol::StopListening(name);
    DropServers();
}

// Repetitions, interleaved at random, and medians keep a busy machine's drift out of the ratio.
// The last argument is the number of spinning processes: 0, and busyCount unless that is 0.
std::vector<long> Loads()
{
    return busyCount > 0 ? std::vector<long>{0, busyCount} : std::vector<long>{0};
}
void AtEverySize(benchmark::internal::Benchmark* benchmark)
{
    for (long load : Loads())
        for (long size : kSizes)
            benchmark->Args({size, load});
    benchmark->UseRealTime()->MinTime(0.3)->Repetitions(9);
}
void Concurrently(benchmark::internal::Benchmark* benchmark)
{
    for (long load : Loads())
        for (long clients : clientCounts)
            benchmark->Args({clients, load});
    benchmark->UseRealTime()->MinTime(0.3)->Repetitions(5);
}
void RegisterBenchmarks()
{
    benchmark::RegisterBenchmark("BM_RawUnixRoundTrip", BM_RawUnixRoundTrip)->Apply(AtEverySize);
    benchmark::RegisterBenchmark("BM_RemoteInvokerRoundTrip", BM_RemoteInvokerRoundTrip)->Apply(AtEverySize);
    benchmark::RegisterBenchmark("BM_RemoteInvokerWithinRoundTrip", BM_RemoteInvokerWithinRoundTrip)
        ->Apply(AtEverySize);
    benchmark::RegisterBenchmark("BM_RawUnixConcurrent", BM_RawUnixConcurrent)->Apply(Concurrently);
    benchmark::RegisterBenchmark("BM_RemoteInvokerConcurrent", BM_RemoteInvokerConcurrent)->Apply(Concurrently);
}

// Keeps the console output and remembers each benchmark's medians over the repetitions, by name and
// argument ("BM_RawUnixRoundTrip/64"): the time per iteration and the counters.
class RecordingReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Aggregate || run.aggregate_name != "median")
                continue;
            const std::string key = run.run_name.function_name + "/" + run.run_name.args;
            medians[key] = run.GetAdjustedRealTime();
            for (const auto& counter : run.counters)
                counters[key + ":" + counter.first] = counter.second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> medians;
    std::map<std::string, double> counters;
};

// "a / b", or nothing when either is missing.
void PrintRatio(const char* what, double a, double b, const char* unit)
{
    if (a > 0 && b > 0)
        std::printf("%s = %.2f  (%.1f %s against %.1f %s)\n", what, a / b, a, unit, b, unit);
}

// The ratios of the benchmarks run beside load spinning processes; the quiet ones unprefixed.
void PrintRatios(const RecordingReporter& reporter, long load)
{
    const std::string prefix = load > 0 ? "busy (" + std::to_string(load) + " spinning): " : "";
    const std::string args = "/" + std::to_string(load);
    auto median = [&reporter](const std::string& key) {
        const auto found = reporter.medians.find(key);
        return found == reporter.medians.end() ? 0.0 : found->second;
    };
    auto counter = [&reporter](const std::string& key) {
        const auto found = reporter.counters.find(key);
        return found == reporter.counters.end() ? 0.0 : found->second;
    };
    for (long size : kSizes) {
        const std::string at = "/" + std::to_string(size) + args;
        const std::string raw = "BM_RawUnixRoundTrip" + at;
        const std::string rpc = "BM_RemoteInvokerRoundTrip" + at;
        const std::string bytes = prefix + std::to_string(size) + " bytes: ";
        if (median(raw) > 0 && median(rpc) > 0)
            std::printf("%smedian RemoteInvoker round trip / median raw AF_UNIX round trip = %.2f\n", bytes.c_str(),
                median(rpc) / median(raw));
        PrintRatio((bytes + "CPU per call RemoteInvoker / raw AF_UNIX").c_str(), counter(rpc + ":cpu_us_per_call"),
            counter(raw + ":cpu_us_per_call"), "us");
        const std::string within = "BM_RemoteInvokerWithinRoundTrip" + at;
        const std::string limited = bytes + "time-limited call (the client's form)";
        PrintRatio((limited + " round trip / raw AF_UNIX").c_str(), median(within) / 1000, median(raw) / 1000, "us");
        PrintRatio((limited + " CPU per call / raw AF_UNIX").c_str(), counter(within + ":cpu_us_per_call"),
            counter(raw + ":cpu_us_per_call"), "us");
    }
    for (long count : clientCounts) {
        const std::string at = "/" + std::to_string(count) + args;
        const std::string raw = "BM_RawUnixConcurrent" + at;
        const std::string rpc = "BM_RemoteInvokerConcurrent" + at;
        const std::string clients =
            prefix + std::to_string(count) + " clients, " + std::to_string(kConcurrentSize) + " bytes: ";
        PrintRatio((clients + "p99 RemoteInvoker / raw AF_UNIX").c_str(), counter(rpc + ":p99_us"),
            counter(raw + ":p99_us"), "us");
        PrintRatio((clients + "p50 RemoteInvoker / raw AF_UNIX").c_str(), counter(rpc + ":p50_us"),
            counter(raw + ":p50_us"), "us");
        PrintRatio((clients + "CPU per call RemoteInvoker / raw AF_UNIX").c_str(), counter(rpc + ":cpu_us_per_call"),
            counter(raw + ":cpu_us_per_call"), "us");
        PrintRatio((clients + "calls per second RemoteInvoker / raw AF_UNIX").c_str(), counter(rpc + ":calls_per_s"),
            counter(raw + ":calls_per_s"), "/s");
        // The remote call's own figures, for comparing builds with each other rather than with raw.
        const struct
        {
            const char* what;
            const char* key;
        } figures[] = {{"p50 us", ":p50_us"}, {"p90 us", ":p90_us"}, {"p99 us", ":p99_us"}, {"mean us", ":mean_us"},
            {"calls per second", ":calls_per_s"}, {"CPU us per call", ":cpu_us_per_call"}};
        for (const auto& figure : figures)
            if (counter(rpc + figure.key) > 0)
                std::printf("%sRemoteInvoker %s = %.1f\n", clients.c_str(), figure.what, counter(rpc + figure.key));
    }
}

}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir root;
    Platform::Paths::SetRoot(root.path());
    std::vector<char*> args(argv, argv + argc);
    // --busy=, --clients=, --load= and --think= are this program's own; the rest goes to the
    // benchmark library. A value that is not a whole number, or a switch neither knows, ends the run.
    long outsideLoad = 0;
    std::string wrong;
    args.erase(std::remove_if(args.begin() + 1, args.end(),
                   [&outsideLoad, &wrong](const char* arg) {
                       const std::string text(arg);
                       const auto value = [&text](const char* option) -> const char* {
                           const size_t length = std::strlen(option);
                           return text.compare(0, length, option) == 0 ? text.c_str() + length : nullptr;
                       };
                       // Digits up to the end or a comma; the number, or -1.
                       const auto number = [](const char*& at) -> long {
                           char* end = nullptr;
                           const long n = std::isdigit(static_cast<unsigned char>(*at)) ? std::strtol(at, &end, 10) : -1;
                           if (n < 0 || (*end != '\0' && *end != ','))
                               return -1;
                           at = end;
                           return n;
                       };
                       const char* at = nullptr;
                       long n = 0;
                       if ((at = value("--busy=")) != nullptr) {
                           busyCount = int(n = number(at));
                       } else if ((at = value("--think=")) != nullptr) {
                           thinkTime = std::chrono::microseconds(n = number(at));
                       } else if ((at = value("--load=")) != nullptr) {
                           outsideLoad = n = number(at);
                       } else if ((at = value("--clients=")) != nullptr) {
                           clientCounts.clear();
                           while (n >= 0 && *at) {
                               n = number(at);
                               if (n > 0)
                                   clientCounts.push_back(n);
                               if (*at == ',')
                                   ++at;
                           }
                           if (clientCounts.empty())
                               n = -1;
                       } else {
                           return false;
                       }
                       if ((n < 0 || *at != '\0') && wrong.empty())
                           wrong = text;
                       return true;
                   }),
        args.end());
    if (!wrong.empty()) {
        std::fprintf(stderr, "PipeBench: %s: the value must be a whole number (--clients=: counts above 0, "
                             "separated by commas)\n", wrong.c_str());
        return 2;
    }
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave);
    int count = int(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data()))
        return 2;
    const BusyLoad outside(outsideLoad);
    RegisterBenchmarks();
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (long load : Loads())
        PrintRatios(reporter, load);
    return 0;
}
