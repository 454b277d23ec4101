// HttpModem as a program: serves until SIGINT or SIGTERM.
#include "HttpModem.h"

#include "lunetra_adapter_table.h"

#include <csignal>
#include <memory>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

static void usage()
{
    std::fprintf(stderr,
                 "usage: HttpModem [--address 127.0.0.x] [--port N] [--text key=value]... "
                 "[--json key=raw]... [--result command=text]... [--delay ms] [--drop] [--empty] [--register]\n"
                 "  --register  while it runs, list the modem's network adapter in the simulated adapter table\n");
}

namespace {

const char kHardwareId[] = "USB\\VID_F9D2&PID_1403&MI_00";

// Adds the modem's adapter (its gateway is the address it serves on) or takes it out again.
bool registerAdapter(const std::string &gateway, bool add)
{
    auto table = std::make_unique<lunetra_adapter_table>();
    if (lunetra_adapter_table_read(table.get()) < 0)
        return false;
    int kept = 0;
    for (int i = 0; i < table->adapter_count; ++i) {
        const lunetra_adapter &a = table->adapters[i];
        if (std::strcmp(a.hardware_id, kHardwareId) != 0 || gateway != a.gateway)
            table->adapters[kept++] = a;
    }
    table->adapter_count = kept;
    if (add) {
        if (kept == LUNETRA_MAX_ADAPTERS)
            return false;
        lunetra_adapter &a = table->adapters[table->adapter_count++];
        a = lunetra_adapter {};
        std::snprintf(a.hardware_id, sizeof a.hardware_id, "%s", kHardwareId);
        std::snprintf(a.friendly_name, sizeof a.friendly_name, "Remote NDIS Modem");
        std::snprintf(a.description, sizeof a.description, "Remote NDIS Modem");
        std::snprintf(a.gateway, sizeof a.gateway, "%s", gateway.c_str());
        a.up = 1;
    }
    return lunetra_adapter_table_write(table.get()) == 0;
}

}

int main(int argc, char **argv)
{
    Lunetra::Simulators::HttpModem modem;
    std::string address = "127.0.0.1";
    int port = 0;
    bool registers = false;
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
        else if (arg == "--register") registers = true;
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
    if (registers && !registerAdapter(address, true)) {
        std::fprintf(stderr, "HttpModem: cannot write the simulated adapter table\n");
        modem.stop();
        return 1;
    }
    std::printf("%s\n", modem.baseUrl().c_str());
    std::fflush(stdout);
    int sig;
    sigwait(&set, &sig);
    modem.stop();
    if (registers)
        registerAdapter(address, false);
    return 0;
}
