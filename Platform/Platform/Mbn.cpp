/*
 * Simulates a modem stack in memory behind reference-counted interfaces. CreateInstance makes a
 * manager, from which callers reach objects that hold just a modem id and look its state up in one
 * shared Stack under its lock. Requests answer at once with a number, while their effects and
 * events run in order on the stack's event thread, which calls the advised sinks without the lock.
 * When the root decides the back end, modem files feed the state, at first use and then from that
 * thread. With the machine chosen, CreateInstance answers that no class is registered.
 */
#include "Platform/Mbn.h"

#include "Platform/Paths.h"

#include <QDir>
#include <QFile>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace Platform {
namespace Mbn {

// CreateInstance compares class ids with these as text, case included, so callers have to pass
// this very spelling.
const char* const InterfaceManagerClass = "{BDFEE05B-4418-11DD-90ED-001C257CCFF1}";
const char* const ConnectionManagerClass = "{BDFEE05C-4418-11DD-90ED-001C257CCFF1}";
const char* const ConnectionProfileManagerClass = "{BDFEE05A-4418-11DD-90ED-001C257CCFF1}";

namespace {

// ByRoot is decided anew at each question, by whether the modem folder exists; the other two
// values fix the answer.
enum class BackEnd
{
    ByRoot,
    Simulated,
    Machine
};
std::atomic<BackEnd> backEnd{BackEnd::ByRoot};
std::atomic<int> liveObjects{0};

// The simulated stack's state and its event thread.
struct Stack
{
    // Guards the stack's state and is not recursive: code that holds it must not call Failure,
    // Queue or Deliver, which take it themselves.
    std::mutex lock;
    QList<Simulated::InterfaceState> interfaces;
    std::map<QString, Result> failures;
    std::map<QString, QString> profiles;
    // Cookie and sink by event kind. Each entry owns one reference, given back by Unadvise or
    // Reset.
    std::map<Kind, std::vector<std::pair<quint32, Unknown*>>> sinks;
    quint32 nextRequest = 1;
    quint32 nextCookie = 1;
    bool loadedFromRoot = false;

    // Signals new work, the stop and the end of a piece of work; the event thread and WaitIdle
    // both wait on it.
    std::condition_variable changed;
    std::deque<std::function<void()>> queue;
    bool busy = false;
    bool stopping = false;
    std::thread thread;

    // Work still queued is run before the join returns, as Run leaves only when the queue is
    // empty.
    ~Stack()
    {
        {
            std::lock_guard<std::mutex> guard(lock);
            stopping = true;
        }
        changed.notify_all();
        if (thread.joinable())
            thread.join();
    }

    Result Failure(const QString& name)
    {
        std::lock_guard<std::mutex> guard(lock);
        const auto it = failures.find(name);
        return it == failures.end() ? Ok : it->second;
    }

    // Under the lock.
    Simulated::InterfaceState* Find(const QString& id)
    {
        // The pointer leads into the list, so it holds only until the lock is let go or the list
        // changes.
        for (Simulated::InterfaceState& state : interfaces)
            if (state.id.compare(id, Qt::CaseInsensitive) == 0)
                return &state;
        return nullptr;
    }

    // Starts the event thread with the first piece of work. Must be called without the lock.
    void Queue(std::function<void()> work)
    {
        {
            std::lock_guard<std::mutex> guard(lock);
            queue.push_back(std::move(work));
            if (!thread.joinable())
                thread = std::thread([this] { Run(); });
        }
        changed.notify_all();
    }

    void Run()
    {
        std::unique_lock<std::mutex> guard(lock);
        for (;;) {
            // A stack simulated by the root follows its modem files.
            if (!changed.wait_for(guard, std::chrono::seconds(1), [this] { return stopping || !queue.empty(); })) {
                if (backEnd.load() == BackEnd::ByRoot) {
                    // Reload locks the stack and queues events itself, so the lock has to be open
                    // here. This point is reached after a second without work, so steady traffic
                    // puts the reload off.
                    guard.unlock();
                    Simulated::Reload();
                    guard.lock();
                }
                continue;
            }
            // The wait ended with no work, so stopping must be set.
            if (queue.empty())
                return;
            std::function<void()> work = std::move(queue.front());
            queue.pop_front();
            // Set before the lock opens, because the queue can be empty while this work still
            // runs; WaitIdle looks at both.
            busy = true;
            guard.unlock();
            work();
            guard.lock();
            busy = false;
            changed.notify_all();
        }
    }

    // Calls every sink advised for the kind now; each is held while it is called, so an unadvise
    // meanwhile cannot free it under the call.
    template <typename T> void Deliver(Kind kind, const std::function<void(T*)>& call)
    {
        // The list is copied so that sinks run without the lock and can advise, unadvise or read
        // state from within the call. A sink unadvised after the copy still gets this event.
        std::vector<Unknown*> targets;
        {
            std::lock_guard<std::mutex> guard(lock);
            for (const auto& entry : sinks[kind]) {
                entry.second->AddRef();
                targets.push_back(entry.second);
            }
        }
        for (Unknown* target : targets) {
            // The list keeps Unknown pointers, so what a sink's QueryInterface gave for the event
            // kind has to be the Unknown part of a T for this cast to hold.
            call(static_cast<T*>(target));
            target->Release();
        }
    }
};

Stack& stack()
{
    static Stack s;
    return s;
}

// Keeps its own reference count and adds to the count of living objects. It deletes itself at 0,
// so it must be made with new and left alone after the last Release.
template <typename Base> class Object : public Base
{
public:
    Object() { ++liveObjects; }
    ~Object() override { --liveObjects; }
    quint32 AddRef() override { return ++references_; }
    quint32 Release() override
    {
        // The result of the decrement is kept, because by the next line another thread may have
        // changed the count or deleted the object.
        const quint32 left = --references_;
        if (left == 0)
            delete this;
        return left;
    }

protected:
    // Answers for the kinds this object is; other kinds are asked of Extra.
    Result Answer(Kind kind, void** object, std::initializer_list<Kind> own)
    {
        if (!object)
            return InvalidPointer;
        for (Kind k : own) {
            if (k == kind) {
                // The caller gets a reference of its own. What it receives is the Unknown part, so
                // it has to cast back by way of Unknown.
                AddRef();
                *object = static_cast<Unknown*>(this);
                return Ok;
            }
        }
        *object = nullptr;
        return NoInterface;
    }

private:
    // Created with the reference of whoever asked for it.
    std::atomic<quint32> references_{1};
};

// Objects about one modem find its state by id at each call; a modem that is gone answers Fail.
template <typename Base> class ModemObject : public Object<Base>
{
public:
    explicit ModemObject(const QString& id)
        : id_(id)
    {
    }

protected:
    // Common path of the modem calls: a scripted failure comes first, then a missing modem, and
    // only then does read run. It runs under the lock, so it must not call anything that locks the
    // stack. After a failure it has not run, so the getters built on it leave their out values
    // alone.
    template <typename F> Result Read(const char* call, F read)
    {
        const Result failure = stack().Failure(QString::fromLatin1(call));
        if (failure != Ok)
            return failure;
        std::lock_guard<std::mutex> guard(stack().lock);
        Simulated::InterfaceState* state = stack().Find(id_);
        if (!state)
            return Fail;
        read(*state);
        return Ok;
    }

    QString id_;
};

class RadioObject : public ModemObject<Radio>
{
public:
    using ModemObject::ModemObject;
    Result QueryInterface(Kind kind, void** object) override
    {
        return Answer(kind, object, {Kind::Unknown, Kind::Radio});
    }
    Result GetHardwareRadioState(quint32* state) override
    {
        return Read("GetHardwareRadioState", [&](Simulated::InterfaceState& s) { *state = s.hardwareRadio; });
    }
    Result GetSoftwareRadioState(quint32* state) override
    {
        return Read("GetSoftwareRadioState", [&](Simulated::InterfaceState& s) { *state = s.softwareRadio; });
    }
    Result SetSoftwareRadioState(quint32 state, quint32* requestId) override;
};

class SignalObject : public ModemObject<Signal>
{
public:
    using ModemObject::ModemObject;
    Result QueryInterface(Kind kind, void** object) override
    {
        return Answer(kind, object, {Kind::Unknown, Kind::Signal});
    }
    Result GetSignalStrength(quint32* strength) override
    {
        return Read("GetSignalStrength", [&](Simulated::InterfaceState& s) { *strength = s.signalStrength; });
    }
};

class RegistrationObject : public ModemObject<Registration>
{
public:
    using ModemObject::ModemObject;
    Result QueryInterface(Kind kind, void** object) override
    {
        return Answer(kind, object, {Kind::Unknown, Kind::Registration});
    }
    Result GetRegisterState(quint32* state) override
    {
        return Read("GetRegisterState", [&](Simulated::InterfaceState& s) { *state = s.registerState; });
    }
    Result GetProviderId(QString* id) override
    {
        return Read("GetProviderId", [&](Simulated::InterfaceState& s) { *id = s.providerId; });
    }
    Result GetProviderName(QString* name) override
    {
        return Read("GetProviderName", [&](Simulated::InterfaceState& s) { *name = s.providerName; });
    }
    Result GetCurrentDataClass(quint32* dataClass) override
    {
        return Read("GetCurrentDataClass", [&](Simulated::InterfaceState& s) { *dataClass = s.currentDataClass; });
    }
    Result GetAvailableDataClasses(quint32* dataClasses) override
    {
        return Read(
            "GetAvailableDataClasses", [&](Simulated::InterfaceState& s) { *dataClasses = s.availableDataClasses; });
    }
};

// Changes the modem on the event thread, then tells the sinks.
void ChangeLater(const QString& id, std::function<void(Simulated::InterfaceState&)> change, std::function<void()> then)
{
    // The change runs under the lock, the follow-up without it so that it may call sinks. If the
    // modem has gone meanwhile, the change is skipped but the follow-up still runs.
    stack().Queue([id, change, then] {
        {
            std::lock_guard<std::mutex> guard(stack().lock);
            if (Simulated::InterfaceState* state = stack().Find(id))
                change(*state);
        }
        then();
    });
}

class ConnectionObject : public ModemObject<Connection>
{
public:
    using ModemObject::ModemObject;
    Result QueryInterface(Kind kind, void** object) override
    {
        return Answer(kind, object, {Kind::Unknown, Kind::Connection});
    }
    Result Connect(quint32 mode, const QString& profile, quint32* requestId) override;
    Result Disconnect(quint32* requestId) override;
    Result GetConnectionState(quint32* activationState, QString* profileName) override
    {
        // The profile name comes back empty whatever the state; a test reads the profile used
        // through LastProfile.
        return Read("GetConnectionState", [&](Simulated::InterfaceState& s) {
            *activationState = s.activation;
            *profileName = QString();
        });
    }
};

class InterfaceObject : public ModemObject<Interface>
{
public:
    using ModemObject::ModemObject;
    Result QueryInterface(Kind kind, void** object) override
    {
        // Radio, signal and registration are separate objects, made anew for each query and born
        // with the caller's reference. A scripted QueryInterface failure hides just these three:
        // they fall through to Answer and get NoInterface, while Unknown and Interface still
        // succeed.
        if (object && stack().Failure(QStringLiteral("QueryInterface")) == Ok) {
            Unknown* part = nullptr;
            if (kind == Kind::Radio)
                part = new RadioObject(id_);
            else if (kind == Kind::Signal)
                part = new SignalObject(id_);
            else if (kind == Kind::Registration)
                part = new RegistrationObject(id_);
            if (part) {
                *object = part;
                return Ok;
            }
        }
        return Answer(kind, object, {Kind::Unknown, Kind::Interface});
    }
    Result GetInterfaceId(QString* id) override
    {
        return Read("GetInterfaceId", [&](Simulated::InterfaceState& s) { *id = s.id; });
    }
    Result GetInterfaceCapability(InterfaceCapability* capability) override
    {
        return Read("GetInterfaceCapability", [&](Simulated::InterfaceState& s) { *capability = s.capability; });
    }
    Result GetSubscriberInformation(SubscriberInformation* information) override
    {
        return Read("GetSubscriberInformation", [&](Simulated::InterfaceState& s) { *information = s.subscriber; });
    }
    Result GetReadyState(quint32* state) override
    {
        return Read("GetReadyState", [&](Simulated::InterfaceState& s) { *state = s.readyState; });
    }
    Result GetConnection(Connection** connection) override
    {
        // The empty reader turns Read into a check for a scripted failure and for the modem's
        // presence; the request calls below use it the same way.
        const Result result = Read("GetConnection", [](Simulated::InterfaceState&) {});
        *connection = result == Ok ? new ConnectionObject(id_) : nullptr;
        return result;
    }
    Result ScanNetwork(quint32* requestId) override;
};

// One counter serves all kinds of request, so a scan given 1 may be followed by a connect given 2.
quint32 NextRequest()
{
    std::lock_guard<std::mutex> guard(stack().lock);
    return stack().nextRequest++;
}

// Makes one object about the modem, shows it to every sink of the kind and drops its own
// reference. A sink that keeps the object past the call must add a reference.
template <typename T, typename O> void DeliverAbout(Kind kind, const QString& id, std::function<void(T*, O*)> call)
{
    O* object = new O(id);
    stack().Deliver<T>(kind, [&](T* sink) { call(sink, object); });
    object->Release();
}

// Checks now and acts later. The request number is stored before the work is queued, so the
// caller's variable is filled before the completion can be raised. Turning the radio off also ends
// the connection in the same step.
Result RadioObject::SetSoftwareRadioState(quint32 state, quint32* requestId)
{
    const Result result = Read("SetSoftwareRadioState", [](Simulated::InterfaceState&) {});
    if (result != Ok)
        return result;
    *requestId = NextRequest();
    const quint32 request = *requestId;
    // The work may run after this object is gone, so it takes copies and no pointer to the object.
    const QString id = id_;
    ChangeLater(
        id,
        [state](Simulated::InterfaceState& s) {
            s.softwareRadio = state;
            if (state == RadioOff)
                s.activation = ActivationDeactivated;
        },
        [id, request] {
            DeliverAbout<RadioEvents, RadioObject>(
                Kind::RadioEvents, id, [request](RadioEvents* sink, RadioObject* radio) {
                    sink->OnSetSoftwareRadioStateComplete(radio, request, Ok);
                    sink->OnRadioStateChange(radio);
                });
        });
    return Ok;
}

// Queues two steps, so that sinks see the modem activating before they learn the outcome. The
// event thread runs them in order: the sinks of the first step have returned before the second
// changes the state.
Result ConnectionObject::Connect(quint32 mode, const QString& profile, quint32* requestId)
{
    Result result = Read("Connect", [](Simulated::InterfaceState&) {});
    if (result == Ok && mode != ConnectionModeTemporaryProfile)
        result = Fail;
    if (result != Ok)
        return result;
    {
        std::lock_guard<std::mutex> guard(stack().lock);
        // Recorded before anything is queued, so LastProfile has it as soon as Connect returns.
        stack().profiles[id_.toLower()] = profile;
    }
    *requestId = NextRequest();
    const quint32 request = *requestId;
    const QString id = id_;
    auto stateChange = [id] {
        DeliverAbout<ConnectionEvents, ConnectionObject>(Kind::ConnectionEvents, id,
            [](ConnectionEvents* sink, ConnectionObject* c) { sink->OnConnectStateChange(c); });
    };
    ChangeLater(
        id, [](Simulated::InterfaceState& s) { s.activation = ActivationActivating; }, stateChange);
    // Carries the outcome from the state change to the event: the two functions are copied into
    // the queue separately, so they share it by pointer. With connectOutcome at
    // ActivationDeactivated, the modem ends in that state and sinks get Fail.
    auto outcome = std::make_shared<quint32>(ActivationActivated);
    ChangeLater(
        id,
        [outcome](Simulated::InterfaceState& s) {
            *outcome = s.connectOutcome;
            s.activation = s.connectOutcome;
        },
        [id, request, outcome, stateChange] {
            DeliverAbout<ConnectionEvents, ConnectionObject>(
                Kind::ConnectionEvents, id, [&](ConnectionEvents* sink, ConnectionObject* c) {
                    sink->OnConnectComplete(c, request, *outcome == ActivationActivated ? Ok : Fail);
                });
            stateChange();
        });
    return Ok;
}

Result ConnectionObject::Disconnect(quint32* requestId)
{
    const Result result = Read("Disconnect", [](Simulated::InterfaceState&) {});
    if (result != Ok)
        return result;
    *requestId = NextRequest();
    const quint32 request = *requestId;
    const QString id = id_;
    ChangeLater(
        id, [](Simulated::InterfaceState& s) { s.activation = ActivationDeactivated; },
        [id, request] {
            DeliverAbout<ConnectionEvents, ConnectionObject>(
                Kind::ConnectionEvents, id, [request](ConnectionEvents* sink, ConnectionObject* c) {
                    sink->OnDisconnectComplete(c, request, Ok);
                    sink->OnConnectStateChange(c);
                });
        });
    return Ok;
}

Result InterfaceObject::ScanNetwork(quint32* requestId)
{
    const Result result = Read("ScanNetwork", [](Simulated::InterfaceState&) {});
    if (result != Ok)
        return result;
    *requestId = NextRequest();
    const quint32 request = *requestId;
    const QString id = id_;
    // A scan changes no state, so it needs only the event and goes to the queue without
    // ChangeLater.
    stack().Queue([id, request] {
        DeliverAbout<InterfaceEvents, InterfaceObject>(Kind::InterfaceEvents, id,
            [request](InterfaceEvents* sink, InterfaceObject* i) { sink->OnScanNetworkComplete(i, request, Ok); });
    });
    return Ok;
}

// A point keeps no list of its own, as sinks live in the shared stack by kind. Another point of
// the same kind can therefore unadvise a cookie, and releasing a point ends no subscription.
class PointObject : public Object<ConnectionPoint>
{
public:
    explicit PointObject(Kind events)
        : events_(events)
    {
    }
    Result QueryInterface(Kind kind, void** object) override
    {
        return Answer(kind, object, {Kind::Unknown, Kind::ConnectionPoint});
    }
    Result Advise(Unknown* sink, quint32* cookie) override
    {
        if (!sink || !cookie)
            return InvalidPointer;
        const Result failure = stack().Failure(QStringLiteral("Advise"));
        if (failure != Ok)
            return failure;
        void* typed = nullptr;
        // The reference gained here becomes the one the list owns. The sink is asked before
        // locking because its code may call into the stack.
        if (!Succeeded(sink->QueryInterface(events_, &typed)) || !typed)
            return NoInterface;
        std::lock_guard<std::mutex> guard(stack().lock);
        *cookie = stack().nextCookie++;
        stack().sinks[events_].emplace_back(*cookie, static_cast<Unknown*>(typed));
        return Ok;
    }
    Result Unadvise(quint32 cookie) override
    {
        Unknown* sink = nullptr;
        {
            std::lock_guard<std::mutex> guard(stack().lock);
            auto& list = stack().sinks[events_];
            for (auto it = list.begin(); it != list.end(); ++it) {
                if (it->first == cookie) {
                    sink = it->second;
                    list.erase(it);
                    break;
                }
            }
        }
        if (!sink)
            return NoConnection;
        // Done outside the lock: this may be the last reference, and the sink's destructor may
        // call into the stack. A cookie that is unknown for this kind, or used twice, has already
        // ended in NoConnection.
        sink->Release();
        return Ok;
    }

private:
    Kind events_;
};

class ContainerObject : public Object<ConnectionPointContainer>
{
public:
    explicit ContainerObject(std::vector<Kind> events)
        : events_(events)
    {
    }
    Result QueryInterface(Kind kind, void** object) override
    {
        return Answer(kind, object, {Kind::Unknown, Kind::ConnectionPointContainer});
    }
    Result FindConnectionPoint(Kind events, ConnectionPoint** point) override
    {
        if (!point)
            return InvalidPointer;
        *point = nullptr;
        const Result failure = stack().Failure(QStringLiteral("FindConnectionPoint"));
        if (failure != Ok)
            return failure;
        for (Kind k : events_) {
            if (k == events) {
                *point = new PointObject(events);
                return Ok;
            }
        }
        return NoConnection;
    }

private:
    std::vector<Kind> events_;
};

// A manager that offers the connection points of its events.
template <typename Base> class ManagerObject : public Object<Base>
{
public:
    ManagerObject(Kind self, std::vector<Kind> events)
        : self_(self)
        , events_(events)
    {
    }
    Result QueryInterface(Kind kind, void** object) override
    {
        // The container is an object of its own with a copy of the kinds, so it works on after its
        // manager is released. A manager without events, such as the profile manager, answers
        // NoInterface instead.
        if (object && kind == Kind::ConnectionPointContainer && !events_.empty()) {
            *object = static_cast<Unknown*>(new ContainerObject(events_));
            return Ok;
        }
        return this->Answer(kind, object, {Kind::Unknown, self_});
    }

private:
    Kind self_;
    std::vector<Kind> events_;
};

class InterfaceManagerObject : public ManagerObject<InterfaceManager>
{
public:
    InterfaceManagerObject()
        : ManagerObject(
            Kind::InterfaceManager, {Kind::InterfaceManagerEvents, Kind::InterfaceEvents, Kind::RadioEvents})
    {
    }
    Result GetInterface(const QString& id, Interface** object) override
    {
        if (!object)
            return InvalidPointer;
        *object = nullptr;
        const Result failure = stack().Failure(QStringLiteral("GetInterface"));
        if (failure != Ok)
            return failure;
        std::lock_guard<std::mutex> guard(stack().lock);
        // Find ignores case, so the new object takes the id as stored and not as the caller
        // spelled it.
        const Simulated::InterfaceState* state = stack().Find(id);
        if (!state)
            return NotFound;
        *object = new InterfaceObject(state->id);
        return Ok;
    }
    Result GetInterfaces(QList<Interface*>* interfaces) override
    {
        if (!interfaces)
            return InvalidPointer;
        const Result failure = stack().Failure(QStringLiteral("GetInterfaces"));
        if (failure != Ok)
            return failure;
        std::lock_guard<std::mutex> guard(stack().lock);
        // Adds to whatever the list already holds. Each entry carries one reference, which the
        // caller must release.
        for (const Simulated::InterfaceState& state : stack().interfaces)
            interfaces->append(new InterfaceObject(state.id));
        return Ok;
    }
};

class ConnectionManagerObject : public ManagerObject<ConnectionManager>
{
public:
    ConnectionManagerObject()
        : ManagerObject(Kind::ConnectionManager, {Kind::ConnectionEvents})
    {
    }
};

class ProfileManagerObject : public ManagerObject<ConnectionProfileManager>
{
public:
    ProfileManagerObject()
        : ManagerObject(Kind::ConnectionProfileManager, {})
    {
    }
};

void RaiseAbout(const QString& id, std::function<void(InterfaceEvents*, InterfaceObject*)> call)
{
    stack().Queue([id, call] { DeliverAbout<InterfaceEvents, InterfaceObject>(Kind::InterfaceEvents, id, call); });
}

}

Result InitializeThread() { return stack().Failure(QStringLiteral("InitializeThread")); }

Result CreateInstance(const char* classId, Kind kind, void** object)
{
    if (!object)
        return InvalidPointer;
    *object = nullptr;
    if (!IsSimulated())
        return ClassNotRegistered;
    if (backEnd.load() == BackEnd::ByRoot) {
        bool first;
        {
            // Of several first callers just one finds the flag unset and loads the files. Reload
            // itself runs after the lock is released, because it takes the lock too.
            std::lock_guard<std::mutex> guard(stack().lock);
            first = !stack().loadedFromRoot;
            stack().loadedFromRoot = true;
        }
        if (first) {
            Simulated::Reload();
            // Starts the stack's thread, which follows the files from now on.
            stack().Queue([] {});
        }
    }
    const QString id = QString::fromLatin1(classId);
    Result failure = stack().Failure(QStringLiteral("CreateInstance"));
    // A failure can be scripted for all classes by the bare name, or for one by the name, a space
    // and the class id. The bare name is looked up first and wins.
    if (failure == Ok)
        failure = stack().Failure(QStringLiteral("CreateInstance ") + id);
    if (failure != Ok)
        return failure;
    Unknown* created = nullptr;
    if (id == QLatin1String(InterfaceManagerClass))
        created = new InterfaceManagerObject;
    else if (id == QLatin1String(ConnectionManagerClass))
        created = new ConnectionManagerObject;
    else if (id == QLatin1String(ConnectionProfileManagerClass))
        created = new ProfileManagerObject;
    if (!created)
        return ClassNotRegistered;
    // A new manager has 1 reference; handing itself out makes 2, and Release leaves the caller's
    // 1. If the kind is refused, Release brings it to 0 and the manager is deleted.
    const Result result = created->QueryInterface(kind, object);
    created->Release();
    return result;
}

void UseSimulated() { backEnd.store(BackEnd::Simulated); }
void UseMachine() { backEnd.store(BackEnd::Machine); }

bool IsSimulated()
{
    const BackEnd chosen = backEnd.load();
    if (chosen != BackEnd::ByRoot)
        return chosen == BackEnd::Simulated;
    return !Paths::Root().isEmpty() && QDir(Simulated::Folder()).exists();
}

void ResetBackEnd()
{
    // The state built under the chosen back end goes first, before the root decides again.
    Simulated::Reset();
    backEnd.store(BackEnd::ByRoot);
}

namespace Simulated {

QString Folder() { return Paths::DevicesDir() + QStringLiteral("/mbn"); }

namespace {

quint32 Number(const QString& text)
{
    bool ok = false;
    // 0x1F gives 31 and 12 gives 12; text that is no number, or one beyond 32 bits, gives 0. The
    // prefix is known in lower case only.
    const quint32 value = text.startsWith(QLatin1String("0x")) ? text.mid(2).toUInt(&ok, 16) : text.toUInt(&ok, 10);
    return ok ? value : 0;
}

bool ReadModem(const QString& path, InterfaceState* state)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (const QByteArray& raw : lines) {
        const QString line = QString::fromUtf8(raw).trimmed();
        const int equals = line.indexOf(QLatin1Char('='));
        // Lines without an equals sign or without a key are skipped. Just the first sign splits,
        // so model=A=B gives the value A=B.
        if (equals <= 0)
            continue;
        const QString key = line.left(equals).trimmed();
        const QString value = line.mid(equals + 1).trimmed();
        // These tables lead from a key to its field. Unknown keys change nothing, a missing key
        // leaves the field at its default, and the last of a repeated key wins.
        const std::map<QString, quint32*> numbers{{"ready", &state->readyState},
            {"hardwareRadio", &state->hardwareRadio}, {"softwareRadio", &state->softwareRadio},
            {"signal", &state->signalStrength}, {"register", &state->registerState},
            {"currentDataClass", &state->currentDataClass}, {"availableDataClasses", &state->availableDataClasses},
            {"activation", &state->activation}, {"connectOutcome", &state->connectOutcome},
            {"dataClass", &state->capability.dataClass}};
        const std::map<QString, QString*> texts{{"id", &state->id}, {"providerId", &state->providerId},
            {"providerName", &state->providerName}, {"deviceId", &state->capability.deviceId},
            {"manufacturer", &state->capability.manufacturer}, {"model", &state->capability.model},
            {"firmware", &state->capability.firmwareInfo}, {"customDataClass", &state->capability.customDataClass},
            {"subscriberId", &state->subscriber.subscriberId}, {"iccid", &state->subscriber.simIccId}};
        const auto number = numbers.find(key);
        if (number != numbers.end())
            *number->second = Number(value);
        const auto text = texts.find(key);
        if (text != texts.end())
            *text->second = value;
    }
    // The id is what all later look-ups go by, so a file without one is passed over.
    return !state->id.isEmpty();
}

// Decides whether a file counts as changed for Reload. Capability, subscriber and connectOutcome
// are left out, so a file that differs only in those is taken as unchanged.
bool Same(const InterfaceState& a, const InterfaceState& b)
{
    return a.readyState == b.readyState && a.hardwareRadio == b.hardwareRadio && a.softwareRadio == b.softwareRadio
        && a.signalStrength == b.signalStrength && a.registerState == b.registerState && a.providerId == b.providerId
        && a.providerName == b.providerName && a.currentDataClass == b.currentDataClass
        && a.availableDataClasses == b.availableDataClasses && a.activation == b.activation;
}

}

// Brings the stack in line with the modem files through the same functions a test would call, so
// differences also raise events. The files are read without the lock. When the folder is missing,
// nothing changes and the answer is false.
bool Reload()
{
    const QDir folder(Folder());
    if (!folder.exists())
        return false;
    QList<InterfaceState> found;
    for (const QString& name : folder.entryList({QStringLiteral("*.modem")}, QDir::Files, QDir::Name)) {
        InterfaceState state;
        if (ReadModem(folder.filePath(name), &state))
            found.append(state);
    }
    QList<InterfaceState> before;
    {
        std::lock_guard<std::mutex> guard(stack().lock);
        before = stack().interfaces;
    }
    // Walks a copy, as RemoveInterface locks the stack and edits the list. A modem without a file
    // is removed, even one that came through AddInterface.
    for (const InterfaceState& old : before) {
        bool kept = false;
        for (const InterfaceState& now : found)
            kept = kept || now.id.compare(old.id, Qt::CaseInsensitive) == 0;
        if (!kept)
            RemoveInterface(old.id);
    }
    for (const InterfaceState& now : found) {
        InterfaceState old;
        if (!Read(now.id, &old)) {
            AddInterface(now);
        } else if (!Same(old, now)) {
            // The file wins over the state the modem has now. The ready-state event is raised
            // whichever field differed.
            Update(now.id, [&now](InterfaceState& s) { s = now; });
            RaiseReadyStateChange(now.id);
        }
    }
    return true;
}

// A modem with the same id is replaced and otherwise a new one is appended; the arrival event is
// raised in both cases.
void AddInterface(const InterfaceState& state)
{
    {
        std::lock_guard<std::mutex> guard(stack().lock);
        if (InterfaceState* old = stack().Find(state.id))
            *old = state;
        else
            stack().interfaces.append(state);
    }
    const QString id = state.id;
    stack().Queue([id] {
        DeliverAbout<InterfaceManagerEvents, InterfaceObject>(Kind::InterfaceManagerEvents, id,
            [](InterfaceManagerEvents* sink, InterfaceObject* i) { sink->OnInterfaceArrival(i); });
    });
}

void RemoveInterface(const QString& id)
{
    {
        std::lock_guard<std::mutex> guard(stack().lock);
        // After a removal the next entry slides into the same index, so i steps back: removing
        // index 1 of 3 sets it to 0, and the loop goes on at 1.
        for (int i = 0; i < stack().interfaces.size(); ++i)
            if (stack().interfaces[i].id.compare(id, Qt::CaseInsensitive) == 0)
                stack().interfaces.removeAt(i--);
    }
    // Raised even when no modem matched. The state is already gone, so unless the modem is added
    // again, a sink that asks the object for it gets Fail.
    stack().Queue([id] {
        DeliverAbout<InterfaceManagerEvents, InterfaceObject>(Kind::InterfaceManagerEvents, id,
            [](InterfaceManagerEvents* sink, InterfaceObject* i) { sink->OnInterfaceRemoval(i); });
    });
}

// The change runs under the lock, so it must not call functions that lock the stack. No event is
// raised here; that is left to the Raise functions.
bool Update(const QString& id, const std::function<void(InterfaceState&)>& change)
{
    std::lock_guard<std::mutex> guard(stack().lock);
    InterfaceState* state = stack().Find(id);
    if (state)
        change(*state);
    return state != nullptr;
}

bool Read(const QString& id, InterfaceState* state)
{
    std::lock_guard<std::mutex> guard(stack().lock);
    const InterfaceState* found = stack().Find(id);
    if (found)
        *state = *found;
    return found != nullptr;
}

void RaiseReadyStateChange(const QString& id)
{
    RaiseAbout(id, [](InterfaceEvents* sink, InterfaceObject* i) { sink->OnReadyStateChange(i); });
}

void RaiseCapabilityAvailable(const QString& id)
{
    RaiseAbout(id, [](InterfaceEvents* sink, InterfaceObject* i) { sink->OnInterfaceCapabilityAvailable(i); });
}

void RaiseSubscriberInformationChange(const QString& id)
{
    RaiseAbout(id, [](InterfaceEvents* sink, InterfaceObject* i) { sink->OnSubscriberInformationChange(i); });
}

void RaiseRadioStateChange(const QString& id)
{
    stack().Queue([id] {
        DeliverAbout<RadioEvents, RadioObject>(
            Kind::RadioEvents, id, [](RadioEvents* sink, RadioObject* r) { sink->OnRadioStateChange(r); });
    });
}

void RaiseConnectStateChange(const QString& id)
{
    stack().Queue([id] {
        DeliverAbout<ConnectionEvents, ConnectionObject>(Kind::ConnectionEvents, id,
            [](ConnectionEvents* sink, ConnectionObject* c) { sink->OnConnectStateChange(c); });
    });
}

// The name is that of the call, such as GetInterface. The failure stays until Ok is set for the
// same name or the stack is reset.
void FailCall(const QString& name, Result result)
{
    std::lock_guard<std::mutex> guard(stack().lock);
    if (result == Ok)
        stack().failures.erase(name);
    else
        stack().failures[name] = result;
}

QString LastProfile(const QString& id)
{
    std::lock_guard<std::mutex> guard(stack().lock);
    // For a modem without a recorded profile, the subscript adds an empty entry and the answer is
    // an empty string.
    return stack().profiles[id.toLower()];
}

int AdvisedCount(Kind events)
{
    std::lock_guard<std::mutex> guard(stack().lock);
    return int(stack().sinks[events].size());
}

// Objects made just for the delivery of an event count too, so the figure settles only when the
// stack is idle.
int LiveObjects() { return liveObjects.load(); }

// False when the time runs out first. A call from inside a sink can only time out, because the
// work that is calling the sink keeps busy set.
bool WaitIdle(int timeoutMs)
{
    Stack& s = stack();
    std::unique_lock<std::mutex> guard(s.lock);
    return s.changed.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&s] { return s.queue.empty() && !s.busy; });
}

void Reset()
{
    // Gives queued events the chance to reach their sinks before these are dropped. The reset goes
    // on even when the wait times out.
    WaitIdle();
    std::vector<Unknown*> sinks;
    {
        // The cookie counter is not set back, so a cookie from before the reset does not match a
        // sink advised soon after it.
        std::lock_guard<std::mutex> guard(stack().lock);
        stack().interfaces.clear();
        stack().failures.clear();
        stack().profiles.clear();
        stack().loadedFromRoot = false;
        for (auto& entry : stack().sinks)
            for (auto& sink : entry.second)
                sinks.push_back(sink.second);
        stack().sinks.clear();
    }
    // Released only after the lock is open, as in Unadvise, since a sink may be destroyed here.
    for (Unknown* sink : sinks)
        sink->Release();
}

}

}
}
