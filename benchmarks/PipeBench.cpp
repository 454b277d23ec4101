// Round trip of a small call through the remote invoker over a named pipe, next to the floor a raw
// AF_UNIX echo of the same size sets; prints their ratio at the end.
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

const size_t kMessageSize = 64;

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

void BM_RawUnixRoundTrip(benchmark::State& state)
{
    auto listener = Platform::Pipes::Listen(QStringLiteral("Bench_Raw_Pipe"));
    auto client = Platform::Pipes::Connect(QStringLiteral("Bench_Raw_Pipe"));
    std::unique_ptr<Platform::PipeStream> server = listener->Accept();
    std::thread echo([&] {
        char buffer[kMessageSize];
        while (ReadFully(*server, buffer, sizeof buffer) && server->Write(buffer, sizeof buffer)) {
        }
    });
    char message[kMessageSize] = {};
    for (auto _ : state) {
        if (!client->Write(message, sizeof message) || !ReadFully(*client, message, sizeof message))
            state.SkipWithError("raw link broke");
    }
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
    void InitCallbacks() override { RegisterCallback(QStringLiteral("Ping"), nullptr, &BenchServer::Ping); }

private:
    void Ping(QString) {}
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

void OnConnected(QSharedPointer<Protocol> protocol)
{
    server = std::make_unique<BenchServer>(protocol);
}

void BM_RemoteInvokerRoundTrip(benchmark::State& state)
{
    const QString name = QStringLiteral("Bench_Rpc_Pipe");
    PipeProtocol::StartListening(name, Delegate<void(QSharedPointer<Protocol>)>(&OnConnected));
    {
        BenchClient client(PipeProtocol::Connect(name));
        // The header and operation name already take most of the 64 bytes of the raw echo.
        const QString argument(6, QLatin1Char('x'));
        for (auto _ : state) {
            if (!client.Invoke<void>(QStringLiteral("Ping"), argument)->succeeded)
                state.SkipWithError("call failed");
        }
    }
    PipeProtocol::StopListening(name);
    server.reset();
}

// Repetitions, interleaved at random, and medians keep a busy machine's drift out of the ratio.
BENCHMARK(BM_RawUnixRoundTrip)->UseRealTime()->MinTime(0.3)->Repetitions(9);
BENCHMARK(BM_RemoteInvokerRoundTrip)->UseRealTime()->MinTime(0.3)->Repetitions(9);

// Keeps the console output and remembers each benchmark's median time per iteration.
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
    QTemporaryDir root;
    Platform::Paths::SetRoot(root.path());
    std::vector<char*> args(argv, argv + argc);
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave);
    int count = int(args.size());
    benchmark::Initialize(&count, args.data());
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double raw = reporter.medians["BM_RawUnixRoundTrip"];
    const double rpc = reporter.medians["BM_RemoteInvokerRoundTrip"];
    if (raw > 0 && rpc > 0)
        std::printf("Median RemoteInvoker round trip / median raw AF_UNIX round trip = %.2f\n", rpc / raw);
    return 0;
}
