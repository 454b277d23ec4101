// A modem on the simulator from port open to the ready state, next to the bare round trip of one
// command over the same kind of pty, which is the floor every exchange of the engine stands on.
#include "Network/Private/Facilities/AtCommandController.h"
#include "System/Logger.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QSerialPort>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <map>
#include <memory>

using namespace Tovik::Network::Private::Facilities;

namespace {

// One AtModem program per profile, started on first use and kept for the whole run.
class Simulators
{
public:
    ~Simulators()
    {
        for (auto& entry : modems_) {
            entry.second->terminate();
            entry.second->waitForFinished(5000);
        }
    }

    QString Port(const QString& profile)
    {
        auto it = ports_.find(profile);
        if (it != ports_.end())
            return it->second;
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("LUNETRA_ROOT"), root_.path());
        process->setProcessEnvironment(environment);
        process->start(QCoreApplication::applicationDirPath() + QStringLiteral("/AtModem"),
            {QStringLiteral("--profile"), profile});
        QString port;
        if (process->waitForStarted(5000)) {
            QDeadlineTimer deadline(10000);
            while (!process->canReadLine() && !deadline.hasExpired())
                process->waitForReadyRead(int(deadline.remainingTime()));
            port = QString::fromLocal8Bit(process->readLine()).trimmed();
        }
        modems_[profile] = std::move(process);
        ports_[profile] = port;
        return port;
    }

private:
    QTemporaryDir root_;
    std::map<QString, std::unique_ptr<QProcess>> modems_;
    std::map<QString, QString> ports_;
};

Simulators* simulators = nullptr;

const struct
{
    const char* profile;
    AT_DEVICE_MODEL model;
} Profiles[] = {
    {"huawei", Huawei},
    {"dravo", Dravo},
    {"dravoicera", DravoIcera},
    {"wqkavo", WqKavo},
    {"arvelleltebrisk", ArvelleLteBrisk},
    {"arvellebrisk", ArvelleBrisk},
};

void BM_OpenToReady(benchmark::State& state)
{
    const auto& profile = Profiles[state.range(0)];
    state.SetLabel(profile.profile);
    const QString port = simulators->Port(QString::fromLatin1(profile.profile));
    if (port.isEmpty()) {
        state.SkipWithError("the simulator did not start");
        return;
    }
    AtCommandController engine{Tovik::System::Delegate<void(QString)>()};
    for (auto _ : state) {
        if (!engine.OpenDevice(port, profile.model) || engine.GetOperationState() != AT_DEVICE_OPERATION_STATE_Ready) {
            state.SkipWithError("the modem did not reach the ready state");
            break;
        }
        state.PauseTiming();
        engine.CloseDevice(true);
        state.ResumeTiming();
    }
    engine.Dispose();
}
BENCHMARK(BM_OpenToReady)->DenseRange(0, 5)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BarePtyRoundTrip(benchmark::State& state)
{
    const QString portName = simulators->Port(QStringLiteral("huawei"));
    QSerialPort port;
    port.setPortName(portName);
    if (portName.isEmpty() || !port.open(QIODevice::ReadWrite)) {
        state.SkipWithError("cannot open the simulator's pty");
        return;
    }
    QByteArray received;
    for (auto _ : state) {
        port.write("AT\r");
        port.waitForBytesWritten(1000);
        received.clear();
        while (!received.endsWith("OK\r\n")) {
            if (!port.waitForReadyRead(5000))
                break;
            received += port.readAll();
        }
        if (!received.endsWith("OK\r\n")) {
            state.SkipWithError("no OK");
            break;
        }
    }
}
BENCHMARK(BM_BarePtyRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();

}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    Tovik::System::Logger::GetInstance()->SetLogEnabled(false);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    Simulators modems;
    simulators = &modems;
    benchmark::RunSpecifiedBenchmarks();
    simulators = nullptr;
    benchmark::Shutdown();
    return 0;
}
