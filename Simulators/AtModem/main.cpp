// AtModem --profile <name> [--scenario <file>] [--no-echo] [--control] | --help
// Prints the path of its AT port's pseudo-terminal on the first line of standard output (the data
// port's is in the simulated device tree) and serves both until SIGINT or SIGTERM. With --control,
// standard input is a console of control commands (see AtModemControl.h), each answered on one line
// of standard output.
#include "AtModem.h"
#include "AtModemControl.h"

#include <csignal>
#include <cstring>
#include <iostream>
#include <pthread.h>
#include <signal.h>
#include <thread>
#include <unistd.h>

using namespace AtModemSimulator;

namespace {

const char* const kUsage =
    "usage: AtModem --profile huawei|dravo|dravoicera|wqkavo|arvelleltebrisk|arvellebrisk"
    " [--scenario FILE] [--no-echo] [--control]\n"
    "       AtModem --help\n"
    "Serves an AT-command modem of that dialect on a pseudo-terminal, whose path is the first line\n"
    "printed, and registers it in the simulated device tree under LUNETRA_ROOT until SIGINT or\n"
    "SIGTERM. --scenario adds \"command -> reply\" lines; --no-echo starts with echo off; --control\n"
    "reads control commands from standard input.\n";

int usage(const std::string& error)
{
    std::cerr << "AtModem: " << error << "\n" << kUsage;
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    std::optional<Profile> profile;
    std::string scenario;
    bool echo = true;
    bool control = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            return 0;
        }
        if (arg == "--profile" && i + 1 < argc) {
            const std::string name = argv[++i];
            profile = ProfileFromName(name);
            if (!profile)
                return usage("unknown profile " + name);
        } else if (arg == "--scenario" && i + 1 < argc) {
            scenario = argv[++i];
        } else if (arg == "--no-echo") {
            echo = false;
        } else if (arg == "--control") {
            control = true;
        } else if (arg == "--profile" || arg == "--scenario") {
            return usage(arg + " needs a value");
        } else {
            return usage("unknown option " + arg);
        }
    }
    if (!profile)
        return usage("--profile is required");

    // Blocked before any thread starts, so only sigwait below receives them.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    AtModem modem(*profile);
    modem.SetEcho(echo);
    std::string error;
    if (!scenario.empty() && !modem.LoadScenarioFile(scenario, &error)) {
        std::cerr << "AtModem: " << error << "\n";
        return 1;
    }
    if (!modem.Start(&error)) {
        std::cerr << "AtModem: " << error << "\n";
        return 1;
    }
    std::cout << modem.PortPath() << std::endl;
    if (control) {
        // The console ends the program with "quit" or the end of its input, as a signal would.
        std::thread([&modem] {
            std::string line;
            while (std::getline(std::cin, line)) {
                const std::string reply = RunControlCommand(modem, line);
                std::cout << reply << std::endl;
                if (reply == "bye")
                    break;
            }
            ::kill(::getpid(), SIGTERM);
        }).detach();
    }

    int received = 0;
    sigwait(&signals, &received);
    modem.Stop();
    return 0;
}
