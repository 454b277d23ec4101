// DeviceEmulator [--pipe NAME] [--scenario FILE]
// Serves the device-emulator pipe under the root, pushes the properties of an emulated modem and
// Wi-Fi adapter, prints what the devices report, and takes console commands on standard input.
#include "DeviceEmulator.h"

#include <QCoreApplication>

#include <csignal>
#include <iostream>
#include <mutex>
#include <pthread.h>
#include <string>
#include <thread>
#include <unistd.h>

using namespace DeviceEmulatorSimulator;

namespace {

const char* const kUsage =
    "usage: DeviceEmulator [--pipe NAME] [--scenario FILE] [--help]\n"
    "\n"
    "Serves the pipe NAME (default Lunetra_LunetraInternet_DeviceEmulator_Pipe) in the pipes folder of the\n"
    "root (LUNETRA_ROOT) as the device emulator of the emulated modem and Wi-Fi adapter. With no arguments\n"
    "it offers a ready modem (SIM present, PIN 6284 as the device reports it, operator and signal, SMS and\n"
    "USSD answers) and a Wi-Fi adapter. FILE holds console commands run before serving, one a line.\n"
    "Console commands on standard input (\"help\" lists them): set <Property> <value>, event <name> ...,\n"
    "push, show, quit. Lines starting with \"<< \" are what the devices reported.\n";

std::mutex outputLock;

void PrintLine(const QString& line)
{
    std::lock_guard<std::mutex> guard(outputLock);
    std::cout << line.toStdString() << std::endl;
}

}

int main(int argc, char** argv)
{
    QString pipeName = QString::fromLatin1(DeviceEmulator::kDefaultPipeName);
    QString scenario;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            return 0;
        }
        if ((arg == "--pipe" || arg == "--scenario") && i + 1 >= argc) {
            std::cerr << "DeviceEmulator: " << arg << " needs a value\n" << kUsage;
            return 2;
        }
        if (arg == "--pipe") {
            pipeName = QString::fromLocal8Bit(argv[++i]);
        } else if (arg == "--scenario") {
            scenario = QString::fromLocal8Bit(argv[++i]);
        } else {
            std::cerr << "DeviceEmulator: unknown option " << arg << "\n" << kUsage;
            return 2;
        }
    }

    // Blocked before any thread starts, so that only the waiting thread below receives them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    QCoreApplication app(argc, argv);
    DeviceEmulator emulator(&PrintLine);
    QString error;
    if (!scenario.isEmpty() && !emulator.LoadScenario(scenario, &error)) {
        std::cerr << "DeviceEmulator: " << error.toStdString() << "\n";
        return 1;
    }
    if (!emulator.Start(pipeName, &error)) {
        std::cerr << "DeviceEmulator: " << error.toStdString() << "\n";
        return 1;
    }
    PrintLine(QStringLiteral("Serving ") + pipeName);

    std::thread([&emulator, stopSignals]() {
        int received = 0;
        sigwait(&stopSignals, &received);
        emulator.Stop();
        std::cout.flush();
        _exit(0);
    }).detach();

    // The console: at the end of standard input the emulator goes on serving until a signal.
    std::string line;
    while (std::getline(std::cin, line)) {
        const QString command = QString::fromStdString(line).trimmed();
        if (command == QLatin1String("quit") || command == QLatin1String("exit")) {
            emulator.Stop();
            return 0;
        }
        emulator.Execute(command);
    }
    for (;;)
        pause();
}
