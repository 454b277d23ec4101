// HttpModem as a program: a ready modem on loopback, serving until SIGINT or SIGTERM.
#include "HiLinkDevice.h"
#include "HttpModem.h"
#include "ModemDevice.h"
#include "StatusPageDevice.h"
#include "lunetra_adapter_table.h"

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <unistd.h>

namespace {

const char kUsage[] = "usage: HttpModem [options]\n"
                      "Serves a modem's web interface (webform pages and XML API) on a loopback address\n"
                      "and prints its base URL; runs until SIGINT or SIGTERM.\n"
                      "  --address 127.0.0.x     listening address (default 127.0.0.1)\n"
                      "  --port N                listening port (default 0: any free port)\n"
                      "  --text key=value        a webform value as text\n"
                      "  --json key=raw          a webform value as raw JSON\n"
                      "  --result command=text   the \"result\" of a webform set command\n"
                      "  --sms number=text       a received message in device memory\n"
                      "  --ussd code=answer      the answer to a USSD code\n"
                      "  --log file              appends one line per request (secret values left out)\n"
                      "  --delay ms              waits before each reply\n"
                      "  --drop                  closes connections without a reply\n"
                      "  --empty                 answers with empty bodies\n"
                      "  --profile NAME          the device served: sdk (default), hilink (XML API with login and\n"
                      "                          SMS paging) or status (/status and /cmd?action= pages)\n"
                      "  --register              while it runs, lists the modem's network adapter in the simulated\n"
                      "                          adapter table\n"
                      "  --help                  this text\n";

// Together with the gateway this marks the program's own rows in the adapter table.
// registerAdapter compares it exactly, so rows written with another value would no longer be found
// for removal.
const char kHardwareId[] = "USB\\VID_F9D2&PID_1403&MI_00";

// Adds the modem's adapter (its gateway is the address it serves on) or takes it out again.
bool registerAdapter(const std::string &gateway, bool add)
{
    auto table = std::make_unique<lunetra_adapter_table>();
    if (lunetra_adapter_table_read(table.get()) < 0)
        return false;
    int kept = 0;
    // Compacts the array in place, dropping the rows that match in both hardware id and gateway.
    // kept never runs ahead of i, so no row is overwritten before it has been looked at: with
    // three rows and a match in the middle, row 2 moves to slot 1 and kept ends at 2. A modem
    // registered on another address keeps its row, and adding twice leaves one row instead of two.
    for (int i = 0; i < table->adapter_count; ++i) {
        const lunetra_adapter &a = table->adapters[i];
        if (std::strcmp(a.hardware_id, kHardwareId) != 0 || gateway != a.gateway)
            table->adapters[kept++] = a;
    }
    table->adapter_count = kept;
    if (add) {
        // A full table returns before the write, so the stored table stays as it was.
        if (kept == LUNETRA_MAX_ADAPTERS)
            return false;
        lunetra_adapter &a = table->adapters[table->adapter_count++];
        // The slot may still hold a row left behind by the compaction, so it is cleared before the
        // fields are filled.
        a = lunetra_adapter{};
        std::snprintf(a.hardware_id, sizeof a.hardware_id, "%s", kHardwareId);
        std::snprintf(a.friendly_name, sizeof a.friendly_name, "Remote NDIS Modem");
        std::snprintf(a.description, sizeof a.description, "Remote NDIS Modem");
        std::snprintf(a.gateway, sizeof a.gateway, "%s", gateway.c_str());
        a.up = 1;
    }
    return lunetra_adapter_table_write(table.get()) == 0;
}

// Matches by substring and without regard to case, so "NewPin" and "pin_status" both count as
// secret. It errs towards hiding: a harmless name that happens to contain one of the words is
// masked too. The words must be lower case, because only the key is converted.
bool secretKey(std::string key)
{
    std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::tolower(c); });
    for (const char *s : {"pin", "puk", "password", "passwd", "pwd", "nck", "key", "code"})
        if (key.find(s) != std::string::npos)
            return true;
    return false;
}

// The request body with the values of secret keys and elements left out.
std::string redact(const std::string &body)
{
    // A '<' anywhere makes the body count as XML; without one it is read as form pairs. In XML,
    // tags are copied through and the text after a secret opening tag is replaced up to the next
    // '<': "<Pin>1234</Pin>" becomes "<Pin>***</Pin>".
    if (body.find('<') != std::string::npos) {
        std::string out;
        size_t i = 0;
        while (i < body.size()) {
            size_t open = body.find('<', i);
            if (open == std::string::npos) {
                out += body.substr(i);
                break;
            }
            size_t close = body.find('>', open);
            if (close == std::string::npos) {
                out += body.substr(i);
                break;
            }
            out += body.substr(i, close + 1 - i);
            std::string name = body.substr(open + 1, close - open - 1);
            i = close + 1;
            // Closing tags and the "<?xml" declaration are passed over, otherwise the text after
            // "</Pin>" would be masked as well.
            if (!name.empty() && name[0] != '/' && name[0] != '?' && secretKey(name)) {
                size_t end = body.find('<', i);
                out += "***";
                i = end == std::string::npos ? body.size() : end;
            }
        }
        return out;
    }
    std::string out;
    size_t start = 0;
    // The test is <= so that a body ending in '&' gets one more round with an empty pair, which
    // keeps that last '&' in the output. substr accepts a start equal to the size. "a=1&pin=1234"
    // comes out as "a=1&pin=***", and a pair without '=' is copied unchanged.
    while (start <= body.size()) {
        size_t amp = body.find('&', start);
        std::string pair = body.substr(start, amp == std::string::npos ? std::string::npos : amp - start);
        size_t eq = pair.find('=');
        if (eq != std::string::npos && secretKey(pair.substr(0, eq)))
            pair = pair.substr(0, eq + 1) + "***";
        out += (start ? "&" : "") + pair;
        if (amp == std::string::npos)
            break;
        start = amp + 1;
    }
    return out;
}

// Cuts at the first '=' only, so a value may contain more of them: "a=b=c" gives "a" and "b=c".
// Without any '=' the whole text is the key and the value is empty.
void split(const std::string &kv, std::string &k, std::string &v)
{
    size_t eq = kv.find('=');
    k = kv.substr(0, eq);
    v = eq == std::string::npos ? std::string() : kv.substr(eq + 1);
}

} // namespace

int main(int argc, char **argv)
{
    using Lunetra::Simulators::HiLinkDevice;
    using Lunetra::Simulators::HttpModem;
    using Lunetra::Simulators::ModemDevice;
    using Lunetra::Simulators::StatusPageDevice;
    // The handlers set below hold references to the devices, which are destroyed before modem
    // because they are declared after it. The modem must therefore be stopped before main returns.
    HttpModem modem;
    ModemDevice device;
    HiLinkDevice hilink;
    StatusPageDevice statusPage;
    std::string profile = "sdk";
    std::string address = "127.0.0.1";
    std::string logPath;
    int port = 0;
    bool registers = false;
    // Options take effect in the order given, and a repeated --profile, --address or --port keeps
    // its last value. Exit status 2 stands for a bad command line, 1 for a failure to log, listen
    // or register.
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        // Advances the loop's own i, captured by reference, so the value is not read again as an
        // option. It ends the process when no argument is left.
        auto next = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "HttpModem: %s needs a value\n%s", arg.c_str(), kUsage);
                std::exit(2);
            }
            return argv[++i];
        };
        std::string k, v;
        if (arg == "--address")
            address = next();
        else if (arg == "--port")
            port = std::atoi(next().c_str());
        else if (arg == "--text") {
            // The value is quoted into a JSON string here, while --json below passes it on raw.
            // Both fill device, as do --sms and --ussd, so they show only under the sdk profile.
            split(next(), k, v);
            device.setValue(k, ModemDevice::jsonQuote(v));
        } else if (arg == "--json") {
            split(next(), k, v);
            device.setValue(k, v);
        } else if (arg == "--result") {
            split(next(), k, v);
            modem.setCommandResult(k, v);
        } else if (arg == "--sms") {
            split(next(), k, v);
            device.addSms(k, v);
        } else if (arg == "--ussd") {
            split(next(), k, v);
            device.setUssdAnswer(k, v);
        } else if (arg == "--log")
            logPath = next();
        else if (arg == "--delay")
            modem.setDelayMs(std::atoi(next().c_str()));
        else if (arg == "--drop")
            modem.setDropConnections(true);
        else if (arg == "--empty")
            modem.setEmptyReplies(true);
        else if (arg == "--register")
            registers = true;
        else if (arg == "--profile")
            profile = next();
        else {
            std::fprintf(stderr, "HttpModem: unknown option %s\n%s", arg.c_str(), kUsage);
            return 2;
        }
    }
    if (profile == "hilink")
        modem.setHandler([&hilink](const HttpModem::Request &r) { return hilink.answer(r); });
    else if (profile == "status")
        modem.setHandler([&statusPage](const HttpModem::Request &r) { return statusPage.answer(r); });
    else if (profile == "sdk")
        modem.setHandler([&device](const HttpModem::Request &r) { return device.answer(r); });
    else {
        std::fprintf(stderr, "HttpModem: unknown profile %s\n%s", profile.c_str(), kUsage);
        return 2;
    }
    std::ofstream log;
    std::mutex logMutex;
    if (!logPath.empty()) {
        log.open(logPath, std::ios::app);
        if (!log) {
            std::fprintf(stderr, "HttpModem: cannot write %s\n", logPath.c_str());
            return 1;
        }
        // Newlines in the body become spaces so that a request stays on one log line, and
        // std::endl flushes it so the file can be followed while the program runs. The lock keeps
        // lines whole if calls overlap.
        modem.setObserver([&](const HttpModem::Request &r) {
            std::lock_guard<std::mutex> lock(logMutex);
            std::string body = redact(r.body);
            std::replace(body.begin(), body.end(), '\n', ' ');
            log << r.method << ' ' << r.path << ' ' << body << std::endl;
        });
    }
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    // The signals are blocked before the modem starts because new threads inherit the mask. A
    // thread that left them unblocked could take SIGINT or SIGTERM with its default action, ending
    // the process before the cleanup below; sigwait also needs them blocked.
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    // The range is checked before the cast, which would otherwise wrap: 70000 would become port
    // 4464.
    if (port < 0 || port > 65535 || !modem.start(address, static_cast<uint16_t>(port))) {
        std::fprintf(stderr, "HttpModem: cannot listen on %s:%d (loopback only)\n", address.c_str(), port);
        return 1;
    }
    // Registered only once the modem listens, so the table does not list a gateway that nothing
    // serves yet.
    if (registers && !registerAdapter(address, true)) {
        std::fprintf(stderr, "HttpModem: cannot write the simulated adapter table\n");
        modem.stop();
        return 1;
    }
    // Printed after listening and registration have succeeded, so a parent process can take this
    // line as the sign that the modem is ready. The flush matters because stdout is fully buffered
    // when it goes to a pipe.
    std::printf("%s\n", modem.baseUrl().c_str());
    std::fflush(stdout);
    int sig;
    sigwait(&set, &sig);
    modem.stop();
    // The observer refers to log and logMutex, which are destroyed before modem, so it is dropped
    // while they still exist.
    modem.setObserver(nullptr);
    if (registers)
        registerAdapter(address, false);
    return 0;
}
