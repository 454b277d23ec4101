#include "LoggedTest.h"
#include "TestPrograms.h"

#include "MainService.h"
#include "ServiceProgramLauncher.h"
#include "Update/UpdaterLauncher.h"

#include "Platform/Trust.h"

#include "Signer.h"
#include "TestPki.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileSystemWatcher>
#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>

using namespace Tovik;
using namespace Tovik::Network;
using Tovik::Update::UpdaterLauncher;

TEST(NetworkIdOfImsi, CountryAndNetworkCodeAsANumber)
{
    const struct
    {
        const char* imsi;
        unsigned int id;
    } cases[] = {
        {"001010123456789", 101}, {"250017000000001", 25001}, {"", 0}, {"0010", 10}, {"20a01999", 0}, {"-1234567", 0}};
    for (const auto& c : cases)
        EXPECT_EQ(c.id, MainService::NetworkIdOfImsi(QLatin1String(c.imsi))) << c.imsi;
}

TEST(TargetingIdentities, ChosenByTechnology)
{
    DeviceInfo info;
    info.SetMacAddress(QStringLiteral("00:1D:E1:0A:2B:3C"));
    info.SetImsi(QStringLiteral("001010123456789"));
    info.SetImei(QStringLiteral("356938035643809"));
    info.SetIccid(QStringLiteral("89010100001234567890"));
    const struct
    {
        NETWORK_TECHNOLOGY technology;
        const char* current; // imsi|imei|iccid|mac
        const char* cached;  // the same and the short device id; "-" when the cache is left alone
    } cases[] = {
        {NETWORK_TECHNOLOGY_Unknown, "|||", "-"},
        {NETWORK_TECHNOLOGY_Wimax, "|||001DE10A2B3C", "|||001DE10A2B3C|001DE10A2B3C"},
        {NETWORK_TECHNOLOGY_Lte, "001010123456789|356938035643809|89010100001234567890|",
            "001010123456789|356938035643809|89010100001234567890||0123456789"},
        {NETWORK_TECHNOLOGY_3g, "001010123456789|356938035643809|89010100001234567890|",
            "001010123456789|356938035643809|89010100001234567890||001010123456789"},
        {NETWORK_TECHNOLOGY_Cdma2000, "|||", "||||"},
    };
    for (const auto& c : cases) {
        System::PlainTextProperties parameters;
        ASSERT_TRUE(MainService::BuildIdentityParameters(c.technology, info, &parameters)) << c.technology;
        QStringList current, cached;
        for (const char* key : {"imsi", "imei", "iccid", "mac"})
            current << parameters.GetString(QStringLiteral("current_") + QLatin1String(key), QStringLiteral("?"));
        EXPECT_EQ(c.current, current.join(QLatin1Char('|')).toStdString()) << c.technology;
        if (QLatin1String(c.cached) == QLatin1String("-")) {
            EXPECT_FALSE(parameters.Contains(QStringLiteral("cached_imsi"))) << c.technology;
            continue;
        }
        for (const char* key : {"imsi", "imei", "iccid", "mac", "short_device_id"})
            cached << parameters.GetString(QStringLiteral("cached_") + QLatin1String(key), QStringLiteral("?"));
        EXPECT_EQ(c.cached, cached.join(QLatin1Char('|')).toStdString()) << c.technology;
    }
}

TEST(TargetingIdentities, AnUnexpectedTechnologyChangesNothing)
{
    System::PlainTextProperties parameters;
    EXPECT_FALSE(MainService::BuildIdentityParameters(NETWORK_TECHNOLOGY_Wifi, DeviceInfo(), &parameters));
    EXPECT_FALSE(parameters.Contains(QStringLiteral("current_imsi")));
    EXPECT_FALSE(parameters.Contains(QStringLiteral("cached_imsi")));
}

namespace {

// A signed setup program in a folder of the test's own, trusted as the superuser's would be.
class UpdaterLaunchTest : public LoggedTest
{
protected:
    void SetUp() override
    {
        LoggedTest::SetUp();
        const QString store = Platform::Trust::TrustStoreDir();
        ASSERT_TRUE(QDir().mkpath(store));
        QFile root(store + QStringLiteral("/root.pem"));
        ASSERT_TRUE(root.open(QIODevice::WriteOnly));
        root.write(SigningTool::TestPki::Get().root.certificatePem);
        root.close();
        folder_ = root_.File(QStringLiteral("Setup Files"));
        ASSERT_TRUE(QDir().mkpath(folder_));
        ASSERT_EQ(0, ::chmod(QFile::encodeName(folder_).constData(), 0755));
        QFile::remove(folder_ + QStringLiteral("/setup"));
        program_ = WriteSigned(QStringLiteral("setup"), "setup program");
        ASSERT_EQ(0, ::chmod(QFile::encodeName(program_).constData(), 0644));
        UpdaterLauncher::SetTrustedOwner(int(::getuid()));
        UpdaterLauncher::SetStarter([this](const QString& commandLine) {
            started_ << commandLine;
            return startSucceeds_;
        });
        UpdaterLauncher::RecordOffer(this, folder_, QStringLiteral("setup"), QStringLiteral("/silent /lang=en"));
    }
    void TearDown() override
    {
        UpdaterLauncher::ForgetConnection(this);
        UpdaterLauncher::SetStarter(UpdaterLauncher::Starter());
        UpdaterLauncher::SetTrustedOwner(-1);
        LoggedTest::TearDown();
    }
    QString WriteSigned(const QString& name, const QByteArray& content)
    {
        QFile file(folder_ + QLatin1Char('/') + name);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        file.close();
        const SigningTool::TestPki& pki = SigningTool::TestPki::Get();
        EXPECT_TRUE(SigningTool::Signer::WriteDetachedSignature(file.fileName(), pki.signer, {pki.customer}));
        return file.fileName();
    }

    QString folder_;
    QString program_;
    QStringList started_;
    bool startSucceeds_ = true;
};

}

TEST_F(UpdaterLaunchTest, StartsTheOfferedSetupWithTheRecordedArguments)
{
    EXPECT_EQ(UpdaterLauncher::RESULT_Started, UpdaterLauncher::Launch(this, folder_, QStringLiteral("setup")));
    // The path has a blank: quoted, so it stays one argument.
    EXPECT_EQ(QStringList{QLatin1Char('"') + program_ + QStringLiteral("\" /silent /lang=en")}, started_);

    startSucceeds_ = false;
    EXPECT_EQ(UpdaterLauncher::RESULT_StartFailed, UpdaterLauncher::Launch(this, folder_, QStringLiteral("setup")));
    EXPECT_EQ(2, started_.size());
}

TEST_F(UpdaterLaunchTest, RefusesWhatTheServiceDidNotOfferOrCannotTrust)
{
    int other = 0;
    const struct
    {
        const char* what;
        std::function<void()> arrange;
        const void* connection;
        QString command;
        UpdaterLauncher::RESULT result;
    } cases[] = {
        {"another program", [] {}, this, QStringLiteral("../setup"), UpdaterLauncher::RESULT_NotOffered},
        {"another connection", [] {}, &other, QStringLiteral("setup"), UpdaterLauncher::RESULT_NotOffered},
        {"changed after signing",
            [this] {
                QFile file(program_);
                ASSERT_TRUE(file.open(QIODevice::Append));
                file.write("x");
            },
            this, QStringLiteral("setup"), UpdaterLauncher::RESULT_NotSigned},
        {"folder others may write", [this] { ASSERT_EQ(0, ::chmod(QFile::encodeName(folder_).constData(), 0777)); },
            this, QStringLiteral("setup"), UpdaterLauncher::RESULT_UnsafeLocation},
        {"program others may write", [this] { ASSERT_EQ(0, ::chmod(QFile::encodeName(program_).constData(), 0666)); },
            this, QStringLiteral("setup"), UpdaterLauncher::RESULT_UnsafeLocation},
        {"a link in its place",
            [this] {
                const QString real = WriteSigned(QStringLiteral("real"), "setup program");
                ASSERT_TRUE(QFile::remove(program_));
                ASSERT_TRUE(QFile::link(real, program_));
                ASSERT_TRUE(QFile::copy(real + QStringLiteral(".p7s"), program_ + QStringLiteral(".p7s"))
                    || QFile::exists(program_ + ".p7s"));
            },
            this, QStringLiteral("setup"), UpdaterLauncher::RESULT_UnsafeLocation},
        {"owner not trusted",
            [this] {
                UpdaterLauncher::SetTrustedOwner(-1);
                // The superuser's files are trusted: as the superuser, hand the program to nobody.
                if (::getuid() == 0) {
                    ASSERT_EQ(0, ::chown(QFile::encodeName(program_).constData(), 65534, 65534));
                }
            },
            this, QStringLiteral("setup"), UpdaterLauncher::RESULT_UnsafeLocation},
    };
    for (const auto& c : cases) {
        TearDown();
        SetUp();
        c.arrange();
        EXPECT_EQ(c.result, UpdaterLauncher::Launch(c.connection, folder_, c.command)) << c.what;
        if (c.result != UpdaterLauncher::RESULT_Started) {
            EXPECT_TRUE(started_.isEmpty()) << c.what;
        }
        started_.clear();
    }
}

TEST_F(UpdaterLaunchTest, AQuoteInThePathIsRefused)
{
    const QString quoted = root_.File(QStringLiteral("a\"b"));
    ASSERT_TRUE(QDir().mkpath(quoted));
    ASSERT_EQ(0, ::chmod(QFile::encodeName(quoted).constData(), 0755));
    folder_ = quoted;
    WriteSigned(QStringLiteral("setup"), "setup program");
    UpdaterLauncher::RecordOffer(this, quoted, QStringLiteral("setup"), QString());
    EXPECT_EQ(UpdaterLauncher::RESULT_UnsafeLocation, UpdaterLauncher::Launch(this, quoted, QStringLiteral("setup")));
    EXPECT_TRUE(started_.isEmpty());
}

// The service program is started detached, with the switch as its one argument.
TEST(ServiceProgramLauncher, StartsTheProgramWithTheSwitchAlone)
{
    TestRoot root;
    // The test program is not the service program: nothing is started for it.
    EXPECT_FALSE(ServiceProgramLauncher::Start(QStringLiteral("/restart")));

    const QString record = root.File(QStringLiteral("arguments"));
    qputenv("RECORDED_ARGUMENTS", QFile::encodeName(record));
    ServiceProgramLauncher::SetProgram(TestProgramPath(QStringLiteral("ArgumentRecorder")));
    QFileSystemWatcher watcher({root.Path()});
    QEventLoop loop;
    QObject::connect(&watcher, &QFileSystemWatcher::directoryChanged, &loop, &QEventLoop::quit);
    const bool started = ServiceProgramLauncher::Start(QStringLiteral("/disable_conflicting_services"));
    ServiceProgramLauncher::SetProgram(QString());
    ASSERT_TRUE(started);
    QElapsedTimer waited;
    waited.start();
    while (!QFile::exists(record) && waited.elapsed() < 30000) {
        QTimer::singleShot(1000, &loop, &QEventLoop::quit); // bounds a change that came before the wait
        loop.exec();
    }
    ASSERT_TRUE(QFile::exists(record));
    QFile file(record);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QByteArray("/disable_conflicting_services\n"), file.readAll());
    qunsetenv("RECORDED_ARGUMENTS");
}
