// Round trips through the remote invoker over a named pipe, next to the floor a raw AF_UNIX echo of
// the same size sets, at 64 B, 4 KiB and 1 MiB; prints their ratios at the end.
#include "Communication/PipeProtocol.h"
#include "Communication/RemoteInvoker.h"

#include "Platform/Paths.h"
#include "Platform/Pipes.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace Tovik::Communication;
using Tovik::System::Delegate;

namespace {

const long kSizes[] = {64, 4096, 1 << 20};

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
    const size_t size = size_t(state.range(0));
    auto listener = Platform::Pipes::Listen(QStringLiteral("Bench_Raw_Pipe"));
    auto client = Platform::Pipes::Connect(QStringLiteral("Bench_Raw_Pipe"));
    std::unique_ptr<Platform::PipeStream> server = listener->Accept();
    std::thread echo([&] {
        std::vector<char> buffer(size);
        while (ReadFully(*server, buffer.data(), size) && server->Write(buffer.data(), size)) { }
    });
    std::vector<char> message(size, 'r');
    for (auto _ : state) {
        if (!client->Write(message.data(), size) || !ReadFully(*client, message.data(), size))
            state.SkipWithError("raw link broke");
    }
    state.SetBytesProcessed(state.iterations() * long(size) * 2);
    client->Shutdown();
    echo.join();
}

class BenchServer : public RemoteInvoker
{
public:
    explicit BenchServer(QSharedPointer<Protocol> protocol)
    {
        SetProtocol(protocol);
        protocol->Start();
    }
    ~BenchServer() override
    {
        if (Protocol* protocol = GetProtocol())
            protocol->Disconnect();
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
    explicit BenchClient(QSharedPointer<Protocol> protocol)
    {
        SetProtocol(protocol);
        protocol->Start();
    }
    ~BenchClient() override { SetProtocol(QSharedPointer<Protocol>()); }
};

std::unique_ptr<BenchServer> server;

void OnConnected(QSharedPointer<Protocol> protocol) { server = std::make_unique<BenchServer>(protocol); }

// The same bytes as an argument of a call with result, which the peer sends back as the result.
void BM_RemoteInvokerRoundTrip(benchmark::State& state)
{
    const int size = int(state.range(0));
    const QString name = QStringLiteral("Bench_Rpc_Pipe");
    PipeProtocol::StartListening(name, Delegate<void(QSharedPointer<Protocol>)>(&OnConnected));
    {
        BenchClient client(PipeProtocol::Connect(name));
        const QByteArray argument(size, 'x');
        for (auto _ : state) {
            QSharedPointer<RemoteResult<QByteArray>> result =
                client.Invoke<QByteArray>(QStringLiteral("Echo"), argument);
            if (!result->succeeded || result->result.size() != size)
                state.SkipWithError("call failed");
        }
        state.SetBytesProcessed(state.iterations() * long(size) * 2);
    }
    PipeProtocol::StopListening(name);
    server.reset();
}

// Repetitions, interleaved at random, and medians keep a busy machine's drift out of the ratio.
BENCHMARK(BM_RawUnixRoundTrip)
    ->Arg(kSizes[0])
    ->Arg(kSizes[1])
    ->Arg(kSizes[2])
    ->UseRealTime()
    ->MinTime(0.3)
    ->Repetitions(9);
BENCHMARK(BM_RemoteInvokerRoundTrip)
    ->Arg(kSizes[0])
    ->Arg(kSizes[1])
    ->Arg(kSizes[2])
    ->UseRealTime()
    ->MinTime(0.3)
    ->Repetitions(9);

// Keeps the console output and remembers each benchmark's median time per iteration, by name and
// argument ("BM_RawUnixRoundTrip/64").
class RecordingReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                medians[run.run_name.function_name + "/" + run.run_name.args] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> medians;
};

}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir root;
    Platform::Paths::SetRoot(root.path());
    std::vector<char*> args(argv, argv + argc);
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave);
    int count = int(args.size());
    benchmark::Initialize(&count, args.data());
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (long size : kSizes) {
        const std::string arg = std::to_string(size);
        const double raw = reporter.medians["BM_RawUnixRoundTrip/" + arg];
        const double rpc = reporter.medians["BM_RemoteInvokerRoundTrip/" + arg];
        if (raw > 0 && rpc > 0)
            std::printf(
                "%ld bytes: median RemoteInvoker round trip / median raw AF_UNIX round trip = %.2f\n", size, rpc / raw);
    }
    return 0;
}
