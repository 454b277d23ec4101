// DeviceTool run as a program: each test has its own root, a copy of the tool in a temporary
// program folder (with its settings and a fake firmware flasher beside it) and a temporary install
// folder recorded as the product's, holding fake product programs.
#include "TestFiles.h"
#include "TestPrograms.h"
#include "TestRoot.h"

#include "Signer.h"
#include "TestPki.h"

#include "Platform/NamedMutex.h"
#include "Platform/Processes.h"

#include "lunetra_installer.h"
#include "lunetra_named_lock.h"
#include "lunetra_registry.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <sys/stat.h>
#include <vector>

namespace {

const char kUninstallKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tovik Lunetra Internet";
const char kSamsungUpgradeCode[] = "{A661BA73-69A6-47BF-B7F5-98476656C92E}";
const char kFirmwareLock[] = "Global\\" LUNETRA_FIRMWARE_UPDATE_LOCK;
const int kWaitMs = 60000;

struct RunResult
{
    int exitCode = -1;
    QString output;
};

class DeviceToolTest : public RootedTest
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(tool_.Path().isEmpty());
        ASSERT_TRUE(install_.isValid());
        programFolder_ = QFileInfo(tool_.Path()).absolutePath();
        WriteSettings();
        ASSERT_EQ(lunetra_registry_set_string(
                      LUNETRA_HIVE_MACHINE, kUninstallKey, "InstallLocation", install_.path().toUtf8().constData()),
            0);
    }

    void TearDown() override
    {
        for (auto& process : running_) {
            process->kill();
            process->waitForFinished(kWaitMs);
        }
    }

    void WriteSettings()
    {
        ASSERT_TRUE(WriteTestFile(programFolder_ + QStringLiteral("/DeviceTool.ini"),
            "FirmwareToolAuthKey=examplekey\nStorageDisablePauseMs=0\n"));
    }

    // A copy of the fake program at the path, runnable.
    static QString PlaceFake(const QString& path)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile::remove(path);
        EXPECT_TRUE(QFile::copy(TestProgramPath(QStringLiteral("DeviceToolFakeProgram")), path));
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }

    QString Installed(const QString& name) const { return install_.path() + QLatin1Char('/') + name; }

    RunResult Run(const QStringList& arguments, const QStringList& environment = {})
    {
        QProcess process;
        if (!environment.isEmpty()) {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            for (const QString& entry : environment)
                env.insert(entry.section(QLatin1Char('='), 0, 0), entry.section(QLatin1Char('='), 1));
            process.setProcessEnvironment(env);
        }
        process.start(tool_.Path(), arguments);
        RunResult result;
        if (!process.waitForFinished(kWaitMs) || process.exitStatus() != QProcess::NormalExit)
            return result;
        result.exitCode = process.exitCode();
        result.output = QString::fromLocal8Bit(process.readAllStandardOutput());
        return result;
    }

    // Starts a program and waits until it has said it runs (by default, its own name).
    QProcess* Start(const QString& program, const QStringList& arguments, QString said = QString())
    {
        running_.push_back(std::make_unique<QProcess>());
        QProcess* process = running_.back().get();
        process->start(program, arguments);
        EXPECT_TRUE(process->waitForStarted(kWaitMs));
        WaitForOutput(process, said.isEmpty() ? QFileInfo(program).fileName() : said);
        return process;
    }

    static void WaitForOutput(QProcess* process, const QString& text)
    {
        QByteArray seen;
        while (!seen.contains(text.toLocal8Bit()) && process->waitForReadyRead(kWaitMs))
            seen += process->readAllStandardOutput();
        EXPECT_TRUE(seen.contains(text.toLocal8Bit())) << seen.constData();
    }

    static bool IsRunning(QProcess* process) { return Platform::Processes::IsRunning(process->processId()); }

    QStringList FakeLog() const
    {
        return QString::fromLocal8Bit(ReadTestFile(root_.File(QStringLiteral("fake-programs.log"))))
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    SharedTestProgram tool_{QStringLiteral("DeviceTool")};
    QString programFolder_;
    QTemporaryDir install_;
    std::vector<std::unique_ptr<QProcess>> running_;
};

// An operation without its argument does nothing and succeeds; no operation or an unknown one is
// the caller's mistake: the usage and a failure, never a silent success.
TEST_F(DeviceToolTest, OperationsWithoutTheirArgumentDoNothingAndNoOperationFails)
{
    const struct
    {
        QStringList arguments;
        int exitCode;
        bool usage;
    } cases[] = {
        {{}, 87, false},
        {{QStringLiteral("/no_such_switch")}, 87, false},
        {{QStringLiteral("--help")}, 0, true},
        {{QStringLiteral("/add_root_ca")}, 0, false},
        {{QStringLiteral("/kill_process_by_path")}, 0, false},
    };
    for (const auto& c : cases) {
        const auto run = Run(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.arguments.join(QLatin1Char(' ')).toStdString();
        // The usage goes to standard output only when asked for.
        EXPECT_EQ(run.output.startsWith(QStringLiteral("usage: DeviceTool OPERATION")), c.usage)
            << run.output.toStdString();
    }
}

// Nothing here opens such a wizard: the switch says it is not supported rather than done.
TEST_F(DeviceToolTest, NewHardwareWizardSwitchReportsItIsNotSupported)
{
    EXPECT_EQ(Run({QStringLiteral("/kill_new_hardware_wizard")}).exitCode, 50);
}

TEST_F(DeviceToolTest, KillStopsTheServiceAndEndsEveryProductProgram)
{
    PlaceFake(Installed(QStringLiteral("LunetraInternetService")));
    std::vector<QProcess*> product;
    for (const char* name : {"LunetraInternet", "LunetraInternetService", "RepairTool", "Beceem/eap_supplicant"})
        product.push_back(Start(PlaceFake(Installed(QLatin1String(name))), {QStringLiteral("--block")}));
    QProcess* other = Start(PlaceFake(Installed(QStringLiteral("Unrelated"))), {QStringLiteral("--block")});

    // The switch is matched whatever its case.
    EXPECT_EQ(Run({QStringLiteral("/KILL")}).exitCode, 0);

    for (QProcess* process : product)
        EXPECT_FALSE(IsRunning(process)) << process->program().toStdString();
    EXPECT_TRUE(IsRunning(other));
    EXPECT_TRUE(FakeLog().contains(QStringLiteral("LunetraInternetService /stop")));
}

TEST_F(DeviceToolTest, KillByPathEndsOnlyProgramsDirectlyInTheInstallFolder)
{
    QTemporaryDir elsewhere;
    QProcess* first = Start(PlaceFake(Installed(QStringLiteral("First"))), {QStringLiteral("--block")});
    QProcess* second = Start(PlaceFake(Installed(QStringLiteral("Second"))), {QStringLiteral("--block")});
    QProcess* nested = Start(PlaceFake(Installed(QStringLiteral("sub/Nested"))), {QStringLiteral("--block")});
    QProcess* outside = Start(PlaceFake(elsewhere.filePath(QStringLiteral("First"))), {QStringLiteral("--block")});

    // Another folder is refused outright, even one holding programs.
    EXPECT_EQ(Run({QStringLiteral("/kill_process_by_path"), elsewhere.path()}).exitCode, 0);
    EXPECT_TRUE(IsRunning(outside));

    EXPECT_EQ(Run({QStringLiteral("/kill_process_by_path"), install_.path()}).exitCode, 2);
    EXPECT_FALSE(IsRunning(first));
    EXPECT_FALSE(IsRunning(second));
    EXPECT_TRUE(IsRunning(nested));
    EXPECT_TRUE(IsRunning(outside));
}

TEST_F(DeviceToolTest, FirmwareLockKeepsASecondFirmwareOperationOut)
{
    const QString content = Installed(QStringLiteral("Content.00000002/FirmwareFlasherData.PelkoWqKavo"));
    ASSERT_TRUE(QDir().mkpath(content));
    PlaceFake(Installed(QStringLiteral("LunetraInternetService")));
    PlaceFake(programFolder_ + QStringLiteral("/FirmwareFlasher"));
    QTemporaryDir samsung;
    PlaceFake(samsung.filePath(QStringLiteral("Firmware/FWUpdate")));
    ASSERT_EQ(lunetra_installer_add_product(
                  kSamsungUpgradeCode, "{11111111-2222-3333-4444-555555555555}", samsung.path().toUtf8().constData()),
        0);

    QProcess* flashing = Start(tool_.Path(),
        {QStringLiteral("/launch_firmware_flasher"), content, QStringLiteral("--block"), QStringLiteral("--exit=7")},
        QStringLiteral("FirmwareFlasher"));
    // The lock the service program looks for.
    EXPECT_TRUE(Platform::NamedMutex::IsHeld(QLatin1String(kFirmwareLock)));

    EXPECT_EQ(Run({QStringLiteral("/update_samsung_firmware"), QStringLiteral("/samsung_path=") + samsung.path(),
                      QStringLiteral("/device=U200"), QStringLiteral("/lnt_lang=English")})
                  .exitCode,
        1);

    flashing->closeWriteChannel();
    ASSERT_TRUE(flashing->waitForFinished(kWaitMs));
    EXPECT_EQ(flashing->exitCode(), 7);
    EXPECT_FALSE(Platform::NamedMutex::IsHeld(QLatin1String(kFirmwareLock)));
    EXPECT_EQ(FakeLog(),
        QStringList({QStringLiteral("LunetraInternetService /stop"),
            QStringLiteral("FirmwareFlasher ") + content + QStringLiteral(" --block --exit=7"),
            QStringLiteral("LunetraInternetService /start")}));
}

TEST_F(DeviceToolTest, RefusedFirmwareOperationsLeaveTheServiceAlone)
{
    const QString content = Installed(QStringLiteral("Content/FirmwareFlasherData.LunetraWqKavo"));
    ASSERT_TRUE(QDir().mkpath(content));
    ASSERT_TRUE(QDir().mkpath(Installed(QStringLiteral("Other"))));
    PlaceFake(Installed(QStringLiteral("LunetraInternetService")));
    PlaceFake(programFolder_ + QStringLiteral("/FirmwareFlasher"));
    const QString flash = QStringLiteral("/launch_firmware_flasher");
    const struct
    {
        QStringList arguments;
        int exitCode;
    } cases[] = {
        {{QStringLiteral("/update_samsung_firmware"), QStringLiteral("/device=U200"),
             QStringLiteral("/lnt_lang=English")},
            1},
        // Every option, but no Samsung software recorded by its installer.
        {{QStringLiteral("/update_samsung_firmware"), QStringLiteral("/samsung_path=") + install_.path(),
             QStringLiteral("/device=U200"), QStringLiteral("/lnt_lang=English")},
            1},
        {{flash}, 87},
        {{flash, Installed(QStringLiteral("Other"))}, 87},
        {{flash, content + QStringLiteral("/../../Other")}, 87},
        {{flash, content, QString(1000, QLatin1Char('x'))}, 206},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Run(c.arguments).exitCode, c.exitCode) << c.arguments.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(FakeLog().isEmpty()) << FakeLog().join(QLatin1Char('\n')).toStdString();
}

TEST_F(DeviceToolTest, SamsungToolRunsFromTheRecordedFolderWithItsCommandLine)
{
    QTemporaryDir samsung, caller;
    PlaceFake(samsung.filePath(QStringLiteral("Firmware/FWUpdate")));
    PlaceFake(caller.filePath(QStringLiteral("Firmware/FWUpdate")));
    ASSERT_EQ(lunetra_installer_add_product(
                  kSamsungUpgradeCode, "{11111111-2222-3333-4444-555555555555}", samsung.path().toUtf8().constData()),
        0);
    const QString s = samsung.path();
    const QString common = QStringLiteral(" -update W -runby RunUpdate -language ");
    const struct
    {
        const char* device;
        const char* language;
        const char* locale;
        QString expected;
    } cases[] = {
        {"u200", "English", "C",
            QStringLiteral("FWUpdate -authkey examplekey -mymodel SWC-U200 -binpath ") + s
                + QStringLiteral("/Firmware/SWC-U200") + common + QStringLiteral("English -leavefw")},
        {"E100", "russian", "ru_RU.UTF-8",
            QStringLiteral("FWUpdate -authkey examplekey -mymodel SWC-E100SCT -binpath ") + s
                + QStringLiteral("/Firmware/SWC-E100") + common + QStringLiteral("Russian -leavefw")},
        // Russian asked on a system whose code page is not Cyrillic; a model without options.
        {"X9", "Russian", "en_US.UTF-8",
            QStringLiteral("FWUpdate -authkey examplekey") + common + QStringLiteral("English -leavefw")},
    };
    for (const auto& c : cases) {
        QFile::remove(root_.File(QStringLiteral("fake-programs.log")));
        // The options in any order; the caller's folder is not where the tool comes from.
        EXPECT_EQ(Run({QStringLiteral("/update_samsung_firmware"), QStringLiteral("/lnt_lang=") + c.language,
                          QStringLiteral("/samsung_path=") + caller.path(), QStringLiteral("/device=") + c.device},
                      {QStringLiteral("LC_ALL=") + c.locale})
                      .exitCode,
            0);
        EXPECT_EQ(FakeLog(), QStringList{c.expected}) << c.device;
    }
}

class StorageTest : public DeviceToolTest
{
protected:
    QString Usb(const QString& entry) const
    {
        return root_.File(QStringLiteral("system/sys/bus/usb/devices/") + entry);
    }

    void AddDevice(const QString& name, const char* vid, const char* pid)
    {
        ASSERT_TRUE(WriteTestFile(Usb(name + QStringLiteral("/idVendor")), QByteArray(vid) + '\n'));
        ASSERT_TRUE(WriteTestFile(Usb(name + QStringLiteral("/idProduct")), QByteArray(pid) + '\n'));
    }

    void AddInterface(const QString& name, const char* number, const char* authorized)
    {
        ASSERT_TRUE(WriteTestFile(Usb(name + QStringLiteral("/bInterfaceNumber")), QByteArray(number) + '\n'));
        ASSERT_TRUE(WriteTestFile(Usb(name + QStringLiteral("/authorized")), QByteArray(authorized) + '\n'));
    }

    QByteArray Authorized(const QString& name) const
    {
        return ReadTestFile(Usb(name + QStringLiteral("/authorized"))).trimmed();
    }

    // The configuration flags recorded for a device instance; -1 when there is no record.
    static long long Flags(const char* instanceId)
    {
        uint32_t value = 0;
        const QByteArray key = QByteArray("System\\CurrentControlSet\\Enum\\") + instanceId;
        return lunetra_registry_get_dword(LUNETRA_HIVE_MACHINE, key.constData(), "ConfigFlags", &value)
            ? static_cast<long long>(value)
            : -1;
    }
};

TEST_F(StorageTest, DisableSwitchesOffOnlyTheFamilysStorageInterfaces)
{
    AddDevice(QStringLiteral("1-1"), "04e8", "6761");
    AddInterface(QStringLiteral("1-1:1.0"), "00", "1");
    AddInterface(QStringLiteral("1-1:1.1"), "01", "1");
    AddDevice(QStringLiteral("1-2"), "04e9", "6761");
    AddInterface(QStringLiteral("1-2:1.1"), "01", "0");
    AddDevice(QStringLiteral("2-1"), "0408", "ea42");
    AddInterface(QStringLiteral("2-1:1.0"), "00", "1");

    EXPECT_EQ(Run({QStringLiteral("/disable_samsung_storage")}).exitCode, 0);

    EXPECT_EQ(Authorized(QStringLiteral("1-1:1.1")), "0");
    EXPECT_EQ(Flags("USB\\VID_04E8&PID_6761&MI_01\\1-1:1.1"), 1);
    EXPECT_EQ(Authorized(QStringLiteral("1-1:1.0")), "1");
    EXPECT_EQ(Authorized(QStringLiteral("2-1:1.0")), "1");
    // One already off is left as it is.
    EXPECT_EQ(Flags("USB\\VID_04E9&PID_6761&MI_01\\1-2:1.1"), -1);

    EXPECT_EQ(Run({QStringLiteral("/disable_lunetra_wq_kavo_storage")}).exitCode, 0);
    EXPECT_EQ(Authorized(QStringLiteral("2-1:1.0")), "0");
    EXPECT_EQ(Run({QStringLiteral("/enable_pelko_wq_kavo_storage")}).exitCode, 0);
    EXPECT_EQ(Authorized(QStringLiteral("2-1:1.0")), "0");
    EXPECT_EQ(Run({QStringLiteral("/enable_lunetra_wq_kavo_storage")}).exitCode, 0);
    EXPECT_EQ(Authorized(QStringLiteral("2-1:1.0")), "1");
}

TEST_F(StorageTest, EnableSwitchesOnPresentInterfacesAndClearsTheRecordsOfAbsentOnes)
{
    AddDevice(QStringLiteral("1-1"), "04e8", "6761");
    AddInterface(QStringLiteral("1-1:1.1"), "01", "1");
    AddDevice(QStringLiteral("3-4"), "04e9", "6761");
    AddInterface(QStringLiteral("3-4:1.1"), "01", "1");
    ASSERT_EQ(Run({QStringLiteral("/disable_samsung_storage")}).exitCode, 0);
    ASSERT_EQ(Flags("USB\\VID_04E9&PID_6761&MI_01\\3-4:1.1"), 1);
    // The second modem goes away while off.
    ASSERT_TRUE(QDir(Usb(QStringLiteral("3-4"))).removeRecursively());
    ASSERT_TRUE(QDir(Usb(QStringLiteral("3-4:1.1"))).removeRecursively());

    EXPECT_EQ(Run({QStringLiteral("/enable_samsung_storage")}).exitCode, 0);

    EXPECT_EQ(Authorized(QStringLiteral("1-1:1.1")), "1");
    EXPECT_EQ(Flags("USB\\VID_04E8&PID_6761&MI_01\\1-1:1.1"), 0);
    EXPECT_EQ(Flags("USB\\VID_04E9&PID_6761&MI_01\\3-4:1.1"), 0);
}

// The kernel authorizes a re-plugged interface again; the rule udev applies as it appears is what
// keeps a disabled one off, so the rules follow the records, absent devices' included.
TEST_F(StorageTest, DisabledRecordsBecomeTheRulesThatSwitchARePluggedInterfaceOff)
{
    const QString rules = root_.File(QStringLiteral("system/etc/udev/rules.d/70-lunetra-storage.rules"));
    auto rule = [](const char* entry, const char* vid, const char* pid, const char* number) {
        return QStringLiteral("ACTION==\"add\", SUBSYSTEM==\"usb\", ENV{DEVTYPE}==\"usb_interface\", KERNEL==\"%1\", "
                              "ATTRS{idVendor}==\"%2\", ATTRS{idProduct}==\"%3\", ATTR{bInterfaceNumber}==\"%4\", "
                              "ATTR{authorized}=\"0\"")
            .arg(QLatin1String(entry), QLatin1String(vid), QLatin1String(pid), QLatin1String(number));
    };
    auto lines = [&rules] {
        return QString::fromLatin1(ReadTestFile(rules)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    };
    AddDevice(QStringLiteral("1-1"), "04E8", "6761");
    AddInterface(QStringLiteral("1-1:1.1"), "01", "1");
    AddDevice(QStringLiteral("2-1.4"), "0408", "ea42");
    AddInterface(QStringLiteral("2-1.4:1.0"), "00", "1");

    ASSERT_EQ(Run({QStringLiteral("/disable_samsung_storage")}).exitCode, 0);
    EXPECT_EQ(lines(), QStringList{rule("1-1:1.1", "04e8", "6761", "01")});
    ASSERT_EQ(Run({QStringLiteral("/disable_lunetra_wq_kavo_storage")}).exitCode, 0);
    EXPECT_EQ(lines().size(), 2);
    EXPECT_TRUE(lines().contains(rule("2-1.4:1.0", "0408", "ea42", "00")));

    // Unplugged while off: enabling clears its record, and its rule goes with it.
    ASSERT_TRUE(QDir(Usb(QStringLiteral("1-1"))).removeRecursively());
    ASSERT_TRUE(QDir(Usb(QStringLiteral("1-1:1.1"))).removeRecursively());
    ASSERT_EQ(Run({QStringLiteral("/enable_samsung_storage")}).exitCode, 0);
    EXPECT_EQ(lines(), QStringList{rule("2-1.4:1.0", "0408", "ea42", "00")});

    ASSERT_EQ(Run({QStringLiteral("/enable_lunetra_wq_kavo_storage")}).exitCode, 0);
    EXPECT_FALSE(QFileInfo::exists(rules));
}

TEST_F(StorageTest, ProbeFindsTheSetsDevicesAnywhereOnTheBuses)
{
    const struct
    {
        const char* vid;
        const char* pid;
        int ep, kp;
    } cases[] = {
        {"8086", "0180", 0, 1},
        {"8086", "1406", 0, 1},
        {"8086", "0186", 1, 0},
        {"8087", "07d9", 1, 0},
        {"8087", "0180", 1, 1},
    };
    // No USB folder at all: nothing found.
    EXPECT_EQ(Run({QStringLiteral("/check_intel_ep")}).exitCode, 1);
    EXPECT_EQ(Run({QStringLiteral("/check_intel_kp")}).exitCode, 1);
    AddDevice(QStringLiteral("usb1"), "1d6b", "0002");
    AddDevice(QStringLiteral("1-1"), "05e3", "0608");
    for (const auto& c : cases) {
        // Behind the external hub at 1-1.
        AddDevice(QStringLiteral("1-1.3"), c.vid, c.pid);
        EXPECT_EQ(Run({QStringLiteral("/check_intel_ep")}).exitCode, c.ep) << c.vid << ':' << c.pid;
        EXPECT_EQ(Run({QStringLiteral("/check_intel_kp")}).exitCode, c.kp) << c.vid << ':' << c.pid;
    }
}

class RootCertificateTest : public DeviceToolTest
{
protected:
    void SetUp() override
    {
        DeviceToolTest::SetUp();
        ASSERT_TRUE(files_.isValid());
        ASSERT_TRUE(
            WriteTestFile(Store() + QStringLiteral("/root.pem"), SigningTool::TestPki::Get().root.certificatePem));
    }

    // A certificate file as DER; signed by the signer with its chain when one is given.
    QString Certificate(const QString& name, const SigningTool::Credential& certificate,
        const SigningTool::Credential* signer = nullptr, const QList<SigningTool::Credential>& chain = {})
    {
        const QString path = files_.filePath(name);
        EXPECT_TRUE(WriteTestFile(path, certificate.CertificateDer()));
        if (signer) {
            EXPECT_TRUE(SigningTool::Signer::WriteDetachedSignature(path, *signer, chain));
        }
        return path;
    }

    QString Store() const { return root_.File(QStringLiteral("machine/config/TrustedRoots")); }

    QStringList Added() const
    {
        QStringList names = QDir(Store()).entryList(QDir::Files, QDir::Name);
        names.removeAll(QStringLiteral("root.pem"));
        return names;
    }

    static QString StoredName(const QString& der)
    {
        return QString::fromLatin1(QCryptographicHash::hash(ReadTestFile(der), QCryptographicHash::Sha256).toHex())
            + QStringLiteral(".pem");
    }

    QTemporaryDir files_;
};

TEST_F(RootCertificateTest, OnlyACertificateSignedUnderTheTrustStoreIsAdded)
{
    const SigningTool::TestPki& pki = SigningTool::TestPki::Get();
    const QString vouched = Certificate(QStringLiteral("vouched.der"), pki.reserved, &pki.signer, {pki.customer});

    const QString foreign =
        Certificate(QStringLiteral("foreign.der"), pki.stranger, &pki.strangerSigner, {pki.stranger});
    const QString bare = Certificate(QStringLiteral("unsigned.der"), pki.stranger);
    // A good signature, but over other bytes.
    const QString swapped = Certificate(QStringLiteral("swapped.der"), pki.stranger);
    ASSERT_TRUE(QFile::copy(vouched + QStringLiteral(".p7s"), swapped + QStringLiteral(".p7s")));
    const QString garbage = files_.filePath(QStringLiteral("garbage.der"));
    ASSERT_TRUE(WriteTestFile(garbage, "not a certificate"));
    ASSERT_TRUE(SigningTool::Signer::WriteDetachedSignature(garbage, pki.signer, {pki.customer}));

    const struct
    {
        QString file;
        int exitCode;
    } refused[] = {
        {foreign, 5},
        {bare, 5},
        {swapped, 5},
        {garbage, 13},
        {files_.filePath(QStringLiteral("missing.der")), 2},
    };
    for (const auto& c : refused)
        EXPECT_EQ(Run({QStringLiteral("/add_root_ca"), c.file}).exitCode, c.exitCode) << c.file.toStdString();
    EXPECT_TRUE(Added().isEmpty());

    EXPECT_EQ(Run({QStringLiteral("/add_root_ca"), vouched}).exitCode, 0);
    // Again: the same file is replaced, not doubled.
    EXPECT_EQ(Run({QStringLiteral("/add_root_ca"), vouched}).exitCode, 0);
    ASSERT_EQ(Added(), QStringList{StoredName(vouched)});
    EXPECT_EQ(ReadTestFile(Store() + QLatin1Char('/') + StoredName(vouched)), pki.reserved.certificatePem);
}

TEST_F(DeviceToolTest, CreateRegKeyLeavesTheKeyWritableOnlyByItsOwner)
{
    const QString config = root_.File(QStringLiteral("machine/config"));
    ASSERT_TRUE(QDir().mkpath(config));
    ::chmod(config.toLocal8Bit().constData(), 0777);

    EXPECT_EQ(Run({QStringLiteral("/create_reg_key")}).exitCode, 0);

    char hive[4096];
    ASSERT_GE(lunetra_registry_hive_path(LUNETRA_HIVE_MACHINE, hive, sizeof hive), 0);
    EXPECT_TRUE(QString::fromLocal8Bit(ReadTestFile(QString::fromLocal8Bit(hive)))
                    .contains(QStringLiteral("[Software\\Lunetra\\Lunetra Internet]")));
    struct stat st;
    ASSERT_EQ(::stat(hive, &st), 0);
    EXPECT_EQ(st.st_mode & 022, 0u);
    ASSERT_EQ(::stat(config.toLocal8Bit().constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 022, 0u);
}

TEST_F(DeviceToolTest, RemoveOldSamsungSoftwareTakesOffBothRelatedProducts)
{
    const char* first = "{B30489A0-7C13-485D-944E-2C61364B0EDB}";
    const char* second = "{29B0D46A-FF1E-430F-8075-B2AB3166C30D}";
    ASSERT_EQ(lunetra_installer_add_product(first, "{00000000-0000-0000-0000-000000000001}", "/opt/a"), 0);
    ASSERT_EQ(lunetra_installer_add_product(second, "{00000000-0000-0000-0000-000000000002}", nullptr), 0);
    ASSERT_EQ(
        lunetra_installer_add_product(kSamsungUpgradeCode, "{00000000-0000-0000-0000-000000000003}", "/opt/c"), 0);

    EXPECT_EQ(Run({QStringLiteral("/remove_old_samsung_lnt")}).exitCode, 0);

    char product[64];
    EXPECT_EQ(lunetra_installer_related_product(first, product, sizeof product), 0);
    EXPECT_EQ(lunetra_installer_related_product(second, product, sizeof product), 0);
    EXPECT_EQ(lunetra_installer_product_string(
                  "{00000000-0000-0000-0000-000000000001}", "InstallLocation", product, sizeof product),
        0);
    ASSERT_EQ(lunetra_installer_related_product(kSamsungUpgradeCode, product, sizeof product), 1);
    EXPECT_STREQ(product, "{00000000-0000-0000-0000-000000000003}");
}

}
