// HttpModem as a program: serves until SIGINT or SIGTERM.
#include "HttpModem.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

static void usage()
{
    std::fprintf(stderr,
                 "usage: HttpModem [--address 127.0.0.x] [--port N] [--text key=value]... "
                 "[--json key=raw]... [--result command=text]... [--delay ms] [--drop] [--empty]\n");
}

int main(int argc, char **argv)
{
    Lunetra::Simulators::HttpModem modem;
    std::string address = "127.0.0.1";
    int port = 0;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto next = [&]() -> std::string {
            if (i + 1 >= argc) {
                usage();
                std::exit(2);
            }
            return argv[++i];
        };
        auto split = [](const std::string &kv, std::string &k, std::string &v) {
            size_t eq = kv.find('=');
            k = kv.substr(0, eq);
            v = eq == std::string::npos ? std::string() : kv.substr(eq + 1);
        };
        std::string k, v;
        if (arg == "--address") address = next();
        else if (arg == "--port") port = std::atoi(next().c_str());
        else if (arg == "--text") { split(next(), k, v); modem.setText(k, v); }
        else if (arg == "--json") { split(next(), k, v); modem.setJson(k, v); }
        else if (arg == "--result") { split(next(), k, v); modem.setCommandResult(k, v); }
        else if (arg == "--delay") modem.setDelayMs(std::atoi(next().c_str()));
        else if (arg == "--drop") modem.setDropConnections(true);
        else if (arg == "--empty") modem.setEmptyReplies(true);
        else { usage(); return 2; }
    }
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    if (port < 0 || port > 65535 || !modem.start(address, static_cast<uint16_t>(port))) {
        std::fprintf(stderr, "HttpModem: cannot listen on %s:%d (loopback only)\n", address.c_str(), port);
        return 1;
    }
    std::printf("%s\n", modem.baseUrl().c_str());
    std::fflush(stdout);
    int sig;
    sigwait(&set, &sig);
    modem.stop();
    return 0;
}
