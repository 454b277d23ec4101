/*
 * Runs the manager against a service end living in the same process, over a real pipe with a
 * random name. The manager connects, announces its version, and an action that uses context sends
 * a request; the test then answers in time, late, twice or not at all, and looks at the scripts
 * and the log. The service object is replaced on each new connection and is shared with the
 * listener's callback, so it is reached through Service() under a lock. Timeouts and reconnects
 * are driven by the simulated clock, while waits for the pipe use real time.
 */
#include "RepairToolFixture.h"

#include "Communication/PipeProtocol.h"
#include "Communication/RemoteInvoker.h"
#include "Support/TroubleshootAction.h"
#include "TroubleshooterApplication.h"

#include <QUuid>

#include <mutex>

#include <unistd.h>

using Tovik::Communication::PipeProtocol;
using Tovik::Communication::Protocol;
using Tovik::Communication::RemoteInvoker;
using Tovik::Communication::ServiceProxy;

namespace {

// The service's end of the troubleshooter pipe, recording the calls it gets and answering
// "ProcessContext" when a test says so.
class FakeService : public RemoteInvoker
{
public:
    explicit FakeService(const QSharedPointer<Protocol>& link)
    {
        // The link is started only once this object is attached, so a call that arrives at once
        // finds its receiver.
        SetProtocol(link);
        link->Start();
    }
    // Detaches while calls_ and mutex_ still exist; by the time the base destructor runs, they are
    // gone.
    ~FakeService() override { SetProtocol(QSharedPointer<Protocol>()); }

    void Answer(const QMap<QString, QString>& context, const QString& requestId)
    {
        InvokeAsync(QStringLiteral("ProcessContext"), context, requestId);
    }
    // Returns a copy made under the lock, so a test can poll the list while a call is being
    // recorded.
    QStringList Calls()
    {
        std::lock_guard<std::mutex> guard(mutex_);
        return calls_;
    }
    void Drop() { GetProtocol()->Disconnect(); }

protected:
    void InitCallbacks() override
    {
        // The names are what the other end calls by, so they must match its spelling exactly.
        RegisterCallback(QStringLiteral("InitializeConnection"), nullptr, &FakeService::InitializeConnection);
        RegisterCallback(QStringLiteral("RequestForContext"), nullptr, &FakeService::RequestForContext);
    }

private:
    void InitializeConnection(QString version, unsigned int, QString, bool)
    {
        // Calls are kept as plain text, "init " with the version or "request " with the id, so
        // tests can compare and search them as strings.
        Record(QStringLiteral("init ") + version);
    }
    void RequestForContext(QString requestId) { Record(QStringLiteral("request ") + requestId); }
    void Record(const QString& call)
    {
        std::lock_guard<std::mutex> guard(mutex_);
        calls_ << call;
    }

    std::mutex mutex_;
    QStringList calls_;
};

// Guards the pointer below, which the listener's callback sets and the tests read.
std::mutex serviceLock;
QSharedPointer<FakeService> service;

void Service_Connected(QSharedPointer<Protocol> protocol)
{
    std::lock_guard<std::mutex> guard(serviceLock);
    // A new connection replaces the service of the previous one. The old object lives on for as
    // long as a test holds its pointer.
    service.reset(new FakeService(protocol));
}

// Hands out a shared pointer, so the caller's object stays alive even if a reconnect replaces it
// meanwhile.
QSharedPointer<FakeService> Service()
{
    std::lock_guard<std::mutex> guard(serviceLock);
    return service;
}

class ServiceLinkTest : public RepairToolTest
{
protected:
    void SetUp() override
    {
        RepairToolTest::SetUp();
        // From here on, context timeouts and the connect interval pass only when a test advances
        // the clock.
        Platform::Clock::UseSimulated(1000);
        output_ = root_.File(QStringLiteral("out"));
        // The command writes to a temporary file and renames it, so once the output file exists it
        // is complete. arg() fills in each %1 and leaves printf's %s alone, as it replaces only
        // numbered places.
        WriteActions(QStringLiteral("[ctx]\ntype=cmd\nid=1\nname_en_US=Show address\nuse_context=1\n"
                                    "command=printf '%s' \"$CTX_IP_ADDRESS\" > '%1.tmp' && mv '%1.tmp' '%1'\n")
                         .arg(output_)
                         .toUtf8());
        MakeManager();
        // Twelve random hex digits keep test runs on one machine from meeting on the same pipe.
        pipe_ = QStringLiteral("RepairTool_") + QUuid::createUuid().toString(QUuid::Id128).left(12);
        PipeProtocol::StartListening(
            pipe_, Tovik::System::Delegate<void(QSharedPointer<Protocol>)>(&Service_Connected));
        ServiceProxy::SetPipeName(pipe_);
        // The listener is this very process, so its own user has to count as the service's user.
        ServiceProxy::SetServiceUserId(geteuid());
    }
    void TearDown() override
    {
        // The client's side goes first, then the listener, so that no new connection can set the
        // service again after it is cleared. The inner block gives the lock back before the base
        // class tears down the manager.
        ServiceProxy::Disconnect();
        PipeProtocol::StopListening(pipe_);
        {
            std::lock_guard<std::mutex> guard(serviceLock);
            service.reset();
        }
        RepairToolTest::TearDown();
    }

    void ConnectAndRequest()
    {
        manager_->ConnectToServiceTimerRoutine();
        // The service object appears when the pipe connects, a little before its first call
        // arrives, so both are waited for.
        ASSERT_TRUE(QTest::qWaitFor([] { return Service() && !Service()->Calls().isEmpty(); }, 20000))
            << Log().toStdString();
        EXPECT_EQ(Service()->Calls().first(),
            QStringLiteral("init ") + QLatin1String(Tovik::TroubleshooterApplication::BuildVersion));
        RunAction();
        // The action has use_context=1, so running it sends a request under its section name,
        // "ctx", before the command may start.
        ASSERT_TRUE(QTest::qWaitFor([] { return Service()->Calls().contains(QStringLiteral("request ctx")); }, 20000));
    }
    void RunAction()
    {
        const auto actions = manager_->GetActionList();
        // The actions file has one section, so first() below is that action and not a choice among
        // several.
        ASSERT_TRUE(actions && actions->size() == 1);
        actions->first()->Run();
    }
    static QMap<QString, QString> Context() { return {{QStringLiteral("CTX_IP_ADDRESS"), QStringLiteral("10.1.2.3")}}; }

    QString pipe_;
    QString output_;
};

TEST_F(ServiceLinkTest, AnswerInTimeRunsTheCommandOnce)
{
    ConnectAndRequest();
    EXPECT_TRUE(Scripts().isEmpty()) << "the command waits for the answer";
    Service()->Answer(Context(), QStringLiteral("ctx"));
    ASSERT_TRUE(WaitForFile(output_));
    EXPECT_EQ(ReadAll(output_), QByteArray("10.1.2.3"));

    // The first answer used up the request, so the same answer again matches nothing and the
    // script count stays at 1.
    Service()->Answer(Context(), QStringLiteral("ctx"));
    EXPECT_TRUE(WaitForLog(QStringLiteral("A context answer for 'ctx' that nobody asked for")));
    EXPECT_EQ(Scripts().size(), 1);
}

TEST_F(ServiceLinkTest, LateAndUnsolicitedAnswersRunNothing)
{
    manager_->ConnectToServiceTimerRoutine();
    ASSERT_TRUE(QTest::qWaitFor([] { return Service() && !Service()->Calls().isEmpty(); }, 20000));
    // No action has run yet, so there is no request this answer could belong to.
    Service()->Answer(Context(), QStringLiteral("ctx"));
    EXPECT_TRUE(WaitForLog(QStringLiteral("A context answer for 'ctx' that nobody asked for")));

    RunAction();
    ASSERT_TRUE(QTest::qWaitFor([] { return Service()->Calls().contains(QStringLiteral("request ctx")); }, 20000));
    // One millisecond past the limit is enough. The request is still known, which is why the log
    // speaks of a late answer and not of one nobody asked for.
    Platform::Clock::Advance(Tovik::Support::TroubleshootManager::ContextAnswerTimeoutMs + 1);
    Service()->Answer(Context(), QStringLiteral("ctx"));
    EXPECT_TRUE(WaitForLog(QStringLiteral("The context answer for 'ctx' came too late")));
    EXPECT_TRUE(Scripts().isEmpty());
}

TEST_F(ServiceLinkTest, BrokenLinkForgetsItsRequests)
{
    ConnectAndRequest();
    Service()->Drop();
    ASSERT_TRUE(WaitForLog(QStringLiteral("ServiceProxy: Disconnected from the service")));
    // The handler reaches the manager through the GUI thread's queue.
    ASSERT_TRUE(WaitForLog(QStringLiteral("Context requests of the lost link dropped")));
    // The link is gone, so the answer is handed to the manager directly. The request made before
    // the break must no longer count, although its id is the same.
    manager_->ProcessContext(Context(), QStringLiteral("ctx"));
    EXPECT_TRUE(Log().contains(QStringLiteral("A context answer for 'ctx' that nobody asked for")));
    EXPECT_TRUE(Scripts().isEmpty());
}

TEST_F(ServiceLinkTest, PipeNotServedByTheServiceIsDroppedAndTheActionRunsWithoutContext)
{
    // With any other user expected, this process's own pipe looks like a stranger's.
    ServiceProxy::SetServiceUserId(geteuid() + 1);
    manager_->ConnectToServiceTimerRoutine();
    EXPECT_TRUE(Log().contains(QStringLiteral("is not the service; dropped")));
    {
        // The proxy instance is shared between threads, so it is read only under SyncRoot.
        Tovik::System::Lock lock(ServiceProxy::SyncRoot);
        EXPECT_FALSE(ServiceProxy::GetInstance());
    }
    RunAction();
    ASSERT_TRUE(WaitForFile(output_));
    // The command ran without CTX_IP_ADDRESS, so printf wrote nothing: the file exists but is
    // empty.
    EXPECT_EQ(ReadAll(output_), QByteArray());
    // The listener may have noticed the short connection or not. Either is fine, as long as no
    // call came through it.
    EXPECT_TRUE(!Service() || Service()->Calls().isEmpty());
}


// The machine setting "ServiceUserId" names the user whose service the tool takes besides its own
// (scripts/run names its own user): that user's pipe is taken, and still no other one.
TEST_F(ServiceLinkTest, APipeOfTheUserTheMachineSettingNamesIsTaken)
{
    // Keeps the tool's own expected user from matching, so that only the machine setting can let
    // the pipe in. With user 1000, the proxy expects 1001 and the rows name 1000 and then 1002.
    ServiceProxy::SetServiceUserId(geteuid() + 1);
    const struct
    {
        const char* what;
        unsigned named;
        // Both rows share one log. The row that expects no "dropped" line therefore has to come
        // before the one that causes it.
        bool taken;
    } cases[] = {{"the pipe's own user", geteuid(), true}, {"another user", geteuid() + 2, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Tovik::System::Settings::SetGlobalDword(QStringLiteral("ServiceUserId"), c.named);
        manager_->ConnectToServiceTimerRoutine();
        {
            Tovik::System::Lock lock(ServiceProxy::SyncRoot);
            EXPECT_EQ(!ServiceProxy::GetInstance().isNull(), c.taken);
        }
        EXPECT_EQ(Log().contains(QStringLiteral("is not the service; dropped")), !c.taken);
        if (c.taken) {
            EXPECT_TRUE(QTest::qWaitFor([] { return Service() && !Service()->Calls().isEmpty(); }, 20000));
        }
        // Without this the next row would find the connection of this one.
        ServiceProxy::Disconnect();
    }
}

}

namespace {

// Counts only on the current connection, so after a reconnect the number is 1 again and not 2.
// Without a service it is 0.
int InitCalls()
{
    const QSharedPointer<FakeService> current = Service();
    return current ? current->Calls().count(
               QStringLiteral("init ") + QLatin1String(Tovik::TroubleshooterApplication::BuildVersion))
                   : 0;
}

TEST_F(ServiceLinkTest, TimerConnectsWhenTheServiceComesAndAgainAfterItGoes)
{
    // SetUp already listens, so the listener is stopped first to let the timer start with no
    // service to find.
    PipeProtocol::StopListening(pipe_);
    invoker_->StartTimer(manager_->GetTimerId(),
        Tovik::System::Delegate<void()>(
            manager_.get(), &Tovik::Support::TroubleshootManager::ConnectToServiceTimerRoutine),
        Tovik::Support::TroubleshootManager::ConnectIntervalMs, true);
    QCoreApplication::processEvents();
    EXPECT_FALSE(Log().contains(QStringLiteral("Connected to the service")));

    PipeProtocol::StartListening(pipe_, Tovik::System::Delegate<void(QSharedPointer<Protocol>)>(&Service_Connected));
    // Makes the timer due again, now that the pipe is there.
    Platform::Clock::Advance(Tovik::Support::TroubleshootManager::ConnectIntervalMs);
    ASSERT_TRUE(QTest::qWaitFor([] { return InitCalls() == 1; }, 20000));
    EXPECT_TRUE(WaitForLog(QStringLiteral("ServiceProxy: Connected to the service")));

    const QSharedPointer<FakeService> first = Service();
    first->Drop();
    ASSERT_TRUE(WaitForLog(QStringLiteral("Context requests of the lost link dropped")));
    Platform::Clock::Advance(Tovik::Support::TroubleshootManager::ConnectIntervalMs);
    // The count alone would not do, since the dropped connection also had one init call. Holding
    // first keeps the old object alive, so its address cannot be reused by the new one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Service() != first && InitCalls() == 1; }, 20000));
}

}
