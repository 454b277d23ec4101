#include "ConnectorEvents.h"
#include "LogCapture.h"
#include "TestRoot.h"

#include "Network/Private/Facilities/QmiManager.h"
#include "Platform/Testing.h"

#include <QDeadlineTimer>
#include <QProcess>

#include <gtest/gtest.h>

#include <memory>

using Tovik::Network::Private::Facilities::QmiManager;

namespace {

const char AdapterId[] = "{6B2E1D22-0000-4000-8000-00000000B002}";

// The QMI modem program in the test's root, its report lines read as they come.
class QmiModemProcess
{
public:
    bool Start()
    {
        process_.setProgram(QMI_MODEM_PROGRAM);
        process_.setArguments({"--adapter-id", AdapterId});
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start();
        return process_.waitForStarted(10000) && WaitFor("ready");
    }
    ~QmiModemProcess()
    {
        if (process_.state() == QProcess::Running) {
            process_.write("quit\n");
            if (!process_.waitForFinished(10000))
                process_.kill();
        }
    }
    // Waits for a line starting with prefix, at or after the first line not yet matched.
    bool WaitFor(const QString& prefix, QString* line = nullptr)
    {
        QDeadlineTimer deadline(10000);
        for (;;) {
            while (process_.canReadLine())
                lines_ << QString::fromUtf8(process_.readLine()).trimmed();
            for (; next_ < lines_.size(); ++next_) {
                if (lines_[next_].startsWith(prefix)) {
                    if (line)
                        *line = lines_[next_];
                    ++next_;
                    return true;
                }
            }
            if (deadline.hasExpired() || process_.state() != QProcess::Running)
                return false;
            process_.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
        }
    }
    bool Knob(const QString& knob)
    {
        process_.write((knob + "\n").toUtf8());
        return WaitFor("ok");
    }
    QStringList Lines() const { return lines_; }

private:
    QProcess process_;
    QStringList lines_;
    int next_ = 0;
};

class QmiManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Platform::Testing::Reset();
        Platform::Paths::SetRoot(root_.Path());
        ASSERT_TRUE(modem_.Start());
    }
    void TearDown() override
    {
        manager_.reset();
        Platform::Testing::Reset();
    }

    // A connector that has opened the device and asked for the status once.
    void Open()
    {
        manager_ = std::make_unique<QmiManager>(AdapterId);
        events_.Attach(*manager_);
        // The device is open before the request goes out, which is all Connect needs.
        ASSERT_TRUE(modem_.WaitFor("request 0x0022"));
    }

    void ConnectAndWait()
    {
        const int before = events_.Count("Connected");
        ASSERT_TRUE(manager_->Connect());
        ASSERT_TRUE(modem_.WaitFor("request 0x0020"));
        ASSERT_TRUE(events_.WaitFor("Connected", before + 1));
    }

    TestRoot root_;
    LogCapture log_{root_.File("process.log")};
    QmiModemProcess modem_;
    std::unique_ptr<QmiManager> manager_;
    EventLog events_;
};

// The simulator explains itself as the others do: usage on --help, an error and the usage for a
// wrong or missing switch, before it opens anything.
TEST(QmiModemProgramTest, HelpPrintsTheUsageAndWrongSwitchesFail)
{
    struct Case {
        QStringList arguments;
        int exitCode;
        const char* error;
    };
    const Case cases[] = {
        {{"--help"}, 0, nullptr},
        {{"-h"}, 0, nullptr},
        {{}, 2, "QmiModem: --adapter-id is required"},
        {{"--bogus"}, 2, "QmiModem: unknown option --bogus"},
        {{"--adapter-id"}, 2, "QmiModem: --adapter-id needs a value"},
        {{"--adapter-id", AdapterId, "--control"}, 2, "QmiModem: --control needs a value"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        QProcess program;
        program.start(QMI_MODEM_PROGRAM, c.arguments);
        ASSERT_TRUE(program.waitForFinished(30000));
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), c.exitCode);
        const QByteArray out = program.readAllStandardOutput();
        const QByteArray err = program.readAllStandardError();
        if (c.error) {
            EXPECT_TRUE(out.isEmpty()) << out.constData();
            EXPECT_TRUE(err.startsWith(c.error)) << err.constData();
            EXPECT_TRUE(err.contains("usage: QmiModem --adapter-id")) << err.constData();
        } else {
            EXPECT_TRUE(out.startsWith("usage: QmiModem --adapter-id")) << out.constData();
            EXPECT_TRUE(err.isEmpty()) << err.constData();
        }
    }
}

TEST_F(QmiManagerTest, OpensTheDeviceAndAsksForTheStatusWithTransactionOne)
{
    manager_ = std::make_unique<QmiManager>(AdapterId);
    QString line;
    ASSERT_TRUE(modem_.WaitFor("request 0x0022", &line));
    EXPECT_EQ("request 0x0022 txid 1 body ", line + " ");
    EXPECT_FALSE(manager_->IsConnected());
    EXPECT_FALSE(manager_->Disconnect()); // no packet data handle yet
    manager_->CloseDevice();              // runs on the worker after the opening, and keeps the flag
    EXPECT_TRUE(manager_->IsInitialized());
}

TEST_F(QmiManagerTest, UnknownAdapterStaysUninitialised)
{
    QmiManager other("{00000000-0000-0000-0000-000000000000}");
    EXPECT_FALSE(other.Connect());
    EXPECT_FALSE(other.IsInitialized());
}

TEST_F(QmiManagerTest, ConnectsAndDisconnectsWithTheHandle)
{
    Open();
    manager_->SetPdpContextParameters("IP", "internet");
    manager_->SetDialParams("*99#", "user", "pa55word");
    ASSERT_TRUE(manager_->Connect());
    QString start;
    ASSERT_TRUE(modem_.WaitFor("request 0x0020", &start));
    EXPECT_TRUE(start.endsWith("body 140800696e7465726e65741704007573657218080070613535776f7264"))
        << start.toStdString();
    ASSERT_TRUE(events_.WaitFor("Connected"));
    EXPECT_TRUE(manager_->IsConnected());

    ASSERT_TRUE(manager_->Disconnect()); // the handle came with the reply, before the status
    QString stop;
    ASSERT_TRUE(modem_.WaitFor("request 0x0021", &stop));
    EXPECT_TRUE(stop.endsWith("body 01040000100000")) << stop.toStdString();
    ASSERT_TRUE(events_.WaitFor("Disconnected"));
    EXPECT_FALSE(manager_->IsConnected());

    const QString text = log_.Text();
    EXPECT_TRUE(text.contains("packetDataHandle = 4096"));
    EXPECT_FALSE(text.contains("pa55word"));
    EXPECT_FALSE(text.contains(QByteArray("pa55word").toHex()));
}

TEST_F(QmiManagerTest, FailedStartAndStopRaiseTheFailureEvents)
{
    Open();
    ASSERT_TRUE(modem_.Knob("start-error 14"));
    ASSERT_TRUE(manager_->Connect());
    ASSERT_TRUE(events_.WaitFor("ConnectionFailed"));
    EXPECT_TRUE(log_.Text().contains("QMI_WDS_START_NETWORK_INTERFACE_RESP failed: error code = QMI_ERR_CALL_FAILED"));

    ConnectAndWait();
    ASSERT_TRUE(modem_.Knob("stop-error 15"));
    ASSERT_TRUE(manager_->Disconnect());
    ASSERT_TRUE(events_.WaitFor("DisconnectionFailed"));
    EXPECT_TRUE(manager_->IsConnected());
}

TEST_F(QmiManagerTest, StatusIndicationsRaiseOnlyChanges)
{
    Open();
    ASSERT_TRUE(modem_.Knob("together")); // the reply and its indication in one read
    ConnectAndWait();
    ASSERT_TRUE(modem_.Knob("status 2")); // repeated: nothing
    ASSERT_TRUE(modem_.Knob("status 3"));
    ASSERT_TRUE(events_.WaitFor("Disconnected"));
    ASSERT_TRUE(modem_.Knob("status 3"));
    ASSERT_TRUE(modem_.Knob("status 2"));
    ASSERT_TRUE(events_.WaitFor("Connected", 2));
    EXPECT_EQ(QStringList({"Connected", "Disconnected", "Connected"}), events_.Items());
}

// Replies the connector cannot read whole, or whose transaction ids it did not send, leave it
// working: what it could read is handled, the rest dropped.
TEST_F(QmiManagerTest, SurvivesMalformedRepliesAndForeignTransactionIds)
{
    Open();
    for (const char* knob : {"malformed", "garbage", "txid 0"}) {
        SCOPED_TRACE(knob);
        ASSERT_TRUE(modem_.Knob(knob));
        ConnectAndWait();
        ASSERT_TRUE(modem_.Knob("status 1"));
        ASSERT_TRUE(events_.WaitFor("Disconnected", events_.Count("Connected")));
    }
    EXPECT_TRUE(log_.Text().contains("Malformed QMI message dropped"));
    EXPECT_TRUE(log_.Text().contains("Unframed data dropped"));
}

TEST_F(QmiManagerTest, ReopensAfterTheDeviceClosesAndReportsTheLostConnection)
{
    Open();
    ConnectAndWait();
    ASSERT_TRUE(modem_.Knob("close"));
    ASSERT_TRUE(events_.WaitFor("Disconnected"));
    EXPECT_FALSE(manager_->IsConnected());
    // A new client of the device, which is asked for the status again.
    ASSERT_TRUE(modem_.WaitFor("client 2"));
    ASSERT_TRUE(modem_.WaitFor("request 0x0022"));
    ConnectAndWait();
    EXPECT_TRUE(manager_->IsInitialized());
}

}
