/*
 * Simulates an AT modem behind two pseudo-terminals, so that clients open the slave paths as if
 * they were serial ports. One thread polls both masters and feeds the bytes to a state machine per
 * port, which reads them as a command line, a PDU or call data. A finished line is recorded in the
 * transcript, answered from the modem's state and altered by knobs that silence, delay, hold back,
 * split or interrupt the reply. mutex_ guards settings and modem state, while writeMutex_ keeps
 * each written text in one piece; writing takes both in turn, so text is written after mutex_ is
 * released. Start opens ports and stop pipe before the thread and the device entries, and Stop
 * takes them down in the opposite order.
 */
#include "AtModem.h"
#include "AtScenario.h"

#include "lunetra_adapter_table.h"
#include "lunetra_device_file.h"
#include "lunetra_paths.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <poll.h>
#include <sstream>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace AtModemSimulator {

namespace {

// Bytes beyond these limits are dropped, but the terminator still counts, so an overlong line is
// handled as its first 4096 bytes.
const size_t MaxCommandLine = 4096;
const size_t MaxPduInput = 2048;

// Gives what follows the last slash: "/dev/pts/7" becomes "7". A path without a slash comes back
// whole.
std::string portNumber(const std::string& portPath)
{
    const auto slash = portPath.find_last_of('/');
    return slash == std::string::npos ? portPath : portPath.substr(slash + 1);
}

// The search goes on behind the inserted text, so a replacement that contains the pattern is not
// replaced again. The pattern must not be empty, because an empty one matches at every position.
std::string replaceAll(std::string text, const std::string& what, const std::string& with)
{
    for (auto pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + with.size()))
        text.replace(pos, what.size(), with);
    return text;
}

// Counts modems across the whole process, starting at 1. Together with the process id it keeps the
// serials of several modems apart.
int instanceCounter()
{
    static std::atomic<int> counter{0};
    return ++counter;
}

} // namespace

AtModem::AtModem(Profile profile)
    : info_(GetProfileInfo(profile))
    , technology_(info_.defaultTechnology)
    , preference_(info_.defaultPreference)
    , storeFirst_(info_.firstStoreIndex)
{
    // Registration starts switched on where lunetra_root reports a root folder;
    // SetRegistersDevices can change that before Start.
    char root[PATH_MAX];
    registerDevices_ = lunetra_root(root, sizeof root) > 0;
}

// Destroying a std::thread that is still joinable ends the program, so the thread has to be joined
// here even when the owner never called Stop.
AtModem::~AtModem() { Stop(); }

// Opens one master and slave pair. On failure the descriptors opened so far stay in the port,
// where Start's failure path closes them through Stop, and errno still belongs to the failed call.
// The master is made non-blocking so that a client that does not read shows up as EAGAIN, which
// lets WriteRawTo wait for the client and for a stop at the same time.
bool AtModem::OpenPty(PortEnd& port, std::string* error)
{
    port.master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (port.master < 0) {
        *error = "posix_openpt";
        return false;
    }
    char name[128] = {};
    if (::grantpt(port.master) != 0 || ::unlockpt(port.master) != 0
        || ::ptsname_r(port.master, name, sizeof name) != 0) {
        *error = "grantpt/unlockpt/ptsname_r";
        return false;
    }
    port.path = name;
    // Holding the slave open keeps the master readable while clients come and go; raw mode
    // stops the line discipline from echoing or translating what the modem writes.
    port.slave = ::open(name, O_RDWR | O_NOCTTY);
    if (port.slave < 0) {
        *error = "open " + port.path;
        return false;
    }
    termios tio{};
    if (::tcgetattr(port.slave, &tio) == 0) {
        ::cfmakeraw(&tio);
        ::tcsetattr(port.slave, TCSANOW, &tio);
    }
    ::fcntl(port.master, F_SETFL, ::fcntl(port.master, F_GETFL) | O_NONBLOCK);
    return true;
}

bool AtModem::Start(std::string* error)
{
    if (IsRunning())
        return true;
    // The error text is built before Stop runs, because the calls in Stop may overwrite errno.
    const auto fail = [&](const std::string& what) {
        if (error)
            *error = what + ": " + std::strerror(errno);
        Stop();
        return false;
    };
    std::string what;
    for (PortEnd& port : ports_) {
        if (!OpenPty(port, &what))
            return fail(what);
    }
    // The pipe has to exist before the thread does, since Run copies its descriptor and those of
    // the ports once, on entry.
    if (::pipe2(stopPipe_, O_CLOEXEC) != 0)
        return fail("pipe2");
    // The thread runs before the device files appear, so a client that finds the modem through
    // them can already get an answer. The adapter entry comes last because RegisterDevices chooses
    // the name it is stored under.
    thread_ = std::thread(&AtModem::Run, this);
    RegisterDevices();
    WriteAdapterTable(false);
    return true;
}

// May be called repeatedly or after a half-finished Start: closed descriptors are -1 and are
// skipped. It joins the modem's thread, so it must not be called from that thread.
void AtModem::Stop()
{
    // The stop byte stays unread, so writers of other threads that wait for the client wake too.
    if (stopPipe_[1] >= 0) {
        const char byte = 1;
        while (::write(stopPipe_[1], &byte, 1) < 0 && errno == EINTR) { }
    }
    // Joining comes before closing, because Run goes on polling its own copies of the descriptor
    // numbers. The closing itself waits for writeMutex_, so a write by another thread ends first
    // and a later one finds -1 and returns.
    if (thread_.joinable())
        thread_.join();
    UnregisterDevices();
    std::lock_guard<std::mutex> lock(writeMutex_);
    for (int* fd :
        {&ports_[0].master, &ports_[0].slave, &ports_[1].master, &ports_[1].slave, &stopPipe_[0], &stopPipe_[1]}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
}

// Tells whether a thread was started and not yet joined. It stays true when Run has returned by
// itself after an error, until Stop is called.
bool AtModem::IsRunning() const { return thread_.joinable(); }

std::string AtModem::PortPath() const { return ports_[AtPort].path; }

std::string AtModem::DataPortPath() const { return ports_[DataPort].path; }

// Run works out its timeout before each poll, so a wait already under way keeps the old guard time
// until something wakes it.
void AtModem::SetEscapeGuardTime(int ms)
{
    std::lock_guard<std::mutex> lock(mutex_);
    escapeGuardMs_ = ms;
}

// Device files are written during Start, so the setting has to be made before it. Switching it off
// later does not keep Stop from removing what was already registered.
void AtModem::SetRegistersDevices(bool registers)
{
    std::lock_guard<std::mutex> lock(mutex_);
    registerDevices_ = registers;
}

std::vector<std::string> AtModem::DeviceFiles() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return deviceFiles_;
}

void AtModem::RegisterDevices()
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (!registerDevices_)
        return;
    // With process id 4321 the first modem gets the serial "ATSIM4321X1". Cutting off the first
    // five characters gives the adapter name "atsim4321X1", so both share the same unique part.
    const std::string serial = "ATSIM" + std::to_string(::getpid()) + "X" + std::to_string(instanceCounter());
    adapterName_ = "atsim" + serial.substr(5);
    for (const DeviceInterface& iface : info_.interfaces) {
        lunetra_device device{};
        const std::string friendlyName = replaceAll(iface.friendlyName, "%1", portNumber(ports_[AtPort].path));
        std::snprintf(device.device_class, sizeof device.device_class, "%s", iface.deviceClass.c_str());
        std::snprintf(device.vid, sizeof device.vid, "%s", info_.vid.c_str());
        std::snprintf(device.pid, sizeof device.pid, "%s", info_.pid.c_str());
        std::snprintf(device.mi, sizeof device.mi, "%s", iface.mi.c_str());
        std::snprintf(device.serial, sizeof device.serial, "%s", serial.c_str());
        std::snprintf(device.friendly_name, sizeof device.friendly_name, "%s", friendlyName.c_str());
        // An interface of class "Modem" is given the data port; every other interface with a port
        // is given the AT port.
        if (iface.hasPort)
            std::snprintf(device.port, sizeof device.port, "%s",
                ports_[iface.deviceClass == "Modem" ? DataPort : AtPort].path.c_str());
        const std::string name = "atmodem-" + serial + "-" + iface.mi;
        char path[PATH_MAX];
        // The path is remembered only when registering and building the path both succeed, and
        // UnregisterDevices removes just the remembered files.
        if (lunetra_device_register(name.c_str(), &device) == 0
            && lunetra_folder_file(LUNETRA_DEVICES, (name + LUNETRA_DEVICE_SUFFIX).c_str(), path, sizeof path) >= 0)
            deviceFiles_.push_back(path);
    }
}

// The modem's network adapter in the simulated adapter table, beside the adapters already there.
void AtModem::WriteAdapterTable(bool up)
{
    bool registers;
    std::string name;
    {
        // The state is noted even when no table is written below. OnCommandLine compares it with
        // rmnetUp_, so a modem without registration or without a "Net" interface does not come
        // back here after every command.
        std::lock_guard<std::mutex> lock(mutex_);
        registers = registerDevices_;
        name = adapterName_;
        adapterUp_ = up;
    }
    const auto net = std::find_if(info_.interfaces.begin(), info_.interfaces.end(),
        [](const DeviceInterface& i) { return i.deviceClass == "Net"; });
    if (!registers || net == info_.interfaces.end())
        return;
    auto table = std::make_unique<lunetra_adapter_table>();
    if (lunetra_adapter_table_read(table.get()) < 0)
        return;
    // Closes the gaps in place while leaving out this modem's earlier entry, so a change of state
    // replaces it. With the own entry second of three, the third moves to second place and two are
    // kept.
    int kept = 0;
    for (int i = 0; i < table->adapter_count; ++i)
        if (name != table->adapters[i].id)
            table->adapters[kept++] = table->adapters[i];
    table->adapter_count = kept;
    // The table is full of other adapters, so it stays as it was on disk.
    if (kept == LUNETRA_MAX_ADAPTERS)
        return;
    // The index lies between 100 and 199 and depends on the name alone, so within one process an
    // adapter keeps it when going up or down. The last address byte follows from it: index 137
    // gives 137 % 90 + 10 = 57.
    const int index = 100 + int(std::hash<std::string>()(name) % 100);
    lunetra_adapter& a = table->adapters[table->adapter_count++];
    a = lunetra_adapter{};
    a.index = unsigned(index);
    std::snprintf(a.id, sizeof a.id, "%s", name.c_str());
    std::snprintf(a.hardware_id, sizeof a.hardware_id, "USB\\VID_%s&PID_%s&MI_%s", info_.vid.c_str(), info_.pid.c_str(),
        net->mi.c_str());
    std::snprintf(a.description, sizeof a.description, "%s", net->friendlyName.c_str());
    std::snprintf(a.friendly_name, sizeof a.friendly_name, "%s", net->friendlyName.c_str());
    const unsigned char mac[] = {0x02, 0x00, 0x4C, 0x4E, 0x54, static_cast<unsigned char>(index % 90 + 10)};
    std::memcpy(a.physical_address, mac, sizeof mac);
    a.physical_address_length = sizeof mac;
    a.up = up ? 1 : 0;
    // The entry was emptied above, so an adapter that is down has neither address nor gateway.
    if (up) {
        std::snprintf(a.ipv4[0], sizeof a.ipv4[0], "10.64.64.2");
        a.ipv4_count = 1;
        std::snprintf(a.gateway, sizeof a.gateway, "10.64.64.1");
    }
    // The flag follows a successful write, and UnregisterDevices leaves the table alone without
    // it.
    if (lunetra_adapter_table_write(table.get()) == 0) {
        std::lock_guard<std::mutex> lock(mutex_);
        adapterListed_ = true;
    }
}

// Takes back the device files and this modem's table entry, leaving the other adapters in place.
// The list and the flag are cleared as they are used, so a second call finds nothing to do.
void AtModem::UnregisterDevices()
{
    std::string name;
    bool listed;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        name = adapterName_;
        listed = adapterListed_;
        adapterListed_ = false;
        for (const std::string& path : deviceFiles_)
            std::remove(path.c_str());
        deviceFiles_.clear();
    }
    if (!listed)
        return;
    auto table = std::make_unique<lunetra_adapter_table>();
    // Zero ends the work here too, whereas WriteAdapterTable carries on and adds its entry.
    if (lunetra_adapter_table_read(table.get()) <= 0)
        return;
    int kept = 0;
    for (int i = 0; i < table->adapter_count; ++i)
        if (name != table->adapters[i].id)
            table->adapters[kept++] = table->adapters[i];
    table->adapter_count = kept;
    lunetra_adapter_table_write(table.get());
}

bool AtModem::LoadScenarioFile(const std::string& path, std::string* error)
{
    std::ifstream in(path);
    if (!in) {
        if (error)
            *error = "cannot read " + path;
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return LoadScenario(text.str(), error);
}

// The whole text is parsed before the first reply is set, so a text that fails to parse changes
// nothing. The lock is taken per entry, so a command arriving meanwhile may see part of the
// scenario.
bool AtModem::LoadScenario(const std::string& text, std::string* error)
{
    const auto entries = ParseScenario(text, error);
    if (!entries)
        return false;
    for (const ScenarioEntry& entry : *entries)
        SetReply(entry.command, entry.reply);
    return true;
}

// Appends without looking for an earlier entry of the same command, which stays in the list.
void AtModem::SetReply(const std::string& command, const std::vector<std::string>& lines)
{
    std::lock_guard<std::mutex> lock(mutex_);
    scenario_.emplace_back(command, lines);
}

void AtModem::SetEcho(bool on)
{
    std::lock_guard<std::mutex> lock(mutex_);
    echo_ = on;
}

void AtModem::SetCommandError(const std::string& commandPattern, ErrorKind kind, int code)
{
    std::lock_guard<std::mutex> lock(mutex_);
    knobs_.push_back({Knob::Type::Error, commandPattern, kind, code, {}, Placement::After});
}

// Compares the pattern text itself and does not match it against commands, so it must be spelled
// as it was given to SetCommandError. Repeated errors for that pattern all go at once.
void AtModem::ClearCommandError(const std::string& commandPattern)
{
    std::lock_guard<std::mutex> lock(mutex_);
    knobs_.erase(std::remove_if(knobs_.begin(), knobs_.end(),
                     [&](const Knob& k) { return k.type == Knob::Type::Error && k.pattern == commandPattern; }),
        knobs_.end());
}

// The old knob is removed before a new one is added, so a pattern has at most one and a single
// call switches it off. A silenced single command is still recorded and, with echo on, echoed.
void AtModem::SetSilent(const std::string& commandPattern, bool silent)
{
    std::lock_guard<std::mutex> lock(mutex_);
    knobs_.erase(std::remove_if(knobs_.begin(), knobs_.end(),
                     [&](const Knob& k) { return k.type == Knob::Type::Silent && k.pattern == commandPattern; }),
        knobs_.end());
    if (silent)
        knobs_.push_back({Knob::Type::Silent, commandPattern, ErrorKind::Plain, 0, {}, Placement::After});
}

void AtModem::SetAllSilent(bool silent)
{
    std::lock_guard<std::mutex> lock(mutex_);
    allSilent_ = silent;
}

// A chunk size of 0 writes each text without splitting it; otherwise the line is silent for paceMs
// at each chunk boundary inside the text.
void AtModem::SetSplitReplies(size_t chunkSize, int paceMs)
{
    std::lock_guard<std::mutex> lock(mutex_);
    splitChunk_ = chunkSize;
    splitPaceMs_ = paceMs;
}

// The delay travels in the knob's code field. Zero or less just removes the earlier delay.
void AtModem::SetReplyDelay(const std::string& commandPattern, int delayMs)
{
    std::lock_guard<std::mutex> lock(mutex_);
    knobs_.erase(std::remove_if(knobs_.begin(), knobs_.end(),
                     [&](const Knob& k) { return k.type == Knob::Type::Delay && k.pattern == commandPattern; }),
        knobs_.end());
    if (delayMs > 0)
        knobs_.push_back({Knob::Type::Delay, commandPattern, ErrorKind::Plain, delayMs, {}, Placement::After});
}

void AtModem::SetLateReply(const std::string& commandPattern, bool late)
{
    std::lock_guard<std::mutex> lock(mutex_);
    knobs_.erase(std::remove_if(knobs_.begin(), knobs_.end(),
                     [&](const Knob& k) { return k.type == Knob::Type::Late && k.pattern == commandPattern; }),
        knobs_.end());
    if (late)
        knobs_.push_back({Knob::Type::Late, commandPattern, ErrorKind::Plain, 0, {}, Placement::After});
}

// Pattern and offset together identify a pause, so one reply can have several. The offset counts
// bytes of the rendered reply, line ends included, and offset 0 has no effect because WriteRawTo
// starts behind it.
void AtModem::SetReplyPause(const std::string& commandPattern, size_t offset, int pauseMs)
{
    std::lock_guard<std::mutex> lock(mutex_);
    knobs_.erase(std::remove_if(knobs_.begin(), knobs_.end(),
                     [&](const Knob& k) {
                         return k.type == Knob::Type::Pause && k.pattern == commandPattern && k.offset == offset;
                     }),
        knobs_.end());
    if (pauseMs > 0)
        knobs_.push_back({Knob::Type::Pause, commandPattern, ErrorKind::Plain, pauseMs, {}, Placement::After, offset});
}

// Reads knobs_ without locking, so the caller must hold mutex_. When several matching patterns
// name the same offset, the one set last wins.
AtModem::Pauses AtModem::PausesFor(const std::string& command) const
{
    Pauses pauses;
    for (const Knob& k : knobs_) {
        if (k.type == Knob::Type::Pause && CommandMatches(k.pattern, command))
            pauses[k.offset] = k.code;
    }
    return pauses;
}

// Writes the held replies in the order they were stored, on the caller's thread. They are swapped
// out first because WriteRawTo locks mutex_ itself, and that mutex cannot be locked twice by one
// thread.
void AtModem::ReleaseLateReplies()
{
    std::vector<LateReply> replies;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        replies.swap(lateReplies_);
    }
    for (const LateReply& reply : replies)
        WriteRawTo(reply.port, reply.bytes, reply.pauses);
}

// The knob is used up by the first single command that matches it. Two calls with the same pattern
// put two lines around that one command.
void AtModem::InjectUnsolicited(const std::string& commandPattern, const std::string& line, Placement placement)
{
    std::lock_guard<std::mutex> lock(mutex_);
    knobs_.push_back({Knob::Type::Unsolicited, commandPattern, ErrorKind::Plain, 0, line, placement});
}

void AtModem::SendUnsolicited(const std::string& line) { WriteUnsolicited("\r\n" + line + "\r\n"); }

// The offset includes the leading line end: in "\r\nRING\r\n" a pause at 4 falls between "RI" and
// "NG". It holds for every later unsolicited text sent through WriteUnsolicited, until a pause of
// zero or less removes it.
void AtModem::SetUnsolicitedPause(size_t offset, int pauseMs)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (pauseMs > 0)
        unsolicitedPauses_[offset] = pauseMs;
    else
        unsolicitedPauses_.erase(offset);
}

void AtModem::WriteUnsolicited(const std::string& bytes)
{
    Pauses pauses;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        pauses = unsolicitedPauses_;
    }
    WriteRawTo(AtPort, bytes, pauses);
}

// Does nothing without a call. The port returns to command mode before NO CARRIER goes out, so a
// client that answers it at once is read as sending a command and not data.
void AtModem::HangUp()
{
    int port;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!dataCall_)
            return;
        dataCall_ = false;
        port = dataPort_;
        ports_[port].mode = InputMode::Command;
    }
    WriteRawTo(port, "\r\nNO CARRIER\r\n");
}

// The thread's loop; it ends at a stop, at a failed poll or at a port error.
void AtModem::Run()
{
    pollfd fds[3] = {{ports_[0].master, POLLIN, 0}, {ports_[1].master, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
    char buffer[4096];
    for (;;) {
        // An escape sequence waits for its closing guard time.
        int timeoutMs = -1;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            for (const PortEnd& port : ports_) {
                // With a guard time of 1000 ms and the third plus sign 300 ms ago, poll waits 700
                // ms. An overdue sequence gives 0, and without one the wait has no limit.
                if (port.dataEscape == "+++") {
                    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        port.escapeAt + std::chrono::milliseconds(escapeGuardMs_) - std::chrono::steady_clock::now());
                    timeoutMs = std::max(0, int(left.count()));
                }
            }
        }
        const int ready = ::poll(fds, 3, timeoutMs);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // The stop is looked at before the ports, so input that arrived together with it is not
        // handled any more.
        if (fds[2].revents)
            return;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].revents & POLLIN) {
                const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
                if (n > 0)
                    OnBytes(i, buffer, size_t(n));
                else if (n < 0 && errno != EINTR && errno != EAGAIN)
                    return;
            } else if (fds[i].revents & (POLLERR | POLLNVAL)) {
                return;
            }
            // Both ports are checked in each round, because a poll that ran into its timeout
            // reports no event for the port whose guard time is over.
            CheckEscape(i);
        }
    }
}

// Finishes an escape once the line stayed quiet for the guard time after the third plus sign. The
// plus signs are dropped and do not reach the transcript, and the call itself goes on: only the
// input mode changes.
void AtModem::CheckEscape(int port)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        PortEnd& p = ports_[port];
        if (p.mode != InputMode::Data || p.dataEscape != "+++"
            || std::chrono::steady_clock::now() < p.escapeAt + std::chrono::milliseconds(escapeGuardMs_))
            return;
        p.dataEscape.clear();
        p.mode = InputMode::Command;
    }
    WriteRawTo(port, "\r\nOK\r\n");
}

void AtModem::OnBytes(int port, const char* data, size_t size)
{
    // The handlers below answer on current_, so a reply goes to the port its command came from.
    current_ = port;
    PortEnd& p = ports_[port];
    for (size_t i = 0; i < size; ++i) {
        const char c = data[i];
        InputMode mode;
        int guardMs;
        {
            // The mode is read anew for each byte, because a command inside this buffer may change
            // it: a PDU that arrives in the same read as its command line must already be taken as
            // a PDU.
            std::lock_guard<std::mutex> lock(mutex_);
            mode = p.mode;
            guardMs = escapeGuardMs_;
        }
        switch (mode) {
        case InputMode::Data: {
            const auto now = std::chrono::steady_clock::now();
            // The first plus sign needs a full guard time of silence before it; the second and
            // third only have to follow it directly. After "+++" any further byte, a fourth plus
            // sign included, breaks the sequence.
            const bool quietBefore =
                p.dataEscape.empty() ? now - p.lastData >= std::chrono::milliseconds(guardMs) : p.dataEscape.size() < 3;
            if (c == '+' && quietBefore) {
                std::lock_guard<std::mutex> lock(mutex_);
                p.dataEscape += c;
                if (p.dataEscape == "+++")
                    p.escapeAt = now;
            } else {
                // Held plus signs turned out to be data, so they are recorded ahead of this byte:
                // "++a" arrives in the transcript complete.
                std::string bytes;
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    bytes = p.dataEscape + c;
                    p.dataEscape.clear();
                }
                AddTranscript(TranscriptEntry::Kind::Data, bytes);
            }
            p.lastData = now;
            break;
        }
        case InputMode::Pdu:
            // Ctrl-Z ends the PDU and OnPduInput returns the port to command mode. Escape discards
            // the input, which leaves no trace in the transcript, and is answered with OK.
            if (c == 0x1A) {
                const std::string pdu = p.inputLine;
                p.inputLine.clear();
                OnPduInput(pdu);
            } else if (c == 0x1B) {
                p.inputLine.clear();
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    p.mode = InputMode::Command;
                }
                WriteRawTo(port, "\r\nOK\r\n");
            } else if (c != '\r' && c != '\n' && p.inputLine.size() < MaxPduInput) {
                p.inputLine += c;
            }
            break;
        case InputMode::Command: {
            // Only S3 ends a command line (V.250 5.2.1); a line feed after it, or alone, is no part of one.
            Framing framing;
            {
                // The line's end and delete characters are settings that the previous command may
                // have changed, so they are fetched for each byte.
                std::lock_guard<std::mutex> lock(mutex_);
                framing = framing_;
            }
            if (c == framing.s3) {
                // An empty line is ignored without a reply. The buffer is emptied before the
                // handler runs, so the next byte starts a new line.
                if (!p.inputLine.empty()) {
                    const std::string line = p.inputLine;
                    p.inputLine.clear();
                    OnCommandLine(line);
                }
            } else if (c == framing.s5) {
                if (!p.inputLine.empty())
                    p.inputLine.pop_back();
            } else if (c != '\n' && p.inputLine.size() < MaxCommandLine) {
                p.inputLine += c;
            }
            break;
        }
        }
    }
    CheckEscape(port);
}

namespace {

// Accepts two or more characters made of E, V, Q in either case and digits, not starting with a
// digit: "E0V1" passes, "+CSQ" does not.
bool isBasicRun(const std::string& body)
{
    if (body.size() < 2)
        return false;
    for (size_t i = 0; i < body.size(); ++i) {
        const char c = char(std::toupper(static_cast<unsigned char>(body[i])));
        if (std::string("EVQ").find(c) != std::string::npos || std::isdigit(static_cast<unsigned char>(c)))
            continue;
        return false;
    }
    return !std::isdigit(static_cast<unsigned char>(body[0]));
}

// "AT+A;+B" gives "AT+A" and "AT+B"; "ATE0V1" gives "ATE0" and "ATV1"; anything else stays whole.
std::vector<std::string> splitChain(const std::string& line)
{
    const bool isAt = line.size() >= 2 && std::toupper(static_cast<unsigned char>(line[0])) == 'A'
        && std::toupper(static_cast<unsigned char>(line[1])) == 'T';
    if (!isAt)
        return {line};
    std::vector<std::string> parts;
    std::string current;
    bool quoted = false;
    for (size_t i = 2; i < line.size(); ++i) {
        const char c = line[i];
        // A semicolon inside quotes belongs to a parameter and does not separate commands.
        if (c == '"')
            quoted = !quoted;
        if (c == ';' && !quoted) {
            parts.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    parts.push_back(current);
    std::vector<std::string> commands;
    for (const std::string& part : parts) {
        if (part.empty())
            continue;
        if (isBasicRun(part)) {
            for (size_t i = 0; i < part.size();) {
                // Each letter takes the digits behind it, and may have none: "EV1" gives "ATE" and
                // "ATV1".
                size_t j = i + 1;
                while (j < part.size() && std::isdigit(static_cast<unsigned char>(part[j])))
                    ++j;
                commands.push_back("AT" + part.substr(i, j - i));
                i = j;
            }
        } else {
            commands.push_back("AT" + part);
        }
    }
    // A single command comes back as typed, so "AT+CSQ;" keeps its semicolon and a bare "AT" is
    // not lost.
    if (commands.size() <= 1)
        return {line};
    return commands;
}

} // namespace

// Answers one line on the port in current_. The line enters the transcript before anything is
// written, so whoever has seen the reply also finds the command there.
void AtModem::OnCommandLine(const std::string& line)
{
    AddTranscript(TranscriptEntry::Kind::Command, line);
    const std::vector<std::string> chain = splitChain(line);
    if (chain.size() > 1) {
        // One echo, the information lines of each command, and one final result: the first error or OK.
        bool echo;
        Reply combined;
        Framing framing;
        Pauses pauses;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Echo is read before the commands run, so a line that switches it off is itself still
            // echoed.
            echo = echo_;
            framing = framing_;
            for (const std::string& command : chain) {
                const Reply reply = Dispatch(command);
                combined.lines.insert(combined.lines.end(), reply.lines.begin(), reply.lines.end());
                combined.after.insert(combined.after.end(), reply.after.begin(), reply.after.end());
                // Later commands are not carried out. If the second of three fails, the lines of
                // the first two go out, followed by the second one's result.
                if (reply.final != Reply::Final::Ok) {
                    combined.final = reply.final;
                    combined.code = reply.code;
                    break;
                }
            }
            // A chain that changes the framing is answered in the new one (V.250 6.2.6).
            framing = framing_;
            pauses = PausesFor(line);
        }
        if (echo)
            WriteRawTo(current_, line + framing.s3);
        WriteRawTo(current_, RenderReply(combined, {}, framing), pauses);
        return;
    }
    std::vector<std::pair<Placement, std::string>> unsolicited;
    std::optional<Reply> reply;
    bool echo;
    int delayMs = 0;
    bool late = false;
    Framing framing;
    Pauses pauses;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        echo = echo_;
        pauses = PausesFor(line);
        // Unsolicited knobs work once, so matching ones are moved out of the list; the other kinds
        // stay until they are cleared.
        for (auto it = knobs_.begin(); it != knobs_.end();) {
            if (it->type == Knob::Type::Unsolicited && CommandMatches(it->pattern, line)) {
                unsolicited.emplace_back(it->placement, it->line);
                it = knobs_.erase(it);
            } else {
                ++it;
            }
        }
        // A line that does not begin with AT gets no reply, though it is recorded and may be
        // echoed.
        const bool isAt = line.size() >= 2 && (line[0] == 'A' || line[0] == 'a') && (line[1] == 'T' || line[1] == 't');
        bool silent = allSilent_ || !isAt;
        for (const Knob& k : knobs_)
            silent = silent || (k.type == Knob::Type::Silent && CommandMatches(k.pattern, line));
        if (!silent)
            reply = Dispatch(line);
        framing = framing_;
        for (const Knob& k : knobs_) {
            if (k.type == Knob::Type::Delay && CommandMatches(k.pattern, line))
                delayMs = k.code;
            late = late || (k.type == Knob::Type::Late && CommandMatches(k.pattern, line));
        }
    }
    bool adapterChanged;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Dispatch may have changed rmnetUp_. The table is brought into line before the reply is
        // written, so a client that reads the result finds the adapter already up or down. The
        // flag is compared in its own block because WriteAdapterTable takes mutex_ itself.
        adapterChanged = rmnetUp_ != adapterUp_;
    }
    if (adapterChanged)
        WriteAdapterTable(!adapterUp_);
    for (const auto& u : unsolicited) {
        if (u.first == Placement::BeforeEcho)
            WriteRawTo(current_, "\r\n" + u.second + "\r\n");
    }
    if (echo)
        WriteRawTo(current_, line + framing.s3);
    // The reply is rendered now, in the framing valid for this command, and waits for
    // ReleaseLateReplies. The echo has already gone out, and a delay set for the same command is
    // not applied.
    if (reply && late) {
        std::lock_guard<std::mutex> lock(mutex_);
        lateReplies_.push_back({current_, RenderReply(*reply, unsolicited, framing), pauses});
        return;
    }
    // This sleeps on the modem's thread, so neither port is read meanwhile; a stop ends it early.
    if (reply && delayMs > 0)
        Sleep(delayMs);
    if (reply)
        WriteRawTo(current_, RenderReply(*reply, unsolicited, framing), pauses);
    else
        for (const auto& u : unsolicited) {
            // Without a reply to place them in, the remaining unsolicited lines follow the echo
            // one by one.
            if (u.first != Placement::BeforeEcho)
                WriteRawTo(current_, "\r\n" + u.second + "\r\n");
        }
}

void AtModem::OnPduInput(const std::string& pdu)
{
    AddTranscript(TranscriptEntry::Kind::Pdu, pdu);
    Reply reply;
    bool echo;
    bool late = false;
    Framing framing;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        echo = echo_;
        framing = framing_;
        // The port leaves PDU mode whatever the outcome, so the bytes after the Ctrl-Z are read as
        // a command. A CMS error is chosen before the PDU is accepted, while a late outcome
        // accepts it and only holds back the answer.
        ports_[current_].mode = InputMode::Command;
        if (submitOutcome_ == SubmitOutcome::CmsError) {
            reply.final = Reply::Final::Cms;
            reply.code = submitErrorCode_;
        } else {
            reply = AcceptSubmittedPdu(pdu);
            late = submitOutcome_ == SubmitOutcome::Late;
        }
    }
    if (echo)
        WriteRawTo(current_, pdu);
    if (late) {
        std::lock_guard<std::mutex> lock(mutex_);
        lateReplies_.push_back({current_, RenderReply(reply, {}, framing), {}});
        return;
    }
    WriteRawTo(current_, RenderReply(reply, {}, framing));
}

void AtModem::Sleep(int ms) const
{
    // The stop byte is never read, so every sleeper of the modem wakes at a stop.
    pollfd stop = {stopPipe_[0], POLLIN, 0};
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        // Rounding up keeps the sleep from ending early or spinning on a zero timeout: 0.4 ms left
        // becomes a wait of 1 ms.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0 || stopPipe_[0] < 0)
            return;
        const int ready = ::poll(&stop, 1, int(left.count()));
        if (ready > 0 || (ready < 0 && errno != EINTR))
            return;
    }
}

// The caller must hold neither mutex. writeMutex_ is kept through all pieces and silences, so text
// from another thread cannot land inside this one. A stop or a write error drops the rest.
void AtModem::WriteRawTo(int port, const std::string& bytes, const Pauses& pauses)
{
    size_t chunk;
    int paceMs;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Without splitting, the chunk is the whole text. For an empty text that makes it 0, but
        // then the loop below, which divides by it, does not run.
        chunk = splitChunk_ == 0 ? bytes.size() : splitChunk_;
        paceMs = splitPaceMs_;
    }
    std::lock_guard<std::mutex> lock(writeMutex_);
    const int master = ports_[port].master;
    if (master < 0)
        return;
    // Pieces end at every chunk boundary and at every pause; the line is silent between them.
    auto pause = pauses.upper_bound(0);
    for (size_t offset = 0; offset < bytes.size();) {
        // Ten bytes in chunks of 4 with a pause at 6 are written as 0-4, 4-6, 6-8 and 8-10. The
        // pace applies at 4 and 8, the pause at 6.
        size_t end = std::min(bytes.size(), (offset / chunk + 1) * chunk);
        if (pause != pauses.end() && pause->first < end)
            end = pause->first;
        const std::string piece = bytes.substr(offset, end - offset);
        size_t written = 0;
        while (written < piece.size()) {
            const ssize_t n = ::write(master, piece.data() + written, piece.size() - written);
            if (n > 0) {
                written += size_t(n);
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && errno != EAGAIN)
                return;
            // The client is not reading: wait until it does or the modem stops.
            pollfd fds[2] = {{master, POLLOUT, 0}, {stopPipe_[0], POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0 && errno != EINTR)
                return;
            if (fds[1].revents)
                return;
        }
        offset = end;
        // No silence follows the last piece, and a pause at or beyond the end of the text has no
        // effect.
        if (offset >= bytes.size())
            break;
        // Where a chunk boundary and a pause fall on the same offset, their times add up.
        int silence = offset % chunk == 0 ? paceMs : 0;
        if (pause != pauses.end() && pause->first == offset) {
            silence += pause->second;
            ++pause;
        }
        if (silence > 0)
            Sleep(silence);
    }
}

// V.250 5.7.1: information text is <cr><lf>text<cr><lf> when verbose, text<cr><lf> when not; the
// lines of one response (a +CMGR header and its PDU, the entries of +CMGL) follow one another with
// one line end between them, as TS 27.005 3.4.2 and 3.4.3 show.
std::string AtModem::RenderReply(
    const Reply& reply, const std::vector<std::pair<Placement, std::string>>& unsolicited, const Framing& framing) const
{
    const std::string eol{framing.s3, framing.s4};
    const std::string head = framing.verbose ? eol : std::string();
    const auto linesAt = [&](Placement placement) {
        std::string text;
        for (const auto& u : unsolicited) {
            if (u.first == placement)
                text += head + u.second + eol;
        }
        return text;
    };
    std::string out = linesAt(Placement::Before);
    bool insideWritten = false;
    bool interrupted = false;
    for (size_t i = 0; i < reply.lines.size(); ++i) {
        // A line opens with its own line end when it is the first, when the lines are separate
        // responses, or when an unsolicited line came between it and the first. In verbose framing
        // lines "A" and "B" give "\r\nA\r\nB\r\n", and with "RING" inside
        // "\r\nA\r\n\r\nRING\r\n\r\nB\r\n", given the usual line end characters.
        const bool opens = i == 0 || reply.separateLines || (i == 1 && interrupted);
        out += (opens ? head : std::string()) + reply.lines[i] + eol;
        if (i == 0 && reply.lines.size() > 1) {
            const std::string inside = linesAt(Placement::Inside);
            out += inside;
            interrupted = !inside.empty();
            insideWritten = true;
        }
    }
    // With fewer than two lines there is no gap to fill, so the inside text goes between the
    // information and the final result.
    if (!insideWritten)
        out += linesAt(Placement::Inside);
    out += FinalText(reply, framing);
    for (const std::string& line : reply.after)
        out += head + line + eol;
    out += linesAt(Placement::After);
    return out;
}

void AtModem::AddTranscript(TranscriptEntry::Kind kind, const std::string& text)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Data is added byte by byte, so neighbouring data joins into one entry; a command or PDU
        // in between starts a new one.
        if (kind == TranscriptEntry::Kind::Data && !transcript_.empty() && transcript_.back().kind == kind)
            transcript_.back().text += text;
        else
            transcript_.push_back({kind, text});
    }
    transcriptChanged_.notify_all();
}

std::vector<AtModem::TranscriptEntry> AtModem::Transcript() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return transcript_;
}

std::vector<std::string> AtModem::Commands() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> commands;
    for (const TranscriptEntry& e : transcript_) {
        if (e.kind == TranscriptEntry::Kind::Command)
            commands.push_back(e.text);
    }
    return commands;
}

// Commands recorded before the call count too, so it returns at once if a matching one is already
// in the transcript.
bool AtModem::WaitForCommand(const std::string& commandPattern, int timeoutMs) const
{
    return WaitForTranscript(
        [&](const std::vector<TranscriptEntry>& transcript) {
            return std::any_of(transcript.begin(), transcript.end(), [&](const TranscriptEntry& e) {
                return e.kind == TranscriptEntry::Kind::Command && CommandMatches(commandPattern, e.text);
            });
        },
        timeoutMs);
}

// Returns false when the time runs out. The condition is called with mutex_ held and must not call
// methods that lock it, such as Commands or Transcript. It is not asked while the transcript is
// empty.
bool AtModem::WaitForTranscript(
    const std::function<bool(const std::vector<TranscriptEntry>&)>& condition, int timeoutMs) const
{
    std::unique_lock<std::mutex> lock(mutex_);
    return transcriptChanged_.wait_for(
        lock, std::chrono::milliseconds(timeoutMs), [&] { return !transcript_.empty() && condition(transcript_); });
}

} // namespace AtModemSimulator
