// The real programs together: the device emulator, the service in application mode and the client
// program with the operator library, offscreen. A driver loaded in place of a plug-in clicks and
// types in the client's windows and saves a screenshot at every step, in English and in Russian.
#include "ClientProgram.h"
#include "InstanceChannel.h"
#include "LinePrograms.h"
#include "RootProcesses.h"
#include "SecretScan.h"
#include "ServiceLog.h"

#include "Localization/Language.h"
#include "System/RegistryUtils.h"

#include "Platform/Paths.h"

#include <QDirIterator>

#include <chrono>
#include <memory>
#include <thread>

#include <signal.h>
#include <unistd.h>

using namespace Tovik;

namespace {

const QString kProductKey = QStringLiteral("Software\\Lunetra\\Lunetra Internet");
// The emulated SIM's codes, and a wrong PIN.
const QString kPin = QStringLiteral("6284");
const QString kWrongPin = QStringLiteral("7395");
const QString kPuk = QStringLiteral("12345678");
const QString kNewPin = QStringLiteral("4711");
const QString kProfileName = QStringLiteral("Field office");
const QString kProfilePassword = QStringLiteral("Wq7-lantern-93");

class EndToEndTest : public ::testing::TestWithParam<int>
{
protected:
    void SetUp() override
    {
        language_ = GetParam() == Localization::LANGUAGE_Russian ? QStringLiteral("ru") : QStringLiteral("en");
        System::RegistryUtils::WriteDwordVariable(
            HKEY_LOCAL_MACHINE, kProductKey, QStringLiteral("EmulationEnabled"), 1, System::REGISTRY_REDIRECTION_64);
        System::RegistryUtils::WriteDwordVariable(
            HKEY_LOCAL_MACHINE, kProductKey, QStringLiteral("LogEnabled"), 1, System::REGISTRY_REDIRECTION_64);
        // The service program runs as this test's user: the client takes it as scripts/run's client
        // takes the run's own service.
        System::RegistryUtils::WriteDwordVariable(HKEY_LOCAL_MACHINE, kProductKey, QStringLiteral("ServiceUserId"),
            static_cast<unsigned int>(::geteuid()), System::REGISTRY_REDIRECTION_64);
        System::RegistryUtils::WriteDwordVariable(HKEY_CURRENT_USER, kProductKey, QStringLiteral("Language"),
            static_cast<unsigned int>(GetParam()), System::REGISTRY_REDIRECTION_64);

        emulator_.process_.start(TestProgramPath(QStringLiteral("DeviceEmulator")), QStringList());
        ASSERT_TRUE(WaitUntil([&] { return emulator_.Find(QStringLiteral("Serving ")) >= 0; }, {&emulator_}))
            << emulator_.Text().toStdString();
        // One device: the views of the modem alone.
        Emulator(QStringLiteral("set WifiDeviceAvailable false"));

        service_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        service_.start(TestProgramPath(QStringLiteral("LunetraInternetService")), {QStringLiteral("/app")});
        ASSERT_TRUE(ServiceLog(LogFile()).WaitFor(ServiceLog::Ready()));

        ClientInstall::Options options;
        options.operatorLibrary = QStringLiteral("Desk.UI.LNT.so");
        options.pluginLibraries.insert(QStringLiteral("Summary"), QStringLiteral("DeskEndToEndDriver.so"));
        options.pluginLibraries.insert(QStringLiteral("Messages"), QStringLiteral("Desk.Messages.Impl.so"));
        install_.reset(new ClientInstall(options));
        client_.reset(new ClientRun(*install_, root_, QStringList()));
        ASSERT_TRUE(client_->WaitFor(QStringLiteral("driver ready"))) << client_->Lines().join('\n').toStdString();
    }
    void TearDown() override
    {
        if (::testing::Test::HasFailure()) {
            QFile log(LogFile());
            log.open(QIODevice::ReadOnly);
            QList<QByteArray> lines = log.readAll().split('\n');
            lines = lines.mid(qMax(0, lines.size() - 40));
            std::printf("The service's log ends:\n%s\n", lines.join('\n').constData());
        }
        // The client ends as a user's quit ends it, and its exit is clean.
        if (client_ && client_->Running()) {
            EXPECT_NE(0u, Tovik::InstanceChannel().Send("exit"));
            EXPECT_EQ(0, client_->Finish()) << client_->Errors().toStdString();
        }
        client_.reset();
        StopService();
        emulator_.Write(QStringLiteral("quit"));
    }

    static QString LogFile() { return Platform::Paths::LogDir() + QStringLiteral("/LunetraInternetService.log"); }
    void StopService()
    {
        if (service_.state() == QProcess::NotRunning)
            return;
        ::kill(static_cast<pid_t>(service_.processId()), SIGINT);
        if (!service_.waitForFinished(ScaledWait(60000)))
            service_.kill();
        service_.waitForFinished(10000);
    }

    // A console line for the emulator, handed over at once: the waits below run no event loop.
    void Emulator(const QString& line)
    {
        emulator_.Write(line);
        emulator_.process_.waitForBytesWritten(ScaledWait(10000));
    }
    // Runs one driver command; true when the driver says "ok". A failed wait shows what is on screen.
    bool Drive(const QString& command)
    {
        const QString verb = command.section(QLatin1Char(' '), 0, 0);
        client_->Send(command.toUtf8());
        if (!client_->WaitFor(QStringLiteral("driver ") + verb))
            return false;
        const QString answer = client_->Lines().last();
        last_ = answer.section(QLatin1Char(' '), 4);
        if (answer.startsWith(QStringLiteral("driver %1 ok").arg(verb)))
            return true;
        client_->Send("dump");
        if (client_->WaitFor(QStringLiteral("driver dump")))
            ADD_FAILURE() << command.toStdString() << " -> " << answer.toStdString()
                          << "\nshown: " << client_->Lines().last().toStdString();
        return false;
    }
    // The main window (or the modal dialog) as <build>/screenshots/<Suite.Test>/<name>_<language>.png.
    bool Shot(const QString& name, bool modal = false)
    {
        return Drive(QStringLiteral("%1 %2").arg(modal ? "shotmodal" : "shot", ShotFile(name)));
    }
    // The window holding the widget, likewise.
    bool ShotOf(const QString& widget, const QString& name)
    {
        return Drive(QStringLiteral("shotof %1 %2").arg(widget, ShotFile(name)));
    }
    QString ShotFile(const QString& name) const
    {
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/../screenshots/")
            + QString::fromLatin1(info->test_suite_name()).section(QLatin1Char('/'), -1) + QLatin1Char('.')
            + QString::fromLatin1(info->name()).section(QLatin1Char('/'), 0, 0);
        QDir().mkpath(folder);
        return QStringLiteral("%1/%2_%3.png").arg(QDir::cleanPath(folder), name, language_);
    }
    void Unlock()
    {
        EnterCode(kPin);
        ASSERT_TRUE(Drive(QStringLiteral("await DetailedReadyToConnectViewClass/ConnectButton")));
    }
    // The unlocked modem's settings tab, and the item of its combo box that opens a form.
    void ChooseOnSettingsTab(const QString& combo, int item)
    {
        Unlock();
        ASSERT_TRUE(Drive(QStringLiteral("click SettingsTabButton")));
        ASSERT_TRUE(Drive(QStringLiteral("await ") + combo));
        ASSERT_TRUE(Drive(QStringLiteral("choose %1 %2").arg(combo).arg(item)));
    }
    void EnterCode(const QString& code)
    {
        ASSERT_TRUE(Drive(QStringLiteral("await DetailedPasswordRequiredViewClass/PasswordLineEdit")));
        ASSERT_TRUE(Drive(QStringLiteral("type DetailedPasswordRequiredViewClass/PasswordLineEdit ") + code));
        ASSERT_TRUE(Drive(QStringLiteral("click DetailedPasswordRequiredViewClass/EnterButton")));
    }
    // A wrong PIN: the bubble says so and the field takes the next try.
    void EnterWrongPin()
    {
        EnterCode(kWrongPin);
        ASSERT_TRUE(Drive(QStringLiteral("await DetailedPasswordRequiredViewClass/ErrorTooltip")));
        ASSERT_TRUE(Drive(QStringLiteral("await DetailedPasswordRequiredViewClass/PasswordLineEdit")));
    }

    // No file under the root (logs, settings, stores of client and service) and nothing the client
    // printed holds one of the secrets, in clear or as UTF-16. Returns the files looked at.
    QStringList ExpectNoSecrets(const QStringList& secrets)
    {
        QStringList files;
        QDirIterator it(root_.Path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            if (!file.open(QIODevice::ReadOnly))
                continue;
            files << file.fileName().mid(root_.Path().size() + 1);
            QByteArray content = file.readAll();
            if (file.fileName().endsWith(QLatin1String(".log")))
                content = WithoutLogLinePrefixes(QString::fromUtf8(content)).toUtf8();
            for (const QString& secret : secrets) {
                EXPECT_FALSE(HoldsToken(content, secret.toUtf8(), 1)) << files.last().toStdString();
                const QByteArray wide(reinterpret_cast<const char*>(secret.utf16()), secret.size() * 2);
                EXPECT_FALSE(HoldsToken(content, wide, 2)) << files.last().toStdString();
            }
        }
        for (const QString& secret : secrets)
            EXPECT_FALSE(client_->Lines().join(QLatin1Char('\n')).contains(secret));
        return files;
    }

    TestRoot root_;
    LineProgram emulator_;
    QProcess service_;
    std::unique_ptr<ClientInstall> install_;
    std::unique_ptr<ClientRun> client_;
    QString language_;
    // The text of the widget the last command found.
    QString last_;
};

TEST_P(EndToEndTest, PinConnectDisconnectSwitchOffRemoveAndServiceStop)
{
    ASSERT_TRUE(Drive(QStringLiteral("await DetailedPasswordRequiredViewClass/PasswordLineEdit")));
    ASSERT_TRUE(Shot(QStringLiteral("1_pin")));
    EnterCode(kPin);

    ASSERT_TRUE(Drive(QStringLiteral("await DetailedReadyToConnectViewClass/ConnectButton")));
    ASSERT_TRUE(Shot(QStringLiteral("2_ready")));
    ASSERT_TRUE(Drive(QStringLiteral("click ConnectButton")));
    ASSERT_TRUE(Drive(QStringLiteral("await ProgressIcon")));
    ASSERT_TRUE(Shot(QStringLiteral("3_connecting")));
    ASSERT_TRUE(Drive(QStringLiteral("await DetailedConnectedViewClass/DisconnectButton")));
    ASSERT_TRUE(Shot(QStringLiteral("4_connected")));
    // The speed follows the modem's.
    ASSERT_TRUE(Drive(QStringLiteral("await DetailedConnectedViewClass/InformationalLabel")));
    const QString speed = last_;
    Emulator(QStringLiteral("set DownloadSpeed 2000000"));
    ASSERT_TRUE(Drive(QStringLiteral("gone DetailedConnectedViewClass/InformationalLabel ") + speed));
    ASSERT_TRUE(Drive(QStringLiteral("await DetailedConnectedViewClass/InformationalLabel")));

    ASSERT_TRUE(Drive(QStringLiteral("click DisconnectButton")));
    ASSERT_TRUE(Drive(QStringLiteral("await DetailedReadyToConnectViewClass/ConnectButton")));
    ASSERT_TRUE(Shot(QStringLiteral("5_disconnected")));

    Emulator(QStringLiteral("set HardwareOff true"));
    ASSERT_TRUE(Drive(QStringLiteral("await DetailedHardwareOffViewClass")));
    ASSERT_TRUE(Shot(QStringLiteral("6_switched_off")));
    Emulator(QStringLiteral("set DeviceAvailable false"));
    ASSERT_TRUE(Drive(QStringLiteral("await DetailedDeviceAbsentViewClass")));
    ASSERT_TRUE(Shot(QStringLiteral("7_removed")));
    StopService();
    ASSERT_TRUE(Drive(QStringLiteral("await DetailedServiceStoppedViewClass/StartButton")));
    ASSERT_TRUE(Shot(QStringLiteral("8_service_stopped")));

    const QStringList files = ExpectNoSecrets({kPin});
    EXPECT_TRUE(files.contains(QStringLiteral("log/LunetraInternetService.log")));
    EXPECT_TRUE(files.contains(QStringLiteral("users/%1/data/Logs/LunetraInternet.log").arg(::getuid())))
        << files.join(' ').toStdString();
}

TEST_P(EndToEndTest, WrongPinThenRightOne)
{
    EnterWrongPin();
    ASSERT_TRUE(Shot(QStringLiteral("1_wrong_pin")));
    ASSERT_TRUE(Drive(QStringLiteral("await DetailedPasswordRequiredViewClass/AdditionalTextLabel 2")));
    EnterCode(kPin);
    ASSERT_TRUE(Drive(QStringLiteral("await DetailedReadyToConnectViewClass/ConnectButton")));
    ASSERT_TRUE(Shot(QStringLiteral("2_ready")));
    StopService();
    ExpectNoSecrets({kPin, kWrongPin});
}

TEST_P(EndToEndTest, PukAfterThreeWrongPins)
{
    EnterWrongPin();
    EnterWrongPin();
    EnterCode(kWrongPin);
    ASSERT_TRUE(Drive(QStringLiteral("await DetailedPasswordResetRequiredViewClass/EnterButton")));
    ASSERT_TRUE(Shot(QStringLiteral("1_puk")));
    ASSERT_TRUE(Drive(QStringLiteral("click DetailedPasswordResetRequiredViewClass/EnterButton")));
    ASSERT_TRUE(Drive(QStringLiteral("await PasswordResetFormClass/PukPasswordLineEdit")));
    ASSERT_TRUE(Drive(QStringLiteral("type PasswordResetFormClass/PukPasswordLineEdit ") + kPuk));
    ASSERT_TRUE(Drive(QStringLiteral("type PasswordResetFormClass/PinPasswordLineEdit ") + kNewPin));
    ASSERT_TRUE(Drive(QStringLiteral("type PasswordResetFormClass/ConfirmPinPasswordLineEdit ") + kNewPin));
    ASSERT_TRUE(Shot(QStringLiteral("2_puk_form"), true));
    ASSERT_TRUE(Drive(QStringLiteral("click PasswordResetFormClass/OkButton")));
    ASSERT_TRUE(Drive(QStringLiteral("await DetailedReadyToConnectViewClass/ConnectButton")));
    ASSERT_TRUE(Shot(QStringLiteral("3_ready")));
    StopService();
    ExpectNoSecrets({kWrongPin, kPuk, kNewPin});
}

TEST_P(EndToEndTest, NewProfilesPasswordReachesNoLog)
{
    const QString combo = QStringLiteral("LntDetailedSettingsTabClass/ProfileComboBox");
    ASSERT_NO_FATAL_FAILURE(ChooseOnSettingsTab(combo, 0));
    const QString form = QStringLiteral("NetworkProfileFormClass/");
    ASSERT_TRUE(Drive(QStringLiteral("await ") + form + QStringLiteral("PasswordLineEdit")));
    const std::pair<const char*, QString> fields[] = {{"ProfileNameLineEdit", kProfileName},
        {"ApmLineEdit", QStringLiteral("office.lunetra")}, {"NumberLineEdit", QStringLiteral("*99#")},
        {"LoginNameLineEdit", QStringLiteral("field")}, {"PasswordLineEdit", kProfilePassword}};
    for (const auto& field : fields) {
        // The form starts from the automatic profile's settings: what is typed replaces them.
        ASSERT_TRUE(Drive(QStringLiteral("clear %1%2").arg(form, QLatin1String(field.first))));
        ASSERT_TRUE(Drive(QStringLiteral("type %1%2 %3").arg(form, QLatin1String(field.first), field.second)));
    }
    ASSERT_TRUE(ShotOf(form + QStringLiteral("SaveButton"), QStringLiteral("1_profile_form")));
    ASSERT_TRUE(Drive(QStringLiteral("click ") + form + QStringLiteral("SaveButton")));
    ASSERT_TRUE(Drive(QStringLiteral("gone ") + form + QStringLiteral("SaveButton")));

    // The service took the profile: it comes back in the list, and its form holds the password.
    ASSERT_TRUE(Drive(QStringLiteral("await %1 %2").arg(combo, kProfileName)));
    ASSERT_TRUE(Drive(QStringLiteral("choose %1 %2").arg(combo, kProfileName)));
    ASSERT_TRUE(Shot(QStringLiteral("2_saved")));
    ASSERT_TRUE(Drive(QStringLiteral("click LntDetailedSettingsTabClass/EditButton")));
    ASSERT_TRUE(Drive(QStringLiteral("await %1PasswordLineEdit %2").arg(form, kProfilePassword)));
    ASSERT_TRUE(Drive(QStringLiteral("click ") + form + QStringLiteral("CancelButton")));

    StopService();
    // The service's profile store, written with the new profile as it stopped, is among the files.
    const QStringList files = ExpectNoSecrets({kPin, kProfilePassword});
    EXPECT_TRUE(files.contains(QStringLiteral("machine/data/NetworkProfiles.bin"))) << files.join(' ').toStdString();
}

TEST_P(EndToEndTest, ReceivedSmsShowsInTheMessagesTab)
{
    Unlock();
    // The Help and Settings tabs as the real window holds them, under its styled placeholder.
    ASSERT_TRUE(Drive(QStringLiteral("click AboutTabButton")));
    ASSERT_TRUE(Drive(QStringLiteral("await LntDetailedAboutTabClass/SummaryButton")));
    ASSERT_TRUE(Shot(QStringLiteral("0_help")));
    ASSERT_TRUE(Drive(QStringLiteral("click SettingsTabButton")));
    ASSERT_TRUE(Shot(QStringLiteral("0_settings")));
    const QString text = QStringLiteral("Meeting moved to Friday");
    Emulator(QStringLiteral("event SmsReceived +79001234567 ") + text);
    ASSERT_TRUE(Drive(QStringLiteral("click MessagesButton")));
    ASSERT_TRUE(Drive(QStringLiteral("await DetailedMessageTabClass/MessagesTable ") + text));
    EXPECT_TRUE(last_.contains(QStringLiteral("+79001234567"))) << last_.toStdString();
    ASSERT_TRUE(Drive(QStringLiteral("awaitproperty UnreadMessagesCount 1")));
    ASSERT_TRUE(Shot(QStringLiteral("1_received")));

    // Opened, it shows in its own window and counts as read.
    ASSERT_TRUE(Drive(QStringLiteral("open DetailedMessageTabClass/MessagesTable ") + text));
    ASSERT_TRUE(Drive(QStringLiteral("await OpenSmsFormClass/MessageTextEdit ") + text));
    ASSERT_TRUE(Drive(QStringLiteral("await OpenSmsFormClass/PhoneNumberEdit +79001234567")));
    ASSERT_TRUE(ShotOf(QStringLiteral("OpenSmsFormClass/MessageTextEdit"), QStringLiteral("2_opened")));
    ASSERT_TRUE(Drive(QStringLiteral("awaitproperty UnreadMessagesCount 0")));
}

// A manual selection that succeeds leaves the settings tab on manual selection with its edit
// button usable, as the modem then reports; choosing automatic selection again goes back.
TEST_P(EndToEndTest, AManualNetworkSelectionShowsAsManual)
{
    const QString combo = QStringLiteral("LntDetailedSettingsTabClass/NetworkSelectionModeComboBox");
    ASSERT_NO_FATAL_FAILURE(ChooseOnSettingsTab(combo, 1));
    const QString form = QStringLiteral("NetworkSelectionFormClass/");
    ASSERT_TRUE(Drive(QStringLiteral("click ") + form + QStringLiteral("ScanningButton")));
    ASSERT_TRUE(Drive(QStringLiteral("await %1NetworksList Neighbour Operator").arg(form)));
    ASSERT_TRUE(Drive(QStringLiteral("open %1NetworksList Neighbour Operator").arg(form)));
    ASSERT_TRUE(Drive(QStringLiteral("click ") + form + QStringLiteral("SelectButton")));
    ASSERT_TRUE(Drive(QStringLiteral("gone ") + form + QStringLiteral("SelectButton")));
    ASSERT_TRUE(Drive(QStringLiteral("awaitproperty IsAutoNetworkSelection false")));
    ASSERT_TRUE(Drive(QStringLiteral("await LntDetailedSettingsTabClass/NetworkSelectionModeEditButton")));
    ASSERT_TRUE(Shot(QStringLiteral("1_manual")));
    ASSERT_TRUE(Drive(QStringLiteral("choose %1 0").arg(combo)));
    ASSERT_TRUE(Drive(QStringLiteral("awaitproperty IsAutoNetworkSelection true")));
}

// Stored messages come back to the client's messages tab after a restart of the client, of the
// service and of both; the tab lists them and counts them unread.
class MessagesCarryOverTest : public EndToEndTest
{
protected:
    void RestartClient()
    {
        ASSERT_NE(0u, Tovik::InstanceChannel().Send("exit"));
        ASSERT_EQ(0, client_->Finish()) << client_->Errors().toStdString();
        client_.reset(new ClientRun(*install_, root_, QStringList()));
        ASSERT_TRUE(client_->WaitFor(QStringLiteral("driver ready"))) << client_->Lines().join('\n').toStdString();
    }
    void StartService()
    {
        const int starts = ServiceLog(LogFile()).Count(ServiceLog::Ready());
        service_.start(TestProgramPath(QStringLiteral("LunetraInternetService")), {QStringLiteral("/app")});
        ASSERT_TRUE(ServiceLog(LogFile()).WaitFor(ServiceLog::Ready(), starts + 1));
    }
    // Every text in the messages tab, and as many unread.
    void ExpectListed(const QStringList& texts)
    {
        ASSERT_TRUE(Drive(QStringLiteral("await DetailedMainFormClass")));
        ASSERT_TRUE(Drive(QStringLiteral("click MessagesButton")));
        for (const QString& text : texts)
            ASSERT_TRUE(Drive(QStringLiteral("await DetailedMessageTabClass/MessagesTable ") + text))
                << last_.toStdString();
        ASSERT_TRUE(Drive(QStringLiteral("awaitproperty UnreadMessagesCount %1").arg(texts.size())));
    }
    QStringList ReceiveSms(QStringList texts, const QString& text)
    {
        Emulator(QStringLiteral("event SmsReceived +79991234567 ") + text);
        texts << text;
        return texts;
    }
};

TEST_P(MessagesCarryOverTest, StoredMessagesAreListedAfterEachRestart)
{
    Unlock();
    QStringList texts = ReceiveSms({}, QStringLiteral("first carry-over test"));
    ExpectListed(texts);

    RestartClient();
    ExpectListed(texts);

    texts = ReceiveSms(texts, QStringLiteral("second carry-over test"));
    ExpectListed(texts);
    StopService();
    // The client has seen the service go, and with it the list, before the service comes back.
    ASSERT_TRUE(Drive(QStringLiteral("await DetailedServiceStoppedViewClass/StartButton")));
    ASSERT_TRUE(Drive(QStringLiteral("awaitproperty AppState 1")));
    StartService();
    ExpectListed(texts);

    // The service's new start asks for the SIM's PIN again before the modem takes an SMS.
    Unlock();
    texts = ReceiveSms(texts, QStringLiteral("third carry-over test"));
    ExpectListed(texts);
    ASSERT_NE(0u, Tovik::InstanceChannel().Send("exit"));
    ASSERT_EQ(0, client_->Finish()) << client_->Errors().toStdString();
    StopService();
    StartService();
    client_.reset(new ClientRun(*install_, root_, QStringList()));
    ASSERT_TRUE(client_->WaitFor(QStringLiteral("driver ready"))) << client_->Lines().join('\n').toStdString();
    ExpectListed(texts);
}

// F8 in the client's window starts the troubleshooting program from the install folder.
class HotKeyTest : public EndToEndTest
{
};

TEST_P(HotKeyTest, F8StartsTheRepairTool)
{
    ASSERT_TRUE(
        QFile::link(TestProgramPath(QStringLiteral("RepairTool")), install_->File(QStringLiteral("RepairTool"))));
    ASSERT_TRUE(Drive(QStringLiteral("await DetailedMainFormClass")));
    ASSERT_TRUE(Drive(QStringLiteral("key DetailedMainFormClass F8")));
    // The program runs under this test's root, whose path its environment names.
    qint64 repair = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ScaledWait(30000));
    while (repair == 0 && std::chrono::steady_clock::now() < deadline) {
        repair = ProcessesUnder(root_.Path()).key(QStringLiteral("RepairTool"), 0);
        if (repair == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_NE(0, repair) << "no RepairTool under the root";
    ::kill(static_cast<pid_t>(repair), SIGTERM);
}

INSTANTIATE_TEST_SUITE_P(English, HotKeyTest, ::testing::Values(Localization::LANGUAGE_English),
    [](const ::testing::TestParamInfo<int>&) { return std::string("English"); });

INSTANTIATE_TEST_SUITE_P(Languages, MessagesCarryOverTest,
    ::testing::Values(Localization::LANGUAGE_English, Localization::LANGUAGE_Russian),
    [](const ::testing::TestParamInfo<int>& param) {
        return std::string(param.param == Localization::LANGUAGE_Russian ? "Russian" : "English");
    });

INSTANTIATE_TEST_SUITE_P(Languages, EndToEndTest,
    ::testing::Values(Localization::LANGUAGE_English, Localization::LANGUAGE_Russian),
    [](const ::testing::TestParamInfo<int>& param) {
        return std::string(param.param == Localization::LANGUAGE_Russian ? "Russian" : "English");
    });

}
