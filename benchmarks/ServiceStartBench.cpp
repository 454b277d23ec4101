// How long the service manager takes from Start to "running", against running the same program
// by hand: to the point its main starts (the floor of any process start), and as the service up to
// "running" with the manager's marks but without the host process. The gap between the last two is
// what the host (its own start and the libraries it loads) adds.
#include "Platform/Paths.h"
#include "Platform/ServiceChannel.h"
#include "Platform/ServiceControl.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using namespace Platform;

namespace {

const QString kName = QStringLiteral("StartProbe");

QString Probe() { return QCoreApplication::applicationDirPath() + QStringLiteral("/ServiceStartProbe"); }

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

class InstalledProbe
{
public:
    InstalledProbe()
    {
        Paths::SetRoot(root_.path());
        qputenv("LUNETRA_ROOT", root_.path().toLocal8Bit());
        ServiceConfig config;
        config.name = kName;
        config.displayName = kName;
        config.command = QStringList{Probe()};
        config.startType = ServiceStartType::Demand;
        ok_ = ServiceControl::Create(config) == ServiceError::Success;
    }
    ~InstalledProbe()
    {
        ServiceControl::Delete(kName);
        Paths::SetRoot(QString());
        qunsetenv("LUNETRA_ROOT");
    }
    bool Ok() const { return ok_; }

private:
    QTemporaryDir root_;
    bool ok_ = false;
};

void Stop()
{
    ServiceStatus status;
    ServiceControl::Control(kName, ServiceControlCode::Stop, &status);
    ServiceControl::WaitForExit(kName, 10000);
}

void BM_ServiceStartedByHand(benchmark::State& state)
{
    InstalledProbe probe;
    if (!probe.Ok()) {
        state.SkipWithError("cannot install the probe");
        return;
    }
    ServiceChannel::ExecVector argv = ServiceChannel::MakeArguments(QStringList{Probe()});
    ServiceChannel::ExecVector envp = ServiceChannel::MakeEnvironment(kName, true);
    for (auto _ : state) {
        int fds[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
            state.SkipWithError("socketpair");
            return;
        }
        const auto start = std::chrono::steady_clock::now();
        const pid_t child = ::fork();
        if (child == 0)
            ServiceChannel::Exec(fds[1], argv.Get(), envp.Get());
        ::close(fds[1]);
        uint32_t reported = 0;
        while (ServiceChannel::ReadFull(fds[0], &reported, sizeof reported, 30000) && reported != ServiceState::Running
            && reported != ServiceState::Stopped) { }
        const auto end = std::chrono::steady_clock::now();
        ::close(fds[0]);
        if (reported != ServiceState::Running) {
            state.SkipWithError("the probe did not report running");
            ::waitpid(child, nullptr, 0);
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        Stop();
        ::waitpid(child, nullptr, 0);
    }
}

void BM_ThroughServiceHost(benchmark::State& state)
{
    InstalledProbe probe;
    if (!probe.Ok()) {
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
        Stop();
    }
}

}

BENCHMARK(BM_ByHand)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(5);
BENCHMARK(BM_ServiceStartedByHand)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(5);
BENCHMARK(BM_ThroughServiceHost)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(5);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
