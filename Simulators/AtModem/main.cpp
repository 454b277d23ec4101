// AtModem --profile <name> [--scenario <file>] [--no-echo]
// Prints the path of its pseudo-terminal on the first line of standard output and serves it
// until SIGINT or SIGTERM.
#include "AtModem.h"

#include <csignal>
#include <cstring>
#include <iostream>
#include <pthread.h>

using namespace AtModemSimulator;

namespace {

int usage()
{
    std::cerr << "usage: AtModem --profile huawei|dravo|dravoicera|wqkavo|arvelleltebrisk|arvellebrisk"
                 " [--scenario FILE] [--no-echo]\n";
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    std::optional<Profile> profile;
    std::string scenario;
    bool echo = true;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--profile" && i + 1 < argc)
            profile = ProfileFromName(argv[++i]);
        else if (arg == "--scenario" && i + 1 < argc)
            scenario = argv[++i];
        else if (arg == "--no-echo")
            echo = false;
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

    int received = 0;
    sigwait(&signals, &received);
    modem.Stop();
    return 0;
}
