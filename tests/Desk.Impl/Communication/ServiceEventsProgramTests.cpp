#include "ServiceProgramFixture.h"
#include "ServiceUnitEvents.h"

#include "GuiUnits/GuiActionUnit.h"

using namespace Tovik;
using namespace Tovik::Network;
using Tovik::Communication::ServiceProxy;
using Tovik::GuiUnits::GuiActionUnit;
using Tovik::GuiUnits::GuiUnitsTree;

namespace {

// The real service with the emulated modem, its reports handled as the client handles them.
class ServiceEventsProgramTest : public EmulatedDeviceProgramTest
{
protected:
    void SetUp() override
    {
        EmulatedDeviceProgramTest::SetUp();
        ServiceProxy::SetEvents(&unitEvents_);
        for (const char* event : {"EnterDevicePasswordFailed", "EnterDevicePasswordSucceeded", "NetworkMessageAdded"})
            GuiUnitsTree::Root()[QStringLiteral("App.Events.") + QLatin1String(event)].AddChildUnit(
                new GuiActionUnit(QStringLiteral("Recorder"), log_.Unit(QLatin1String(event))));
    }
    bool Raised(const char* event) const { return log_.Names().contains(QLatin1String(event)); }
    template <typename F> static void WithProxy(F call)
    {
        System::Lock guard(ServiceProxy::SyncRoot);
        if (ServiceProxy* proxy = ServiceProxy::GetInstance())
            call(*proxy);
    }
    QVariantMap MessageWithContent(const QString& content) const
    {
        for (const QVariant& entry : Property("NetworkMessages").toList())
            if (entry.toMap().value(QStringLiteral("content")).toString() == content)
                return entry.toMap();
        return QVariantMap();
    }
    QVariantMap ProfileNamed(const QString& name) const
    {
        for (const QVariant& entry : Property("NetworkProfiles").toList())
            if (entry.toMap().value(QStringLiteral("name")).toString() == name)
                return entry.toMap();
        return QVariantMap();
    }

    Communication::ServiceUnitEvents unitEvents_{nullptr, nullptr};
};

}

// A wrong and a right PIN raise their result events; an SMS arriving at the modem joins the
// client's copy of the messages; a profile the client saves and activates comes back as the
// service's profile list and active id.
TEST_F(ServiceEventsProgramTest, ResultsMessagesAndProfilesFromTheService)
{
    StartService();
    ASSERT_TRUE(ConnectWithinTimeout());
    ASSERT_TRUE(WaitForMainState(STATE_PasswordRequired)) << emulator_.Text().toStdString();
    ASSERT_TRUE(WaitFor([&] { return properties_->HasProperty(QStringLiteral("NetworkProfiles")); }));

    SendPassword(QStringLiteral("0000"));
    ASSERT_TRUE(WaitFor([&] { return Raised("EnterDevicePasswordFailed"); }));
    EXPECT_FALSE(Raised("EnterDevicePasswordSucceeded"));
    SendPassword(QStringLiteral("6284"));
    ASSERT_TRUE(WaitFor([&] { return Raised("EnterDevicePasswordSucceeded"); }));
    ASSERT_TRUE(WaitForMainState(STATE_ReadyToConnect)) << emulator_.Text().toStdString();

    emulator_.Write(QStringLiteral("event SmsReceived +79005550101 hello from the network"));
    ASSERT_TRUE(WaitFor([&] { return !MessageWithContent(QStringLiteral("hello from the network")).isEmpty(); }))
        << emulator_.Text().toStdString();
    const QVariantMap sms = MessageWithContent(QStringLiteral("hello from the network"));
    EXPECT_EQ(sms.value(QStringLiteral("address")), QVariant(QStringLiteral("+79005550101")));
    EXPECT_FALSE(sms.value(QStringLiteral("messageId")).toString().isEmpty());
    EXPECT_TRUE(Raised("NetworkMessageAdded"));

    NetworkProfile profile(QStringLiteral("{6a1c8d0e-0000-4000-8000-0000000000aa}"));
    profile.SetName(QStringLiteral("Work"));
    profile.SetApn(QStringLiteral("work.apn"));
    WithProxy([&](ServiceProxy& proxy) { proxy.InvokeAsync_AddChangeNetworkProfile(profile); });
    ASSERT_TRUE(WaitFor([&] { return !ProfileNamed(QStringLiteral("Work")).isEmpty(); }));
    EXPECT_EQ(ProfileNamed(QStringLiteral("Work")).value(QStringLiteral("apn")), QVariant(QStringLiteral("work.apn")));
    WithProxy([&](ServiceProxy& proxy) { proxy.InvokeAsync_ActivateNetworkProfile(profile.GetId()); });
    EXPECT_TRUE(WaitFor([&] { return Property("CurrentNetworkProfileId") == QVariant(profile.GetId()); }))
        << Property("CurrentNetworkProfileId").toString().toStdString();
    EXPECT_FALSE(Log().contains(QStringLiteral("Cannot deserialize")));
}
