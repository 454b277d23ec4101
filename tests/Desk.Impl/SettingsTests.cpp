#include "VozidSettings.h"

#include "System/Environment.h"
#include "System/RegistryUtils.h"
#include "System/Settings.h"

#include "TestRoot.h"

#include <QRegularExpression>

using Tovik::VozidSettings;
using Tovik::System::RegistryUtils;
using Tovik::System::Settings;

namespace {

const Tovik::System::REGISTRY_REDIRECTION kView = Tovik::System::REGISTRY_REDIRECTION_64;

class SettingsTest : public RootedTest
{
protected:
    void SetUp() override { VozidSettings::InitializeSettings(); }
};

TEST_F(SettingsTest, KeyVersionIsRaisedToTheProductVersionOnly)
{
    const struct
    {
        const char* stored;
        const char* after;
    } cases[] = {{"", "2.3.5.4210"}, {"1.0", "2.3.5.4210"}, {"2.3.5.4210", "2.3.5.4210"}, {"3.0", "3.0"}};
    for (const auto& c : cases) {
        Settings::SetUserString(QStringLiteral("KeyVersion"), QLatin1String(c.stored));
        VozidSettings::InitializeSettings();
        EXPECT_EQ(QLatin1String(c.after), Settings::GetUserString(QStringLiteral("KeyVersion"), QString())) << c.stored;
    }
}

TEST_F(SettingsTest, DefaultsOfAnEmptyRegistry)
{
    EXPECT_FALSE(VozidSettings::IsLogEnabled());
    EXPECT_FALSE(VozidSettings::IsAssertEnabled());
    EXPECT_FALSE(VozidSettings::IsEmulationEnabled());
    EXPECT_TRUE(VozidSettings::IsStatisticsEnabled());
    EXPECT_TRUE(VozidSettings::IsShowTrayIcon());
    EXPECT_EQ(0xFFFFFFFFu, VozidSettings::GetStatPathID());
    EXPECT_EQ(Tovik::Localization::LANGUAGE_Russian, VozidSettings::GetLanguage());
    EXPECT_EQ(Tovik::System::Environment::GetCurrentApplicationDirectory() + QLatin1Char('/'),
        VozidSettings::GetInstallLocation());
}

TEST_F(SettingsTest, ChosenLanguageAndTrayIconAreKept)
{
    VozidSettings::SetLanguage(Tovik::Localization::LANGUAGE_English);
    EXPECT_EQ(Tovik::Localization::LANGUAGE_English, VozidSettings::GetLanguage());
    VozidSettings::SetShowTrayIcon(false);
    EXPECT_FALSE(VozidSettings::IsShowTrayIcon());
    // A value no client writes counts as no choice.
    Settings::SetUserDword(QStringLiteral("Language"), 7);
    EXPECT_EQ(Tovik::Localization::LANGUAGE_Russian, VozidSettings::GetLanguage());
    // The machine's choice is the user's while the user has none, as the helper programs read it.
    Settings::ResetUser(QStringLiteral("Language"));
    Settings::SetGlobalDword(QStringLiteral("Language"), Tovik::Localization::LANGUAGE_English);
    EXPECT_EQ(Tovik::Localization::LANGUAGE_English, VozidSettings::GetLanguage());
}

TEST_F(SettingsTest, MachineIdPrefersTheMakersKey)
{
    RegistryUtils::WriteStringVariable(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Lunetra"),
        QStringLiteral("MachineId"), QStringLiteral("lunetra"), kView);
    EXPECT_EQ(QStringLiteral("lunetra"), VozidSettings::GetMachineId());
    RegistryUtils::WriteStringVariable(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Tovik"),
        QStringLiteral("MachineId"), QStringLiteral("maker"), kView);
    EXPECT_EQ(QStringLiteral("maker"), VozidSettings::GetMachineId());
}

TEST_F(SettingsTest, UserInstallationIdIsMadeOnceAndKept)
{
    const QString id = VozidSettings::GetUserInstallationId();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"))
                    .match(id)
                    .hasMatch())
        << id.toStdString();
    EXPECT_EQ(id, VozidSettings::GetUserInstallationId());
    EXPECT_EQ(id, Settings::GetUserString(QStringLiteral("UserInstallationId"), QString()));
}

TEST_F(SettingsTest, InstallLocationAndTargetingCacheComeFromTheMachine)
{
    RegistryUtils::WriteStringVariable(HKEY_LOCAL_MACHINE,
        QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tovik Lunetra Internet"),
        QStringLiteral("InstallLocation"), QStringLiteral("/opt/lunetra/"), kView);
    EXPECT_EQ(QStringLiteral("/opt/lunetra/"), VozidSettings::GetInstallLocation());
    Settings::SetGlobalString(QStringLiteral("TargetingCache"), QStringLiteral("cached_imsi"), QStringLiteral("25001"));
    EXPECT_EQ(QStringLiteral("25001"), VozidSettings::GetCachedTargetingParameter(QStringLiteral("cached_imsi")));
    EXPECT_TRUE(VozidSettings::GetCachedTargetingParameter(QStringLiteral("cached_imei")).isEmpty());
}

}
