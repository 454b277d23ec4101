#include "TestRoot.h"

#include "ServiceSettings.h"
#include "System/DateTime.h"
#include "System/RegistryUtils.h"
#include "System/Settings.h"

#include "Platform/Paths.h"

#include <QFileInfo>
#include <QRegularExpression>

using namespace Tovik;
using System::RegistryUtils;
using System::Settings;

namespace {

class ServiceSettingsTest : public RootedTest
{
protected:
    void SetUp() override { Settings::InitializeSettings(ServiceSettings::ProductRoot); }

    static QString MachineString(const char* key, const char* name)
    {
        return RegistryUtils::ReadStringVariable(
            HKEY_LOCAL_MACHINE, QLatin1String(key), QLatin1String(name), QString(), System::REGISTRY_REDIRECTION_64);
    }
};

TEST_F(ServiceSettingsTest, IdentitiesAreMadeOnceAndKept)
{
    const QString installation = ServiceSettings::GetInstallationId();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"))
                    .match(installation)
                    .hasMatch())
        << installation.toStdString();
    EXPECT_EQ(installation, ServiceSettings::GetInstallationId());

    // A machine id of the older key is taken over by the shared one.
    RegistryUtils::WriteStringVariable(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Lunetra"),
        QStringLiteral("MachineId"), QStringLiteral("older-id"), System::REGISTRY_REDIRECTION_64);
    EXPECT_EQ(QStringLiteral("older-id"), ServiceSettings::GetMachineId());
    EXPECT_EQ(QStringLiteral("older-id"), MachineString("Software\\Tovik", "MachineId"));
    RegistryUtils::WriteStringVariable(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Tovik"),
        QStringLiteral("MachineId"), QStringLiteral("shared-id"), System::REGISTRY_REDIRECTION_64);
    EXPECT_EQ(QStringLiteral("shared-id"), ServiceSettings::GetMachineId());
}

TEST_F(ServiceSettingsTest, FirstStartIsRecordedOnceADay)
{
    ServiceSettings::Initialize();
    EXPECT_EQ(0, ServiceSettings::GetDaysFromFirstStart());
    EXPECT_NE(0u, Settings::GetGlobalQword(QStringLiteral("FirstStartTime"), 0));

    const System::DateTime yesterday = System::DateTime::Now().AddDays(true, -1);
    Settings::SetGlobalQword(QStringLiteral("FirstStartTime"), static_cast<quint64>(yesterday.GetValue()));
    EXPECT_EQ(1, ServiceSettings::GetDaysFromFirstStart());
    ServiceSettings::Initialize();
    EXPECT_EQ(
        static_cast<quint64>(yesterday.GetValue()), Settings::GetGlobalQword(QStringLiteral("FirstStartTime"), 0));

    // A first start in the future counts as today.
    Settings::SetGlobalQword(
        QStringLiteral("FirstStartTime"), static_cast<quint64>(System::DateTime::Now().AddDays(true, 3).GetValue()));
    EXPECT_EQ(0, ServiceSettings::GetDaysFromFirstStart());
}

TEST_F(ServiceSettingsTest, FlushIntervalOutsideItsRangeGivesTheDefault)
{
    const struct
    {
        unsigned int stored;
        unsigned int used;
    } cases[] = {{0, 30000}, {1, 1}, {3599999, 3599999}, {3600000, 30000}, {0xFFFFFFFFu, 30000}};
    for (const auto& c : cases) {
        Settings::SetGlobalDword(QStringLiteral("RawStatisticsFlushInterval"), c.stored);
        EXPECT_EQ(c.used, ServiceSettings::GetRawStatisticsFlushInterval()) << c.stored;
    }
}

TEST_F(ServiceSettingsTest, InstallLocationFallsBackToTheMachineDataFolderUnderTheRoot)
{
    const QString data = Platform::Paths::MachineDataDir();
    ASSERT_TRUE(data.startsWith(Platform::Paths::Root() + QLatin1Char('/')));
    EXPECT_EQ(data + QLatin1Char('/'), ServiceSettings::GetInstallLocation());
    EXPECT_TRUE(QFileInfo(data).isDir());
    RegistryUtils::WriteStringVariable(HKEY_LOCAL_MACHINE,
        QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tovik Lunetra Internet"),
        QStringLiteral("InstallLocation"), QStringLiteral("/opt/lunetra/"), System::REGISTRY_REDIRECTION_64);
    EXPECT_EQ(QStringLiteral("/opt/lunetra/"), ServiceSettings::GetInstallLocation());
}

TEST_F(ServiceSettingsTest, TimesAreNeverUntilWrittenAndKeyedValuesStayApart)
{
    EXPECT_EQ(System::DateTime::MinValue, ServiceSettings::GetTrafficLastUpdateTime());
    EXPECT_EQ(System::DateTime::MinValue, ServiceSettings::GetDeviceLastPlugTime(QStringLiteral("HUAWEI")));
    EXPECT_EQ(
        System::DateTime::MinValue, ServiceSettings::GetPhoneNumberLastUpdateTime(QStringLiteral("250990000000001")));

    const System::DateTime time(1700000000);
    ServiceSettings::SetDeviceLastPlugTime(QStringLiteral("HUAWEI"), time);
    ServiceSettings::SetPhoneNumber(QStringLiteral("250990000000001"), QStringLiteral("+79990000001"));
    ServiceSettings::SetPhoneNumberLastUpdateTime(QStringLiteral("250990000000001"), time);
    EXPECT_EQ(time, ServiceSettings::GetDeviceLastPlugTime(QStringLiteral("HUAWEI")));
    EXPECT_EQ(System::DateTime::MinValue, ServiceSettings::GetDeviceLastPlugTime(QStringLiteral("ARVELLE")));
    EXPECT_EQ(QStringLiteral("+79990000001"),
        Settings::GetGlobalString(QStringLiteral("PhoneNumbers"), QStringLiteral("250990000000001"), QString()));
    EXPECT_EQ(static_cast<quint64>(time.GetValue()),
        Settings::GetGlobalQword(QStringLiteral("PhoneNumbers"), QStringLiteral("250990000000001_LastUpdateTime"), 0));
    EXPECT_EQ(1700000000u, Settings::GetGlobalQword(QStringLiteral("DeviceLastPlugTime_HUAWEI"), 0));
}

}
