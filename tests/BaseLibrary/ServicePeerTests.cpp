// The service's user that the machine settings name is taken only from settings that root or this
// user keep: another user cannot name a service for them.
#include "Communication/ServicePeer.h"
#include "System/Settings.h"

#include "TestRoot.h"

#include "Platform/Paths.h"
#include "Platform/Registry.h"

#include <QFile>

#include <unistd.h>

using Platform::Registry;
using Tovik::Communication::NamedServiceUserId;

namespace {

const QString kProductKey = QStringLiteral("Software\\Lunetra\\Lunetra Internet");
const QString kServiceUserName = QStringLiteral("ServiceUserId");

class NamedServiceUserTest : public RootedTest
{
protected:
    void SetUp() override { Tovik::System::Settings::InitializeSettings(kProductKey); }
};

TEST_F(NamedServiceUserTest, TheMachineSettingNamesTheUserAndWithoutItNoneIsNamed)
{
    unsigned uid = 7;
    EXPECT_FALSE(NamedServiceUserId(&uid));
    ASSERT_TRUE(Registry::SetDword(Registry::LocalMachine, kProductKey, kServiceUserName, 1234));
    ASSERT_TRUE(NamedServiceUserId(&uid));
    EXPECT_EQ(1234u, uid);
}

TEST_F(NamedServiceUserTest, SettingsThatAnotherUserKeepsNameNobody)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs to give the settings to another user";
    ASSERT_TRUE(Registry::SetDword(Registry::LocalMachine, kProductKey, kServiceUserName, 65534));
    for (const QString& path :
        {Platform::Paths::MachineConfigDir(), Registry::HivePath(Registry::LocalMachine)}) {
        const QByteArray name = QFile::encodeName(path);
        ASSERT_EQ(0, ::chown(name.constData(), 65534, 65534));
        unsigned uid = 0;
        EXPECT_FALSE(NamedServiceUserId(&uid)) << path.toStdString();
        ASSERT_EQ(0, ::chown(name.constData(), 0, 0));
        EXPECT_TRUE(NamedServiceUserId(&uid));
    }
}

}
