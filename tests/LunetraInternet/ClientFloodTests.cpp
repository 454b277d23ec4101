#include "ClientProgram.h"
#include "RemoteCallFrames.h"

#include "InstanceChannel.h"
#include "ServiceProxy.h"
#include "VozidSettings.h"

#include "Communication/RemoteInvoker.h"
#include "Network/NetworkStatistics.h"

#include "Platform/Pipes.h"

#include <QFile>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

using Tovik::VozidSettings;

namespace {

// A service that answers every call of the client and, once told, floods it with reports.
class FloodingService
{
public:
    // Unless answering, the client's calls with result stay unanswered.
    explicit FloodingService(const QString& pipe, bool answering = true)
        : listener_(Platform::Pipes::Listen(pipe))
        , answering_(answering)
    {
    }
    ~FloodingService()
    {
        stopping_ = true;
        if (listener_)
            listener_->Stop();
        if (stream_)
            stream_->Shutdown();
        for (std::thread* thread : {&accepter_, &answerer_, &flooder_})
            if (thread->joinable())
                thread->join();
    }
    bool Listening() const { return listener_ != nullptr; }

    // Waits for the client's connection; false when none came within the wait.
    bool Accept(int waitMs)
    {
        std::promise<void> accepted;
        std::future<void> done = accepted.get_future();
        accepter_ = std::thread([this, &accepted] {
            stream_ = listener_->Accept();
            accepted.set_value();
        });
        if (done.wait_for(std::chrono::milliseconds(waitMs)) != std::future_status::ready)
            listener_->Stop();
        accepter_.join();
        if (!stream_)
            return false;
        answerer_ = std::thread([this] { Answer(); });
        return true;
    }
    // Sends the frames again and again until Stop; counts the frames written.
    // At most blocks times when given.
    void Flood(const QByteArray& frames, int framesPerBlock, long blocks = -1)
    {
        flooding_ = true;
        flooder_ = std::thread([this, frames, framesPerBlock, blocks] {
            for (long i = 0; (blocks < 0 || i < blocks) && !stopping_ && Write(frames); ++i)
                sent_ += framesPerBlock;
            flooding_ = false;
        });
    }
    // Waits for the flood's end: every block written, or the client gone.
    void WaitForFlood()
    {
        if (flooder_.joinable())
            flooder_.join();
    }
    void Stop()
    {
        stopping_ = true;
        if (flooder_.joinable())
            flooder_.join();
    }
    long Sent() const { return sent_; }
    // False once the client's end has gone.
    bool Flooding() const { return flooding_; }

private:
    // Every call with result gets its reply, so no call of the client's waits.
    void Answer()
    {
        RemoteCallHead call;
        while (ReadRemoteCall(*stream_, &call)) {
            if (call.kind != Tovik::Communication::REMOTE_CALL_KIND_Request || !answering_)
                continue;
            const QByteArray reply =
                RemoteCallFrame(Tovik::Communication::REMOTE_CALL_KIND_Response, call.id, call.name);
            if (!Write(reply))
                return;
        }
    }
    // Whole frames: the flood and the replies share the pipe.
    bool Write(const QByteArray& frames)
    {
        std::lock_guard<std::mutex> guard(writeLock_);
        return stream_->Write(frames.constData(), size_t(frames.size()));
    }

    std::unique_ptr<Platform::PipeListener> listener_;
    const bool answering_;
    std::unique_ptr<Platform::PipeStream> stream_;
    std::thread accepter_, answerer_, flooder_;
    std::mutex writeLock_;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> flooding_{false};
    std::atomic<long> sent_{0};
};

// Resident and peak resident memory of a process, in KiB.
qint64 MemoryKb(qint64 pid, const char* field)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field)) + 1).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

bool ResetPeak(qint64 pid)
{
    QFile clear(QStringLiteral("/proc/%1/clear_refs").arg(pid));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

// Stops one thread of a traced process (the main thread: the client's GUI) while the others run on,
// and lets it go again when it goes.
class ThreadStop
{
public:
    explicit ThreadStop(qint64 tid)
        : tid_(pid_t(tid))
    {
        int status = 0;
        seized_ = ::ptrace(PTRACE_SEIZE, tid_, nullptr, nullptr) == 0;
        refused_ = !seized_ && (errno == EPERM || errno == ENOSYS);
        stopped_ = seized_ && ::ptrace(PTRACE_INTERRUPT, tid_, nullptr, nullptr) == 0
            && ::waitpid(tid_, &status, __WALL) == tid_ && WIFSTOPPED(status);
    }
    ~ThreadStop()
    {
        if (seized_)
            ::ptrace(PTRACE_DETACH, tid_, nullptr, nullptr);
    }
    bool Stopped() const { return stopped_; }
    // The system lets no process trace another here.
    bool Refused() const { return refused_; }

private:
    pid_t tid_;
    bool seized_ = false;
    bool refused_ = false;
    bool stopped_ = false;
};

class ClientFloodTest : public RootedTest
{
protected:
    void SetUp() override { VozidSettings::InitializeSettings(); }

    // The client with the operator's library, connected to the service.
    void StartClient(FloodingService& service)
    {
        ASSERT_TRUE(service.Listening());
        ClientInstall::Options options;
        options.operatorLibrary = QStringLiteral("Desk.UI.LNT.so");
        install_ = std::make_unique<ClientInstall>(options);
        // Under AddressSanitizer freed memory is held back for a while: a small hold keeps the peak
        // the client's own.
        const QString sanitizer = qEnvironmentVariable("ASAN_OPTIONS");
        client_ = std::make_unique<ClientRun>(*install_, root_, QStringList(),
            QMap<QString, QString>{{QStringLiteral("ASAN_OPTIONS"),
                sanitizer + QLatin1String(sanitizer.isEmpty() ? "" : ":") + QStringLiteral("quarantine_size_mb=8")}});
        ASSERT_TRUE(service.Accept(ClientRun::kWaitMs)) << client_->Errors().toStdString();
    }

    std::unique_ptr<ClientInstall> install_;
    std::unique_ptr<ClientRun> client_;
};

}

// A service that sends reports far faster than the client shows them: the client's memory stays
// within a bound and its window still answers, during the flood and after it.
TEST_F(ClientFloodTest, FloodingServiceLeavesTheClientAnsweringWithinBoundedMemory)
{
    // The client trusts only the superuser's pipe.
    if (::geteuid() != 0)
        GTEST_SKIP() << "the client takes only the superuser for the service";
    FloodingService service(QLatin1String(Tovik::Communication::ServiceProxy::PipeName));
    ASSERT_NO_FATAL_FAILURE(StartClient(service));
    ClientRun& client = *client_;
    const Tovik::InstanceChannel channel;
    ASSERT_NE(0u, channel.Send("activate", ClientRun::kWaitMs));
    // Each answer within 2 s while the flood goes on. The build users get answers in some tens of
    // milliseconds here even on two busy processors; the sanitizer builds run the client several
    // times slower (over 1 s for one answer on two loaded processors, over 2 s once), so they get
    // a longer bound, which still fails a window that waits behind the flood's queue.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    const int kAnswerWaitMs = 10000;
#else
    const int kAnswerWaitMs = 2000;
#endif

    // Values the GUI shows (each one new) and reports it hands on, over and over.
    QByteArray block;
    const int kFrames = 3000;
    Tovik::Network::NetworkStatistics statistics;
    for (int i = 0; i < kFrames / 3; ++i) {
        block += RemoteCallFrame(0, 0, QStringLiteral("SetDeviceName"), QStringLiteral("Modem %1").arg(i));
        statistics.SetTotalBytes(i, i, i, i, i, i);
        block += RemoteCallFrame(0, 0, QStringLiteral("SetNetworkStatisticsMain"), statistics);
        block += RemoteCallFrame(0, 0, QStringLiteral("ProcessNetworkMessageRemoved"), QString::number(i));
    }
    const qint64 before = MemoryKb(client.Pid(), "VmRSS:");
    ASSERT_GT(before, 0);
    ASSERT_TRUE(ResetPeak(client.Pid()));
    service.Flood(block, kFrames);

    // Answers while the flood goes on, many times over what the client may keep queued.
    const long enough = 100 * long(Tovik::Communication::RemoteInvoker::kMaxBacklog);
    int answers = 0;
    while (service.Sent() < enough && service.Flooding()) {
        EXPECT_NE(0u, channel.Send("activate", kAnswerWaitMs)) << service.Sent() << " frames sent";
        ++answers;
    }
    service.Stop();
    EXPECT_GE(service.Sent(), enough);
    EXPECT_GT(answers, 0);
    EXPECT_NE(0u, channel.Send("activate", kAnswerWaitMs));
    const qint64 peak = MemoryKb(client.Pid(), "VmHWM:");
    EXPECT_LT(peak - before, 64 * 1024) << before << " KiB before, peak " << peak << " KiB";
    EXPECT_NE(0u, channel.Send("exit"));
    EXPECT_EQ(0, client.Finish()) << client.Errors().toStdString();
}

// A service that leaves the client's handshake unanswered and floods it with 8 MiB calls while the
// GUI runs nothing: the client reads on for the answer but queues and holds no more than its
// bounds, about 70 MiB in all, and closes the link once the held calls reach theirs, so the flood
// ends. The GUI answers again once it runs.
TEST_F(ClientFloodTest, StalledGuiAwaitingAReplyKeepsTheClientWithinBoundedMemory)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "the client takes only the superuser for the service";
    FloodingService service(QLatin1String(Tovik::Communication::ServiceProxy::PipeName), false);
    ASSERT_NO_FATAL_FAILURE(StartClient(service));
    ClientRun& client = *client_;
    const Tovik::InstanceChannel channel;
    ASSERT_NE(0u, channel.Send("activate", ClientRun::kWaitMs));

    // Each call one text of 4 Mi characters, that the GUI would show; 320 MiB in all unless the
    // client closes the link before.
    const QByteArray frame =
        RemoteCallFrame(0, 0, QStringLiteral("ProcessNetworkMessageRemoved"), QString(4 << 20, QLatin1Char('x')));
    const long kFrames = 40;
    const qint64 before = MemoryKb(client.Pid(), "VmRSS:");
    ASSERT_GT(before, 0);
    qint64 peak = 0;
    {
        ThreadStop gui(client.Pid());
        if (gui.Refused()) {
            // CI runs as root, which may trace: there a refusal is a fault of the set-up, not a pass.
            if (qgetenv("CI") == "true")
                FAIL() << "the client's GUI thread could not be stopped: no process may trace another here";
            GTEST_SKIP() << "no process may trace another here";
        }
        ASSERT_TRUE(gui.Stopped());
        ASSERT_TRUE(ResetPeak(client.Pid()));
        service.Flood(frame, 1, kFrames);
        service.WaitForFlood();
        peak = MemoryKb(client.Pid(), "VmHWM:");
    }
    EXPECT_LT(service.Sent(), kFrames);
    EXPECT_LT(peak - before, 160 * 1024) << before << " KiB before, peak " << peak << " KiB";
    EXPECT_NE(0u, channel.Send("activate", ClientRun::kWaitMs));
    EXPECT_NE(0u, channel.Send("exit"));
    EXPECT_EQ(0, client.Finish()) << client.Errors().toStdString();
}
