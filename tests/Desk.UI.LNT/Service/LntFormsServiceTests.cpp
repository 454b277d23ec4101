#include "LntFormTestSupport.h"
#include "ServiceProgramFixture.h"

#include "Forms/LntNetworkProfileForm.h"
#include "Forms/LntNetworkSelectionForm.h"
#include "Forms/LntPinForms.h"
#include "GUI/Button.h"
#include "GUI/Editors.h"
#include "GUI/Label.h"
#include "GuiUnits/Executable.h"
#include "GuiUnits/GuiActionUnit.h"
#include "GuiUnits/Widgetable.h"
#include "Localization/LntLocalizationManager.h"
#include "Localization/LntResourceManager.h"
#include "System/Delegate.h"
#include "System/DynamicDelegateImpl.h"

#include <QCoreApplication>
#include <QListWidget>
#include <QPointer>

using Tovik::GuiUnits::Executable;
using Tovik::GuiUnits::GuiActionUnit;
using Tovik::GuiUnits::GuiUnitBase;
using Tovik::GuiUnits::GuiUnitsTree;
using Tovik::GuiUnits::Widgetable;
using Tovik::Localization::LntLocalizationManager;
using Tovik::Localization::LntResourceManager;
using Tovik::Network::GUI::LntPinForm;
using Tovik::Network::GuiUnits::LntPasswordChangeFormUnit;

namespace {

// The client core's part the forms rely on, reduced to the PIN change and the profile list: the
// PIN answers come back as "App.Events" on the GUI thread, the last profile list is kept.
class ClientCoreEvents : public RecordingEvents
{
public:
    void NotifyNetworkProfileListUpdated(QList<NetworkProfile> profiles) override
    {
        RecordingEvents::NotifyNetworkProfileListUpdated(profiles);
        std::lock_guard<std::mutex> guard(profilesLock_);
        profiles_ = profiles;
    }
    void ProcessNetworkListRetrievalCompleted(bool isSucceeded, QMap<quint32, QString> networks) override
    {
        RecordingEvents::ProcessNetworkListRetrievalCompleted(isSucceeded, networks);
        // As the client core hands it on: ids as decimal text.
        QVariantMap map;
        for (auto it = networks.constBegin(); it != networks.constEnd(); ++it)
            map.insert(QString::number(it.key()), it.value());
        Raise(isSucceeded ? QStringLiteral("App.Events.NetworkListRetrievalSucceeded")
                          : QStringLiteral("App.Events.NetworkListRetrievalFailed"),
            {QVariant(map)});
    }
    void ProcessNetworkSelectionCompleted(bool isSucceeded) override
    {
        RecordingEvents::ProcessNetworkSelectionCompleted(isSucceeded);
        Raise(isSucceeded ? QStringLiteral("App.Events.NetworkSelectionSucceeded")
                          : QStringLiteral("App.Events.NetworkSelectionFailed"));
    }
    QList<NetworkProfile> Profiles() const
    {
        std::lock_guard<std::mutex> guard(profilesLock_);
        return profiles_;
    }
    void ProcessChangeDevicePasswordSucceeded() override
    {
        RecordingEvents::ProcessChangeDevicePasswordSucceeded();
        Raise(QStringLiteral("App.Events.ChangeDevicePasswordSucceeded"));
    }
    void ProcessChangeDevicePasswordFailed() override
    {
        RecordingEvents::ProcessChangeDevicePasswordFailed();
        Raise(QStringLiteral("App.Events.ChangeDevicePasswordFailed"));
    }

private:
    mutable std::mutex profilesLock_;
    QList<NetworkProfile> profiles_;

    static void Raise(const QString& path, const QList<QVariant>& args = {})
    {
        QMetaObject::invokeMethod(
            qApp, [path, args] { Executable::ExecuteChildrenVariant(path, args); }, Qt::QueuedConnection);
    }
};

class LntFormsServiceTest : public EmulatedDeviceProgramTest
{
protected:
    void SetUp() override
    {
        EmulatedDeviceProgramTest::SetUp();
        ServiceProxy::SetEvents(&coreEvents_);
        LntLocalizationManager::ResetInstance(Tovik::Localization::LANGUAGE_English);
        LntResourceManager::CreateInstance(Tovik::Localization::LANGUAGE_English);
        Tovik::GuiUnits::GuiUnitsTreeNode& app = GuiUnitsTree::Root()[QStringLiteral("App")];
        app.AddChildUnit(new LntHostWindow());
        app.AddChildUnit(new LntPasswordChangeFormUnit(QStringLiteral("PasswordChangeForm")));
        app.AddChildUnit(new Tovik::Network::GuiUnits::LntNetworkProfileFormUnit(QStringLiteral("NetworkProfileForm")));
        app.AddChildUnit(
            new Tovik::Network::GuiUnits::LntNetworkSelectionFormUnit(QStringLiteral("NetworkSelectionForm")));
        GuiUnitsTree::Root()[QStringLiteral("App.Actions")].AddChildUnit(new GuiActionUnit(
            QStringLiteral("RetrieveNetworkList"),
            System::MakeDynamicDelegate(System::Delegate<void()>(this, &LntFormsServiceTest::RetrieveNetworkList))));
        GuiUnitsTree::Root()[QStringLiteral("App.Actions")].AddChildUnit(
            new GuiActionUnit(QStringLiteral("SelectNetwork"),
                System::MakeDynamicDelegate(System::Delegate<void(uint)>(this, &LntFormsServiceTest::SelectNetwork))));
        GuiUnitsTree::Root()[QStringLiteral("App.Actions")].AddChildUnit(
            new GuiActionUnit(QStringLiteral("AddChangeNetworkProfile"),
                System::MakeDynamicDelegate(
                    System::Delegate<void(QVariant)>(this, &LntFormsServiceTest::AddChangeNetworkProfile))));
        GuiUnitsTree::Root()[QStringLiteral("App.Actions")].AddChildUnit(
            new GuiActionUnit(QStringLiteral("ChangeDevicePassword"),
                System::MakeDynamicDelegate(
                    System::Delegate<void(QString, QString)>(this, &LntFormsServiceTest::ChangePassword))));
    }
    void TearDown() override
    {
        EmulatedDeviceProgramTest::TearDown();
        LntResourceManager::DeleteInstance();
        LntLocalizationManager::DeleteInstance();
    }
    void ChangePassword(QString current, QString next)
    {
        System::Lock guard(ServiceProxy::SyncRoot);
        if (ServiceProxy* proxy = ServiceProxy::GetInstance())
            proxy->InvokeAsync_ChangeDevicePassword(current, next);
    }
    void AddChangeNetworkProfile(QVariant profile)
    {
        System::Lock guard(ServiceProxy::SyncRoot);
        if (ServiceProxy* proxy = ServiceProxy::GetInstance())
            proxy->InvokeAsync_AddChangeNetworkProfile(NetworkProfile::FromVariantMap(profile.toMap()));
    }
    void RetrieveNetworkList()
    {
        System::Lock guard(ServiceProxy::SyncRoot);
        if (ServiceProxy* proxy = ServiceProxy::GetInstance())
            proxy->InvokeAsync_RetrieveNetworkList();
    }
    void SelectNetwork(uint id)
    {
        System::Lock guard(ServiceProxy::SyncRoot);
        if (ServiceProxy* proxy = ServiceProxy::GetInstance())
            proxy->InvokeAsync_SelectNetwork(id);
    }
    void UnlockSim()
    {
        StartService();
        ASSERT_TRUE(ConnectWithinTimeout());
        ASSERT_TRUE(WaitForMainState(STATE_PasswordRequired)) << emulator_.Text().toStdString();
        SendPassword(QStringLiteral("6284"));
        ASSERT_TRUE(WaitForMainState(STATE_ReadyToConnect)) << emulator_.Text().toStdString();
    }
    static void Submit(LntPinForm* form, const QStringList& codes)
    {
        for (int i = 0; i < codes.size(); ++i)
            QTest::keyClicks(form->fields[i], codes[i]);
        QTest::keyClick(form->fields[2], Qt::Key_Return);
    }
    static QString ServiceLogText()
    {
        QFile file(Platform::Paths::LogDir() + QStringLiteral("/LunetraInternetService.log"));
        file.open(QIODevice::ReadOnly);
        return QString::fromUtf8(file.readAll());
    }

    ClientCoreEvents coreEvents_;
};

}

// The emulated SIM judges the codes the form sends: a wrong PIN costs a try and is shown, the
// right one changes the PIN and closes the form; no code reaches a log.
TEST_F(LntFormsServiceTest, ChangePinOnTheEmulatedSim)
{
    ASSERT_NO_FATAL_FAILURE(UnlockSim());
    ASSERT_TRUE(WaitFor([&] { return Property("PasswordProtectionMode") == QVariant(1); }));
    const int tries = Property("PinTriesRemained").toInt();
    ASSERT_GT(tries, 1);

    Executable::Execute(QStringLiteral("App.PasswordChangeForm.Actions.Show"));
    auto* form = qobject_cast<LntPinForm*>(
        GuiUnitsTree::Root()[QStringLiteral("App.PasswordChangeForm")].GetUnitAs<Widgetable>()->GetWidget());
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(form->isVisible());

    Submit(form, {"0000", "1357", "1357"});
    ASSERT_TRUE(WaitFor([&] { return form->tooltips[0]->isVisible(); })) << coreEvents_.Names().join(' ').toStdString();
    for (Tovik::GUI::LineEdit* field : form->fields)
        EXPECT_TRUE(field->text().isEmpty());
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(WaitFor([&] { return Property("PinTriesRemained").toInt() == tries - 1; }));
    EXPECT_EQ(form->triesLabel->text(),
        tries - 1 == 1 ? QStringLiteral("1 attempt left") : QStringLiteral("%1 attempts left").arg(tries - 1));

    Submit(form, {"6284", "1357", "1357"});
    ASSERT_TRUE(WaitFor([&] { return !form->isVisible(); })) << coreEvents_.Names().join(' ').toStdString();
    EXPECT_TRUE(coreEvents_.Names().contains(QStringLiteral("ProcessChangeDevicePasswordSucceeded")));
    EXPECT_TRUE(WaitFor([&] { return Property("PinTriesRemained").toInt() == tries; }));
    for (Tovik::GUI::LineEdit* field : form->fields)
        EXPECT_TRUE(field->text().isEmpty());

    const QString logs = Log() + ServiceLogText();
    for (const char* secret : {"6284", "1357"})
        EXPECT_FALSE(logs.contains(QLatin1String(secret))) << secret;
}

// A profile saved in the form lands in the service's store under the id the form was given, and
// saving it again replaces it there.
TEST_F(LntFormsServiceTest, ProfileSavedThroughTheServiceStore)
{
    ASSERT_NO_FATAL_FAILURE(UnlockSim());
    const NetworkProfile fresh;
    const QString id = fresh.GetId();
    ASSERT_FALSE(id.isEmpty());
    auto open = [&](const NetworkProfile& profile) {
        Executable::ExecuteVariant(
            QStringLiteral("App.NetworkProfileForm.Actions.SetProfile"), {QVariant(profile.ToVariantMap())});
        Executable::Execute(QStringLiteral("App.NetworkProfileForm.Actions.Show"));
        return qobject_cast<Tovik::Network::GUI::LntNetworkProfileForm*>(
            GuiUnitsTree::Root()[QStringLiteral("App.NetworkProfileForm")].GetUnitAs<Widgetable>()->GetWidget());
    };
    auto stored = [&](const QString& name) {
        for (const NetworkProfile& profile : coreEvents_.Profiles())
            if (profile.GetId() == id)
                return profile.GetName() == name;
        return false;
    };
    auto* form = open(fresh);
    ASSERT_NE(form, nullptr);
    QTest::keyClicks(form->edits[0], QStringLiteral("Office"));
    QTest::keyClicks(form->edits[1], QStringLiteral("office.apn"));
    QTest::keyClicks(form->edits[2], QStringLiteral("*99#"));
    ASSERT_TRUE(form->saveButton->isEnabled());
    form->saveButton->click();
    ASSERT_TRUE(WaitFor([&] { return stored(QStringLiteral("Office")); }));

    NetworkProfile saved;
    for (const NetworkProfile& profile : coreEvents_.Profiles())
        if (profile.GetId() == id)
            saved = profile;
    EXPECT_EQ(saved.GetApn(), QStringLiteral("office.apn"));
    form = open(saved);
    form->edits[0]->clear();
    QTest::keyClicks(form->edits[0], QStringLiteral("Office 2"));
    form->saveButton->click();
    ASSERT_TRUE(WaitFor([&] { return stored(QStringLiteral("Office 2")); }));
    int copies = 0;
    for (const NetworkProfile& profile : coreEvents_.Profiles())
        copies += profile.GetId() == id ? 1 : 0;
    EXPECT_EQ(copies, 1);
}

// A scan goes through the service to the emulated modem and its answer ends the busy state: a
// list fills the rows, a failure shows the error panel and lets the user scan again. (The
// emulated modem kind answers a list request with a failure today.)
TEST_F(LntFormsServiceTest, NetworkScanAnsweredThroughTheService)
{
    ASSERT_NO_FATAL_FAILURE(UnlockSim());
    auto* unit = GuiUnitsTree::Root()[QStringLiteral("App.NetworkSelectionForm")]
                     .GetUnitAs<Tovik::Network::GuiUnits::LntNetworkSelectionFormUnit>();
    Executable::Execute(QStringLiteral("App.NetworkSelectionForm.Actions.Show"));
    auto* form = qobject_cast<Tovik::Network::GUI::LntNetworkSelectionForm*>(
        GuiUnitsTree::Root()[QStringLiteral("App.NetworkSelectionForm")].GetUnitAs<Widgetable>()->GetWidget());
    ASSERT_NE(form, nullptr);
    form->scanningButton->click();
    EXPECT_EQ(unit->State(), 1);
    EXPECT_TRUE(form->progressPanel->isVisible());
    ASSERT_TRUE(WaitFor([&] { return unit->State() != 1; })) << coreEvents_.Names().join(' ').toStdString();
    EXPECT_FALSE(form->progressPanel->isVisible());
    EXPECT_TRUE(form->scanningButton->isEnabled());
    if (unit->State() == 0) {
        EXPECT_GT(form->networksList->count(), 0);
    } else {
        EXPECT_EQ(unit->State(), 2);
        EXPECT_TRUE(form->errorPanel->isVisible());
    }
    EXPECT_TRUE(form->isVisible());
}
