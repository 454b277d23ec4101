#pragma once

#include "AtModemProfile.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace AtModemSimulator {

// An AT-command modem on a pseudo-terminal. Commands are answered, in this order, by a knob
// (silence, forced error), the scenario ("command -> reply" entries), the stateful handlers of
// SIM, registration, SMS store, USSD and data call, and the profile's dialect commands; anything
// else gets "ERROR". PDUs are stored and returned as given: the modem does not decode them.
// While started, the modem registers its USB interfaces in the simulated device tree.
class AtModem
{
public:
    enum class SimState
    {
        Ready,
        PinRequired,
        PukRequired,
        Absent,
        Busy,
        Blocked
    };
    enum class ErrorKind
    {
        Plain,
        Cme,
        Cms
    };
    enum class Placement
    {
        // Sent as the command reached the modem: ahead of its echo.
        BeforeEcho,
        Before,
        Inside,
        After
    };
    // What follows a PDU sent after the +CMGS prompt: the reference and OK, a +CMS ERROR, or the
    // reference and OK held back until ReleaseLateReplies (a result after the sender gave up).
    enum class SubmitOutcome
    {
        Accept,
        CmsError,
        Late
    };

    struct TranscriptEntry
    {
        enum class Kind
        {
            Command,
            Pdu,
            Data
        };
        Kind kind;
        std::string text;
    };

    struct StoredSms
    {
        int index;
        int status; // 0 received unread, 1 received read, 2 stored unsent, 3 stored sent
        std::string pdu;
    };

    struct UssdReply
    {
        int status = 0; // the <m> of +CUSD
        std::string text;
        int dataCodingScheme = 15; // below 0: the reply carries none
    };

    explicit AtModem(Profile profile);
    ~AtModem();
    AtModem(const AtModem&) = delete;
    AtModem& operator=(const AtModem&) = delete;

    bool Start(std::string* error = nullptr);
    void Stop();
    bool IsRunning() const;
    // Each USB interface with a port has its own pty, as on a real modem: the AT (application)
    // port and the data (modem) port. A dial is answered on the port it came from.
    std::string PortPath() const;
    std::string DataPortPath() const;
    const ProfileInfo& Info() const { return info_; }

    // Whether the modem adds itself to the simulated device tree while it runs; by default it does
    // when a run-time root is set.
    void SetRegistersDevices(bool registers);
    std::vector<std::string> DeviceFiles() const;

    // Scenario: "command -> reply" entries (see AtScenario.h); later entries replace earlier ones.
    bool LoadScenarioFile(const std::string& path, std::string* error = nullptr);
    bool LoadScenario(const std::string& text, std::string* error = nullptr);
    void SetReply(const std::string& command, const std::vector<std::string>& lines);

    // Knobs. A command pattern is a whole command, or a prefix followed by "*"; case is ignored.
    void SetEcho(bool on);
    void SetCommandError(const std::string& commandPattern, ErrorKind kind, int code = 0);
    void ClearCommandError(const std::string& commandPattern);
    void SetSilent(const std::string& commandPattern, bool silent);
    void SetAllSilent(bool silent);
    void SetSplitReplies(size_t chunkSize, int paceMs = 0); // 0 writes each reply at once
    // The reply to a matching command stops for pauseMs after its first `offset` bytes (the echo
    // not counted; from 1 on, SetReplyDelay holds its start), as a serial link or a modem that
    // writes one response in several transfers can; several pauses may be set, a held-back reply
    // keeps them, and a pause of 0 ms removes the one at that offset.
    void SetReplyPause(const std::string& commandPattern, size_t offset, int pauseMs);
    // The reply to a matching command comes this late; the modem serves nothing meanwhile.
    void SetReplyDelay(const std::string& commandPattern, int delayMs);
    // The reply to a matching command is held back until ReleaseLateReplies, as a modem that
    // answers after its client gave up waiting.
    void SetLateReply(const std::string& commandPattern, bool late);
    void ReleaseLateReplies();
    void InjectUnsolicited(const std::string& commandPattern, const std::string& line, Placement placement);
    void SendUnsolicited(const std::string& line);
    // Every unsolicited result the modem sends unasked (SendUnsolicited, +CDS, +CBM, +CMT, +CMTI)
    // stops for pauseMs after its first `offset` bytes, its leading line end counted; several
    // pauses may be set, and a pause of 0 ms removes the one at that offset. The writer waits out
    // the pause, and the modem answers no command meanwhile, as one that finishes its line first.
    void SetUnsolicitedPause(size_t offset, int pauseMs);
    void HangUp();
    // "+++" leaves data mode only with this much silence before and after it (0: at once).
    void SetEscapeGuardTime(int ms);

    // SIM
    void SetSimState(SimState state);
    SimState GetSimState() const;
    void SetPin(const std::string& pin, const std::string& puk);
    void SetPinEnabled(bool enabled);
    int PinTries() const;
    int PukTries() const;
    void SetPukTries(int tries);
    // Network lock: 1 locked (a code is wanted), 2 unlocked, 3 locked with no tries left. Huawei
    // shows it through ^CARDLOCK?, the other dialects through "+CPIN: PH-NET PIN" / "PH-NET PUK".
    void SetCardLock(int status, int tries);
    void SetCardLockCode(const std::string& code);
    int CardLockStatus() const;
    int CardLockTries() const;

    // Network
    void SetRegistration(int stat, const std::string& lac, const std::string& cell);
    void SetOperator(const std::string& numeric, const std::string& longName, const std::string& shortName);
    void SetSignal(int csqRssi);
    void SetTechnology(Technology technology);
    bool IsAutomaticSelection() const;

    // SMS store (PDU mode), numbered from the profile's first index unless set here
    void SetStoreCapacity(int total);
    void SetStoreFirstIndex(int first);
    int StoreSms(const std::string& pdu, int status); // index, or -1 when full
    // Stores unread and announces +CMTI; after AT+CNMI=<mode>,2 routes it to the client as +CMT
    // with its PDU on the next line instead, storing nothing (TS 27.005 3.4.1). After AT+CSMS=1
    // nothing more is routed until the last routed message or report is acknowledged with
    // AT+CNMA (TS 27.005 3.4.4). The index, 0 when routed, or -1 when the store is full.
    int DeliverSms(const std::string& pdu);
    void SendStatusReport(const std::string& pdu);    // +CDS with the PDU on the next line
    void SendCellBroadcast(const std::string& pdu);   // +CBM with the PDU on the next line
    std::vector<StoredSms> StoredMessages() const;
    std::vector<std::string> SentPdus() const;
    void SetNextMessageReference(int reference);
    // A modem that gives no prompt at all is SetSilent("AT+CMGS=*").
    void SetSubmitOutcome(SubmitOutcome outcome, int cmsCode = 0);

    // USSD: the reply to a request, as the request arrives in the command; its text goes out as it
    // stands, quotes and line breaks included, as a modem answering in text writes it.
    void SetUssdReply(const std::string& request, const UssdReply& reply);
    bool IsUssdSessionOpen() const;

    // Data call
    bool IsDataCallUp() const;
    std::string Apn() const;

    // Transcript of what the modem received, in order.
    std::vector<TranscriptEntry> Transcript() const;
    std::vector<std::string> Commands() const;
    bool WaitForCommand(const std::string& commandPattern, int timeoutMs) const;
    bool WaitForTranscript(
        const std::function<bool(const std::vector<TranscriptEntry>&)>& condition, int timeoutMs) const;

private:
    struct Reply
    {
        enum class Final
        {
            Ok,
            Error,
            Cme,
            Cms,
            Prompt,
            Connect,
            NoCarrier,
            None
        };
        Reply() = default;
        Reply(std::vector<std::string> informationLines)
            : lines(std::move(informationLines))
        {
        }
        std::vector<std::string> lines; // information lines before the final result
        bool separateLines = false;     // scenario text: every line framed on its own
        Final final = Final::Ok;
        int code = 0;
        std::vector<std::string> after; // unsolicited lines that follow the final result
    };

    struct Knob
    {
        enum class Type
        {
            Error,
            Silent,
            Unsolicited,
            Delay,
            Late,
            Pause
        };
        Type type;
        std::string pattern;
        ErrorKind kind;
        int code; // the error code, or the milliseconds of a delay or pause
        std::string line;
        Placement placement;
        size_t offset = 0; // where a pause falls in the reply
    };
    // Milliseconds of silence after so many bytes of a reply, by offset.
    using Pauses = std::map<size_t, int>;

    // How replies are framed (V.250 6.2.6 V, 6.2.5 Q, 6.2.1 S3, 6.2.2 S4): the modem thread
    // changes it, and a reply takes the framing of the moment it was made.
    struct Framing
    {
        bool verbose = true;
        bool quiet = false;
        char s3 = '\r';
        char s4 = '\n';
        char s5 = '\b';
    };

    enum class InputMode
    {
        Command,
        Pdu,
        Data
    };
    struct PortEnd
    {
        int master = -1;
        int slave = -1;
        std::string path;
        std::string inputLine;
        InputMode mode = InputMode::Command;
        std::string dataEscape;
        std::chrono::steady_clock::time_point lastData{};
        std::chrono::steady_clock::time_point escapeAt{};
    };
    static const int AtPort = 0;
    static const int DataPort = 1;

    bool OpenPty(PortEnd& port, std::string* error);
    void Run();
    void OnBytes(int port, const char* data, size_t size);
    void CheckEscape(int port);
    void OnCommandLine(const std::string& line);
    void OnPduInput(const std::string& pdu);
    Reply Dispatch(const std::string& command);
    std::optional<Reply> SimCommand(const std::string& command);
    std::optional<Reply> NetworkCommand(const std::string& command);
    std::optional<Reply> SmsCommand(const std::string& command);
    std::optional<Reply> UssdCommand(const std::string& command);
    std::optional<Reply> DataCommand(const std::string& command);
    std::optional<Reply> DialectCommand(const std::string& command);
    Reply AcceptSubmittedPdu(const std::string& pdu);
    // Whether a message or report routed to the client waits for the acknowledgement of the one
    // before it; it is then kept to go out after that (under mutex_).
    bool HoldRoutedLocked(const std::string& text);
    Reply SimError(bool messageService) const;
    Reply UnlockNetwork(const std::string& code);
    Reply CmeError(int code) const;
    void WriteRaw(const std::string& bytes) { WriteRawTo(AtPort, bytes); }
    // An unsolicited result on the AT port, with the pauses set for those.
    void WriteUnsolicited(const std::string& bytes);
    void WriteRawTo(int port, const std::string& bytes, const Pauses& pauses = {});
    Pauses PausesFor(const std::string& command) const; // under mutex_
    // Waits, or returns early when the modem stops.
    void Sleep(int ms) const;
    std::optional<Reply> BasicCommand(const std::string& command);
    std::optional<Reply> DeleteSms(const std::string& arguments);
    std::string FinalText(const Reply& reply, const Framing& framing) const;
    std::string RenderReply(const Reply& reply, const std::vector<std::pair<Placement, std::string>>& unsolicited,
        const Framing& framing) const;
    void RegisterDevices();
    void UnregisterDevices();
    // The Net interface of the dialects whose data goes over a network adapter, in the simulated
    // adapter table: down without a data call, up with an address once the call is up.
    void WriteAdapterTable(bool up);
    void SendRegistrationReports();
    void AddTranscript(TranscriptEntry::Kind kind, const std::string& text);
    // One member read or written under the lock: the accessors the tests use.
    template <typename T> T ReadLocked(const T& member) const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return member;
    }
    template <typename T, typename V> void WriteLocked(T& member, const V& value)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        member = value;
    }

    ProfileInfo info_;
    mutable std::mutex mutex_; // guards everything below but the file descriptors
    mutable std::condition_variable transcriptChanged_;
    std::mutex writeMutex_;

    PortEnd ports_[2];
    int current_ = AtPort;  // the port whose command is being served (modem thread)
    int dataPort_ = AtPort; // the port that holds the data call
    int stopPipe_[2] = {-1, -1};
    std::thread thread_;
    bool registerDevices_ = false;
    std::vector<std::string> deviceFiles_;
    bool adapterListed_ = false; // this modem's adapter is in the simulated adapter table
    std::string adapterName_;
    bool adapterUp_ = false;

    // line discipline of the modem side
    int escapeGuardMs_ = 0;

    // knobs
    bool echo_ = true;
    Framing framing_;
    bool allSilent_ = false;
    size_t splitChunk_ = 0;
    int splitPaceMs_ = 0;
    struct LateReply
    {
        int port;
        std::string bytes;
        Pauses pauses;
    };
    std::vector<LateReply> lateReplies_;
    Pauses unsolicitedPauses_;
    bool textMode_ = false;
    std::vector<Knob> knobs_;
    std::vector<std::pair<std::string, std::vector<std::string>>> scenario_;

    // modem state
    int cmee_ = 0;
    SimState sim_ = SimState::Ready;
    std::string pin_ = "1234";
    std::string puk_ = "12345678";
    int pinTries_ = 3;
    int pukTries_ = 10;
    bool pinEnabled_ = true;
    int cardLockStatus_ = 2;
    int cardLockTries_ = 10;
    std::string cardLockCode_ = "12345678";
    int cregMode_ = 0;
    int cgregMode_ = 0;
    int regStat_ = 1;
    std::string lac_ = "1A2B";
    std::string cell_ = "00C0FFE";
    std::string operatorNumeric_ = "25099";
    std::string operatorLong_ = "Lunetra";
    std::string operatorShort_ = "LNT";
    int copsFormat_ = 0;
    bool automaticSelection_ = true;
    int csq_ = 20;
    Technology technology_;
    std::string preference_;
    int storeTotal_ = 20;
    int storeFirst_ = 0;
    std::vector<StoredSms> store_;
    std::vector<std::string> sentPdus_;
    int pendingSubmitLength_ = 0;
    int nextReference_ = 1;
    SubmitOutcome submitOutcome_ = SubmitOutcome::Accept;
    int submitErrorCode_ = 0;
    int cnmiMt_ = 1;
    int cnmiDs_ = 1;
    int messageService_ = 0; // +CSMS
    bool ackPending_ = false; // a routed message or report that +CNMA has not acknowledged yet
    std::vector<std::string> heldRouted_; // routed after the next +CNMA, in order
    std::map<std::string, UssdReply> ussdReplies_;
    bool ussdOpen_ = false;
    bool dataCall_ = false;
    bool rmnetUp_ = false;
    std::string apn_;
    std::vector<TranscriptEntry> transcript_;
};

} // namespace AtModemSimulator
