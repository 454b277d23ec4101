// How long the service manager takes from Start to "running", against starting the same program
// by hand up to the same point. The gap is what the host process (its own start and the libraries
// it loads) adds.
#include "Platform/Paths.h"
#include "Platform/ServiceControl.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using namespace Platform;

namespace {

const QString kName = QStringLiteral("StartProbe");

QString Probe()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/ServiceStartProbe");
}

void BM_ByHand(benchmark::State& state)
{
    const QByteArray program = Probe().toLocal8Bit();
    char arg0[] = "ServiceStartProbe";
    char arg1[] = "--by-hand";
    char* argv[] = {arg0, arg1, nullptr};
    for (auto _ : state) {
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0) {
            state.SkipWithError("pipe");
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        const auto start = std::chrono::steady_clock::now();
        pid_t pid = 0;
        const int rc = ::posix_spawn(&pid, program.constData(), &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        char line[16];
        const ssize_t n = rc == 0 ? ::read(out[0], line, sizeof line) : -1;
        const auto end = std::chrono::steady_clock::now();
        ::close(out[0]);
        int status = 0;
        if (rc == 0)
            ::waitpid(pid, &status, 0);
        if (n <= 0) {
            state.SkipWithError("the probe did not start");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
}

void BM_ThroughServiceHost(benchmark::State& state)
{
    QTemporaryDir root;
    Paths::SetRoot(root.path());
    qputenv("LUNETRA_ROOT", root.path().toLocal8Bit());
    ServiceConfig config;
    config.name = kName;
    config.displayName = kName;
    config.command = QStringList{Probe()};
    config.startType = ServiceStartType::Demand;
    if (ServiceControl::Create(config) != ServiceError::Success) {
        state.SkipWithError("cannot install the probe");
        return;
    }
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const uint32_t rc = ServiceControl::Start(kName);
        const auto end = std::chrono::steady_clock::now();
        if (rc != ServiceError::Success) {
            state.SkipWithError("start failed");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        ServiceStatus status;
        ServiceControl::Control(kName, ServiceControlCode::Stop, &status);
        ServiceControl::WaitForExit(kName, 10000);
    }
    ServiceControl::Delete(kName);
    Paths::SetRoot(QString());
    qunsetenv("LUNETRA_ROOT");
}

}

BENCHMARK(BM_ByHand)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(5);
BENCHMARK(BM_ThroughServiceHost)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(5);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
