#pragma once

#include "Communication/PipeProtocol.h"
#include "Communication/SocketProtocol.h"
#include "System/Logger.h"

#include "Platform/Pipes.h"

#include "LoggedTest.h"
#include "LoopbackPort.h"
#include "TestPrograms.h"
#include "TestRoot.h"

#include <QFile>
#include <QList>
#include <QProcess>
#include <QStringList>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>

// Values that other threads hand in; tests wait for them instead of sleeping.
template <typename T> class Recorder
{
public:
    void Add(const T& value)
    {
        std::lock_guard<std::mutex> guard(lock_);
        values_.append(value);
        changed_.notify_all();
    }
    QList<T> Values()
    {
        std::lock_guard<std::mutex> guard(lock_);
        return values_;
    }
    int Count() { return Values().size(); }
    bool WaitForCount(int count, int timeoutMs = 20000)
    {
        std::unique_lock<std::mutex> guard(lock_);
        return changed_.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] { return values_.size() >= count; });
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    QList<T> values_;
};

using ConnectedDelegate = Tovik::System::Delegate<void(QSharedPointer<Tovik::Communication::Protocol>)>;

// The two transports behind one face, so that one suite runs over both.
struct PipeTransport
{
    static const char* Kind() { return "pipe"; }
    QString Address() const { return QStringLiteral("Test_Service_Pipe"); }
    void Listen(const ConnectedDelegate& connected)
    {
        Tovik::Communication::PipeProtocol::StartListening(Address(), connected);
    }
    void StopListening() { Tovik::Communication::PipeProtocol::StopListening(Address()); }
    QSharedPointer<Tovik::Communication::Protocol> Connect()
    {
        return Tovik::Communication::PipeProtocol::Connect(Address());
    }
    std::unique_ptr<Platform::PipeStream> ConnectRaw() { return Platform::Pipes::Connect(Address()); }
    qint64 BufferedBytes() { return Tovik::Communication::PipeProtocol::BufferedBytes(Address()); }
};

struct SocketTransport
{
    static const char* Kind() { return "socket"; }
    ReservedLoopbackPort reserved;
    int port = reserved.Port();
    QString Address() const { return QString::number(port); }
    void Listen(const ConnectedDelegate& connected)
    {
        Tovik::Communication::SocketProtocol::StartListening(port, connected);
    }
    void StopListening() { Tovik::Communication::SocketProtocol::StopListening(port); }
    QSharedPointer<Tovik::Communication::Protocol> Connect()
    {
        return Tovik::Communication::SocketProtocol::Connect(port);
    }
    std::unique_ptr<Platform::PipeStream> ConnectRaw() { return Platform::Pipes::ConnectLoopback(port); }
    qint64 BufferedBytes() { return Tovik::Communication::SocketProtocol::BufferedBytes(port); }
};

// A listener over transport T that wraps each accepted connection in a Link (constructed from the
// protocol, on the listening thread).
template <typename T, typename Link> class ListeningTest : public LoggedTest
{
public:
    void OnConnected(QSharedPointer<Tovik::Communication::Protocol> protocol)
    {
        links.Add(std::make_shared<Link>(protocol));
    }

protected:
    void SetUp() override
    {
        LoggedTest::SetUp();
        transport.Listen(ConnectedDelegate(this, &ListeningTest::OnConnected));
    }

    // The index-th accepted connection, in the order the peers connected.
    std::shared_ptr<Link> Accepted(int index)
    {
        EXPECT_TRUE(links.WaitForCount(index + 1));
        return links.Values().value(index);
    }

    T transport;
    Recorder<std::shared_ptr<Link>> links;
};

// True once the other side has closed the stream; gives up (and unblocks) after a generous wait.
inline bool ClosedByPeer(Platform::PipeStream& stream)
{
    auto eof = std::async(std::launch::async, [&] {
        char buffer[256];
        long n;
        while ((n = stream.Read(buffer, sizeof buffer)) > 0) { }
        return n == 0;
    });
    if (eof.wait_for(std::chrono::seconds(20)) == std::future_status::ready)
        return eof.get();
    stream.Shutdown();
    eof.get();
    return false;
}

// A helper program started by a test; it reports on standard output, one line at a time.
class PeerProcess
{
public:
    PeerProcess(const QString& program, const QStringList& arguments)
    {
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(TestProgramPath(program), arguments);
        EXPECT_TRUE(process_.waitForStarted(20000));
    }
    ~PeerProcess()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(20000);
        }
    }
    // The next line of output, or an empty text once the program has ended or stays silent.
    QByteArray ReadLine()
    {
        while (!process_.canReadLine())
            if (!process_.waitForReadyRead(20000))
                return QByteArray();
        return process_.readLine().trimmed();
    }
    void Write(const QByteArray& line) { process_.write(line + '\n'); }
    void Kill()
    {
        process_.kill();
        process_.waitForFinished(20000);
    }
    bool WaitForExit() { return process_.waitForFinished(20000); }
    int ExitCode() const { return process_.exitCode(); }

private:
    QProcess process_;
};
