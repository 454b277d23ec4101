#include "ClientProgram.h"

#include "InstanceChannel.h"
#include "ServiceProxy.h"
#include "VozidSettings.h"

#include "Communication/ProtocolMessage.h"
#include "Communication/RemoteInvoker.h"
#include "Network/NetworkStatistics.h"

#include "Platform/Pipes.h"

#include <QFile>
#include <QtEndian>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>

#include <unistd.h>

using Tovik::VozidSettings;
using Tovik::Communication::ProtocolMessage;

namespace {

template <typename... A> QByteArray Frame(quint32 kind, qint32 id, const QString& name, const A&... args)
{
    ProtocolMessage message;
    message << QStringLiteral("RemoteInvoker") << kind << id << name;
    (void)(message << ... << args);
    QByteArray frame(4, '\0');
    qToLittleEndian<quint32>(quint32(message.GetBufferLen()), frame.data());
    return frame + QByteArray(message.GetBuffer(), message.GetBufferLen());
}

// A service that answers every call of the client and, once told, floods it with reports.
class FloodingService
{
public:
    explicit FloodingService(const QString& pipe)
        : listener_(Platform::Pipes::Listen(pipe))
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
    void Flood(const QByteArray& frames, int framesPerBlock)
    {
        flooding_ = true;
        flooder_ = std::thread([this, frames, framesPerBlock] {
            while (!stopping_ && stream_->Write(frames.constData(), size_t(frames.size())))
                sent_ += framesPerBlock;
            flooding_ = false;
        });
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
        for (;;) {
            char header[4];
            if (!Read(header, sizeof header))
                return;
            QByteArray payload(int(qFromLittleEndian<quint32>(header)), '\0');
            if (!Read(payload.data(), size_t(payload.size())))
                return;
            ProtocolMessage call(ProtocolMessage::Borrowed(), payload.constData(), payload.size());
            QString handler, name;
            quint32 kind = 0;
            qint32 id = 0;
            call >> handler >> kind >> id >> name;
            if (kind != Tovik::Communication::REMOTE_CALL_KIND_Request)
                continue;
            const QByteArray reply = Frame(Tovik::Communication::REMOTE_CALL_KIND_Response, id, name);
            std::lock_guard<std::mutex> guard(writeLock_);
            if (!stream_->Write(reply.constData(), size_t(reply.size())))
                return;
        }
    }
    bool Read(char* to, size_t size)
    {
        for (size_t got = 0; got < size;) {
            const long n = stream_->Read(to + got, size - got);
            if (n <= 0)
                return false;
            got += size_t(n);
        }
        return true;
    }

    std::unique_ptr<Platform::PipeListener> listener_;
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

class ClientFloodTest : public RootedTest
{
protected:
    void SetUp() override { VozidSettings::InitializeSettings(); }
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
    ASSERT_TRUE(service.Listening());
    ClientInstall::Options options;
    options.operatorLibrary = QStringLiteral("Desk.UI.LNT.so");
    ClientInstall install(options);
    ClientRun client(install, root_, {});
    ASSERT_TRUE(service.Accept(ClientRun::kWaitMs)) << client.Errors().toStdString();
    const Tovik::InstanceChannel channel;
    ASSERT_NE(0u, channel.Send("activate"));

    // Values the GUI shows (each one new) and reports it hands on, over and over.
    QByteArray block;
    const int kFrames = 3000;
    Tovik::Network::NetworkStatistics statistics;
    for (int i = 0; i < kFrames / 3; ++i) {
        block += Frame(0, 0, QStringLiteral("SetDeviceName"), QStringLiteral("Modem %1").arg(i));
        statistics.SetTotalBytes(i, i, i, i, i, i);
        block += Frame(0, 0, QStringLiteral("SetNetworkStatisticsMain"), statistics);
        block += Frame(0, 0, QStringLiteral("ProcessNetworkMessageRemoved"), QString::number(i));
    }
    const qint64 before = MemoryKb(client.Pid(), "VmRSS:");
    ASSERT_GT(before, 0);
    ASSERT_TRUE(ResetPeak(client.Pid()));
    service.Flood(block, kFrames);

    // Answers while the flood goes on, many times over what the client may keep queued.
    const long enough = 100 * long(Tovik::Communication::RemoteInvoker::kMaxBacklog);
    int answers = 0;
    while (service.Sent() < enough && service.Flooding()) {
        EXPECT_NE(0u, channel.Send("activate")) << service.Sent() << " frames sent";
        ++answers;
    }
    service.Stop();
    EXPECT_GE(service.Sent(), enough);
    EXPECT_GT(answers, 0);
    EXPECT_NE(0u, channel.Send("activate"));
    const qint64 peak = MemoryKb(client.Pid(), "VmHWM:");
    EXPECT_LT(peak - before, 128 * 1024) << before << " KiB before, peak " << peak << " KiB";
    EXPECT_NE(0u, channel.Send("exit"));
    EXPECT_EQ(0, client.Finish()) << client.Errors().toStdString();
}
