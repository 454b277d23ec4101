/*
 * Runs the emulator program as a process of its own and watches it from two sides: the lines it
 * prints and the events logged by the client's devices, which reach it over the pipe.
 * EmulatorProcess starts it, types console commands and searches its output, while EmulatedDevices
 * holds the client's side. Advance() moves the devices' time on, but messages between the
 * processes take real time, so the tests keep alternating between an Advance() and a wait for the
 * line it should cause. Arguments and the pipe's folder are tested without any devices, by exit
 * code and output alone.
 */
#include "../NetworkCore/Network/Private/Emulated/EmulatedFixture.h"

#include "DeviceEmulator.h"

#include "Network/Messages/OutgoingSmsMessage.h"
#include "Network/Messages/OutgoingUssdMessage.h"
#include "Network/Private/Facilities/DeviceEmulatorProxy.h"
#include "Platform/Paths.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>

using namespace Tovik::Network;
using Tovik::Network::Private::Facilities::DeviceEmulatorProxy;

namespace {

const QString kPipe = QString::fromLatin1(DeviceEmulatorSimulator::DeviceEmulator::kDefaultPipeName);

// The emulator program with its console on standard input and its lines on standard output.
class EmulatorProcess
{
public:
    // Ends the program even when a failed ASSERT leaves the test early, so that no emulator stays
    // behind on the default pipe.
    ~EmulatorProcess() { Kill(); }

    bool Start(const QStringList& arguments = QStringList())
    {
        process_.setProgram(QStringLiteral(DEVICE_EMULATOR_PROGRAM));
        process_.setArguments(arguments);
        process_.setProcessChannelMode(QProcess::SeparateChannels);
        process_.start();
        // A started process may not be listening yet. The Serving line is what tells that devices
        // can look for the pipe.
        return process_.waitForStarted(10000) && WaitFor(QStringLiteral("Serving ") + kPipe);
    }
    void Command(const QString& line)
    {
        process_.write((line + QLatin1Char('\n')).toUtf8());
        process_.waitForBytesWritten(10000);
    }
    void Kill()
    {
        // Makes Kill() repeatable: a test may call it, and the destructor calls it again.
        if (process_.state() == QProcess::NotRunning)
            return;
        process_.kill();
        // Waits for the end of the process, so that a successor can be started without the old one
        // still running.
        process_.waitForFinished(10000);
    }

    // Waits for an output line equal to text after the last one found.
    bool WaitFor(const QString& text, int timeoutMs = 10000)
    {
        QDeadlineTimer deadline(timeoutMs);
        for (;;) {
            // Takes complete lines only; the beginning of a line stays buffered until the rest
            // arrives. Lines passed over on the way are used up, so waits have to follow the order
            // in which the program prints.
            while (process_.canReadLine()) {
                const QString line = QString::fromUtf8(process_.readLine()).trimmed();
                seen_.append(line);
                if (line == text.trimmed())
                    return true;
            }
            // The wait gets only what is left of the timeout, so a program that keeps printing
            // other lines cannot prolong it. It also fails at once when the process has ended,
            // without using up the time.
            if (deadline.hasExpired() || !process_.waitForReadyRead(int(deadline.remainingTime()))) {
                // Records the failure with all lines read since the start, but does not end the
                // test; callers put the returned false into an ASSERT_TRUE for that.
                ADD_FAILURE() << "no \"" << text.toStdString() << "\" in:\n"
                              << seen_.join(QLatin1Char('\n')).toStdString();
                return false;
            }
        }
    }

    QProcess process_;
    QStringList seen_;
};

class DeviceEmulatorProgramTest : public RootedTest
{
protected:
    // Writes the lines to a file under the test's root and returns its path. The name is fixed, so
    // a second scenario in the same test replaces the first. The file is closed on return, which
    // puts its content on disk before the program reads it.
    QString Scenario(const QStringList& lines)
    {
        const QString path = root_.File(QStringLiteral("scenario.txt"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write((lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
        return path;
    }
    // Runs the program to its end and returns its exit code, with -1 for a crash and -1000 when it
    // did not start or finish in time. In the latter case output is left as it was.
    static int Exit(const QStringList& arguments, QString* output = nullptr)
    {
        QProcess process;
        process.start(QStringLiteral(DEVICE_EMULATOR_PROGRAM), arguments);
        process.closeWriteChannel();
        if (!process.waitForFinished(10000))
            return -1000;
        // Standard output comes first and errors after it, so a check of how the text starts looks
        // at standard output if there is any.
        if (output)
            *output = QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }
};

TEST_F(DeviceEmulatorProgramTest, ArgumentsAreCheckedBeforeServing)
{
    QString output;
    EXPECT_EQ(0, Exit({QStringLiteral("--help")}, &output));
    EXPECT_TRUE(output.startsWith(QStringLiteral("usage: DeviceEmulator"))) << output.toStdString();
    EXPECT_NE(0, Exit({QStringLiteral("--frobnicate")}));
    EXPECT_NE(0, Exit({QStringLiteral("--scenario"), root_.File(QStringLiteral("missing.txt"))}));
    // The file exists and can be read, but one of its lines sets a property the program does not
    // know. That has to end the start, with the name in the message.
    EXPECT_NE(0, Exit({QStringLiteral("--scenario"), Scenario({QStringLiteral("set NoSuchValue 1")})}, &output));
    EXPECT_TRUE(output.contains(QStringLiteral("unknown property NoSuchValue"))) << output.toStdString();
}

TEST_F(DeviceEmulatorProgramTest, RefusesAPipeFolderOthersCanWrite)
{
    // The folder is created before the program runs, so the program meets an existing one, and the
    // next step opens it for writing by others.
    ASSERT_TRUE(Platform::Paths::EnsureDir(Platform::Paths::PipesDir(), 0755));
    ASSERT_TRUE(QFile::setPermissions(Platform::Paths::PipesDir(),
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::WriteOther
            | QFileDevice::ReadOther | QFileDevice::ExeOther));
    QString output;
    EXPECT_EQ(1, Exit({}, &output));
    EXPECT_TRUE(output.contains(QStringLiteral("can be written by other users"))) << output.toStdString();
}

TEST_F(DeviceEmulatorProgramTest, TheDefaultModemConnectsSendsSmsAndAnswersUssd)
{
    EmulatorProcess emulator;
    ASSERT_TRUE(emulator.Start());
    EmulatedDevices devices(kPipe);
    LineLog& log = devices.events->log;
    // After its start the link needs this step of time; the next test takes the same step again
    // after a restart.
    devices.Advance(5000);
    ASSERT_TRUE(emulator.WaitFor(QStringLiteral("<< InitializeConnection 5.1.0")));
    ASSERT_TRUE(log.WaitFor(QStringLiteral("State PasswordRequired")));
    ASSERT_TRUE(emulator.WaitFor(QStringLiteral("<< SetPin 6284")));
    ASSERT_TRUE(devices.wifiEvents->log.WaitFor(QStringLiteral("State Ready")));

    // The same digits that the SetPin line above showed on the emulator's console.
    devices.device->EnterPassword(QStringLiteral("6284"));
    ASSERT_TRUE(log.WaitFor(QStringLiteral("State Scanning")));
    // Searching, connecting and obtaining an address each get their own step: 2000, 3000 and 1000.
    // The state is awaited before time moves on, so that each step is spent on the phase that has
    // really begun.
    devices.Advance(2000);
    ASSERT_TRUE(log.WaitFor(QStringLiteral("Scanned Emulated Operator 1A2B 20 -70 47")));
    devices.device->StartConnecting(QStringLiteral("Emulated Operator"));
    ASSERT_TRUE(log.WaitFor(QStringLiteral("State Connecting")));
    devices.Advance(3000);
    ASSERT_TRUE(log.WaitFor(QStringLiteral("State ObtainingIp")));
    devices.Advance(1000);
    ASSERT_TRUE(log.WaitFor(QStringLiteral("State Connected")));
    ASSERT_TRUE(log.WaitFor(QStringLiteral("Ip 10.64.64.64")));
    ASSERT_TRUE(emulator.WaitFor(QStringLiteral("<< SetMainState Connected")));

    QSharedPointer<Messages::OutgoingSmsMessage> sms(new Messages::OutgoingSmsMessage());
    sms->SetMessageId(QStringLiteral("s1"));
    sms->SetAddress(QStringLiteral("+4900"));
    sms->SetContent(QStringLiteral("ping"));
    // Asks for the delivery report, which is expected 3000 after the message has been reported as
    // sent.
    sms->SetStatusReportRequired(true);
    devices.device->SendMessageW(sms);
    ASSERT_TRUE(emulator.WaitFor(QStringLiteral("<< MessagesLog Sending SMS: address = +4900, content = ping")));
    devices.Advance(2000);
    ASSERT_TRUE(log.WaitFor(QStringLiteral("Sent s1 1")));
    devices.Advance(3000);
    ASSERT_TRUE(log.WaitFor(QStringLiteral("Received IncomingSmsStatusReport 1")));

    QSharedPointer<Messages::OutgoingUssdMessage> ussd(new Messages::OutgoingUssdMessage());
    ussd->SetMessageId(QStringLiteral("u1"));
    ussd->SetContent(QStringLiteral("*100#"));
    // The chat id has to come back with the answer, as the chat=chat at the end of the received
    // line.
    ussd->SetChatId(QStringLiteral("chat"));
    devices.device->SendMessageW(ussd);
    ASSERT_TRUE(emulator.WaitFor(QStringLiteral("<< MessagesLog Sending USSD: content = *100#")));
    devices.Advance(1000);
    ASSERT_TRUE(log.WaitFor(QStringLiteral("Received IncomingUssd [Your balance is 100.00] 0 chat=chat")));

    // A person's change on the console reaches the device; the disconnection goes back to a search.
    emulator.Command(QStringLiteral("event SmsReceived +4911 hello from the console"));
    ASSERT_TRUE(log.WaitFor(QStringLiteral("Received IncomingSimpleSms")));
    EXPECT_TRUE(devices.device->StartDisconnecting());
    devices.Advance(1000);
    ASSERT_TRUE(log.WaitFor(QStringLiteral("State Ready")));
    ASSERT_TRUE(log.WaitFor(QStringLiteral("State Scanning")));
    ASSERT_TRUE(emulator.WaitFor(QStringLiteral("<< SetMainState Scanning")));
    // Asks the emulator for its own values, to see that the state reported by the device was
    // stored there and not just printed.
    emulator.Command(QStringLiteral("show"));
    ASSERT_TRUE(emulator.WaitFor(QStringLiteral("SetMainState = Scanning")));
}

TEST_F(DeviceEmulatorProgramTest, KilledEmulatorMakesTheDevicesAbsentOnceAndTheLinkComesBack)
{
    // With all durations at 0 and no SIM features the modem passes from absent to connected in a
    // single Advance(), without a PIN or a request to connect.
    const QString scenario = Scenario({QStringLiteral("# a modem without SIM features that connects by itself"),
        QStringLiteral("set Supports3gpp false"), QStringLiteral("set SupportsReadyToConnect false"),
        QStringLiteral("set ScanningDuration 0"), QStringLiteral("set ConnectingDuration 0"),
        QStringLiteral("set ObtainingIpDuration 0")});
    auto emulator = std::make_unique<EmulatorProcess>();
    ASSERT_TRUE(emulator->Start({QStringLiteral("--scenario"), scenario}));
    EmulatedDevices devices(kPipe);
    LineLog& log = devices.events->log;
    devices.Advance(5000);
    ASSERT_TRUE(log.WaitFor(QStringLiteral("State Connected")));
    ASSERT_TRUE(emulator->WaitFor(QStringLiteral("<< SetMainState Connected")));
    // Taking away success while the device is connected throws it back to searching, so a changed
    // property also acts on a connection that already exists.
    emulator->Command(QStringLiteral("set ConnectingSucceeds false"));
    ASSERT_TRUE(log.WaitFor(QStringLiteral("State Scanning")));
    emulator->Command(QStringLiteral("set ConnectingSucceeds true"));
    // Waits for the echo, so the command has been carried out before the process is killed.
    ASSERT_TRUE(emulator->WaitFor(QStringLiteral("ConnectingSucceeds = true")));

    emulator->Kill();
    ASSERT_TRUE(log.WaitFor(QStringLiteral("State Absent")));
    ASSERT_TRUE(devices.wifiEvents->log.WaitFor(QStringLiteral("State Absent")));
    EXPECT_FALSE(DeviceEmulatorProxy::GetInstance());
    // Time for the devices to look for the emulator again while there is none. The count below
    // stays at 1, so failed attempts do not report the absence anew.
    devices.Advance(5000);
    devices.Sync();
    EXPECT_FALSE(DeviceEmulatorProxy::GetInstance());
    EXPECT_EQ(1, log.Count(QStringLiteral("State Absent")));

    emulator = std::make_unique<EmulatorProcess>();
    ASSERT_TRUE(emulator->Start({QStringLiteral("--scenario"), scenario}));
    devices.Advance(5000);
    // The new process prints this for its own link, which shows that the devices have connected to
    // it and not just kept an old state.
    ASSERT_TRUE(emulator->WaitFor(QStringLiteral("<< InitializeConnection 5.1.0")));
    ASSERT_TRUE(log.WaitFor(QStringLiteral("State Connected")));
    EXPECT_EQ(1, log.Count(QStringLiteral("State Absent")));
}

}
