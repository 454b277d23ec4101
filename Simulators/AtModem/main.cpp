// AtModem --profile <name> [--scenario <file>] [--no-echo] [--control]
// Prints the path of its AT port's pseudo-terminal on the first line of standard output (the data
// port's is in the simulated device tree) and serves both until SIGINT or SIGTERM. With --control, standard input is a console of
// control commands (see AtModemControl.h), each answered on one line of standard output.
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

int usage()
{
    std::cerr << "usage: AtModem --profile huawei|dravo|dravoicera|wqkavo|arvelleltebrisk|arvellebrisk"
                 " [--scenario FILE] [--no-echo] [--control]\n";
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
        if (arg == "--profile" && i + 1 < argc)
            profile = ProfileFromName(argv[++i]);
        else if (arg == "--scenario" && i + 1 < argc)
            scenario = argv[++i];
        else if (arg == "--no-echo")
            echo = false;
        else if (arg == "--control")
            control = true;
        else
            return usage();
    }
    if (!profile)
        return usage();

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
