/*
 * Drives the PIN change, network profile and network selection forms against the service program
 * and an emulated modem. A key press or click in a form executes an action unit, whose delegate
 * leads to a fixture method that calls the service proxy. The service's answer reaches the event
 * receiver, which records it and raises it as an "App.Events" path on the GUI thread, where the
 * form reacts. Because of this round trip the tests poll with WaitFor or WaitUntil for whatever an
 * answer changes. Emulator properties that shape the modem's answers are set before the service
 * starts, and two tests change one again while it runs.
 */
#include "LntFormTestSupport.h"
#include "Screenshot.h"
#include "SecretScan.h"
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
        // The base records the call first; the list is then kept under the mutex, because this may
        // run on another thread than the test that polls Profiles().
        RecordingEvents::NotifyNetworkProfileListUpdated(profiles);
        std::lock_guard<std::mutex> guard(profilesLock_);
        profiles_ = profiles;
    }
    void ProcessNetworkListRetrievalCompleted(bool isSucceeded, QMap<quint32, QString> networks) override
    {
        RecordingEvents::ProcessNetworkListRetrievalCompleted(isSucceeded, networks);
        // As the client core hands it on: ids as decimal text.
        QVariantMap map;
        // A QVariantMap sorts its keys as text, which matches numeric order only for ids of equal
        // length, as 25001, 25002 and 25099 are; 9 would come after 10.
        for (auto it = networks.constBegin(); it != networks.constEnd(); ++it)
            map.insert(QString::number(it.key()), it.value());
        Raise(isSucceeded ? QStringLiteral("App.Events.NetworkListRetrievalSucceeded")
                          : QStringLiteral("App.Events.NetworkListRetrievalFailed"),
            {QVariant(map)});
    }
    void ProcessNetworkSelectionCompleted(bool isSucceeded) override
    {
        // Recorded before it is raised, so once a form has reacted to an event, its name is
        // certain to be in Names().
        RecordingEvents::ProcessNetworkSelectionCompleted(isSucceeded);
        Raise(isSucceeded ? QStringLiteral("App.Events.NetworkSelectionSucceeded")
                          : QStringLiteral("App.Events.NetworkSelectionFailed"));
    }
    // Returns a copy taken under the lock, so a caller can loop over it while the next update
    // replaces the kept list.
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
    // Mutable because the const getter has to lock it too.
    mutable std::mutex profilesLock_;
    QList<NetworkProfile> profiles_;

    // Posts the event to the thread that owns qApp. The lambda holds its own copies of path and
    // args, since the caller's are gone by the time it runs. The queued call also means that no
    // event is delivered before the test lets the event loop run.
    static void Raise(const QString& path, const QList<QVariant>& args = {})
    {
        QMetaObject::invokeMethod(
            qApp, [path, args] { Executable::ExecuteChildrenVariant(path, args); }, Qt::QueuedConnection);
    }
};

// Joins the emulated device and service of the base with a unit tree that holds the three forms
// and the actions they call. The action methods below play the client core's part towards the
// service, and the static helpers reach a form through its path in the tree.
class LntFormsServiceTest : public EmulatedDeviceProgramTest
{
protected:
    void SetUp() override
    {
        EmulatedDeviceProgramTest::SetUp();
        // The proxy is given a pointer, which is why the receiver is a member of the fixture and
        // not a local of this method.
        ServiceProxy::SetEvents(&coreEvents_);
        // Both catalogues are in place before the form units are created.
        LntLocalizationManager::ResetInstance(Tovik::Localization::LANGUAGE_English);
        LntResourceManager::CreateInstance(Tovik::Localization::LANGUAGE_English);
        Tovik::GuiUnits::GuiUnitsTreeNode& app = GuiUnitsTree::Root()[QStringLiteral("App")];
        app.AddChildUnit(new LntHostWindow());
        app.AddChildUnit(new LntPasswordChangeFormUnit(QStringLiteral("PasswordChangeForm")));
        app.AddChildUnit(new Tovik::Network::GuiUnits::LntNetworkProfileFormUnit(QStringLiteral("NetworkProfileForm")));
        app.AddChildUnit(
            new Tovik::Network::GuiUnits::LntNetworkSelectionFormUnit(QStringLiteral("NetworkSelectionForm")));
        // The delegates are bound to this fixture object, and the type of each states the
        // arguments its action carries: none here, an id for SelectNetwork, a variant for a
        // profile, two strings for the PIN change.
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
        // The base goes first, while the catalogues still exist; they are then deleted in the
        // reverse order of their creation.
        EmulatedDeviceProgramTest::TearDown();
        LntResourceManager::DeleteInstance();
        LntLocalizationManager::DeleteInstance();
    }
    void ChangePassword(QString current, QString next)
    {
        // The lock is held over both the lookup and the call, so that the instance tested for null
        // is the one used. Without a proxy the action does nothing, and the waiting test fails by
        // its timeout.
        System::Lock guard(ServiceProxy::SyncRoot);
        if (ServiceProxy* proxy = ServiceProxy::GetInstance())
            proxy->InvokeAsync_ChangeDevicePassword(current, next);
    }
    // The form hands the profile over as a variant map; FromVariantMap undoes the ToVariantMap
    // with which the test gave it to the form, id included.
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
    // Brings the service from its start to a state where the forms can work: connected, asked for
    // the PIN, unlocked with 6284. A failed ASSERT leaves only this method, so callers wrap it in
    // ASSERT_NO_FATAL_FAILURE to stop as well.
    void UnlockSim()
    {
        StartService();
        ASSERT_TRUE(ConnectWithinTimeout());
        // The PIN is sent only after the service has asked for it; the emulator's output is
        // printed when that state does not come.
        ASSERT_TRUE(WaitForMainState(STATE_PasswordRequired)) << emulator_.Text().toStdString();
        SendPassword(QStringLiteral("6284"));
        ASSERT_TRUE(WaitForMainState(STATE_ReadyToConnect)) << emulator_.Text().toStdString();
    }
    // Types one code into each field in order, the current PIN first and the new one twice, then
    // submits with Return in the last field. There must be no more codes than fields.
    static void Submit(LntPinForm* form, const QStringList& codes)
    {
        for (int i = 0; i < codes.size(); ++i)
            QTest::keyClicks(form->fields[i], codes[i]);
        QTest::keyClick(form->fields[2], Qt::Key_Return);
    }
    // The service's own log file, read whole at the moment of the call; the PIN test searches it
    // together with Log().
    static QString ServiceLogText()
    {
        QFile file(Platform::Paths::LogDir() + QStringLiteral("/LunetraInternetService.log"));
        file.open(QIODevice::ReadOnly);
        return QString::fromUtf8(file.readAll());
    }

    // Sets an emulator property and waits until the emulator has taken it.
    void Emulate(const char* property, const char* value)
    {
        emulator_.Write(QStringLiteral("set %1 %2").arg(QLatin1String(property), QLatin1String(value)));
        // The emulator confirms a property by printing it, for example "NetworkListResult = 1".
        const QString echo = QStringLiteral("%1 = %2").arg(QLatin1String(property), QLatin1String(value));
        // The search starts behind the previous confirmation, so setting a property to a value it
        // had before waits for a new line and is not satisfied by the old one.
        const int from = emulatorMark_;
        ASSERT_TRUE(WaitUntil([&] { return emulator_.Find(echo, from) >= 0; }, {&emulator_}))
            << emulator_.Text().toStdString();
        // One past the start of the match is enough to keep this same line from being found again.
        emulatorMark_ = emulator_.Find(echo, from) + 1;
    }
    using SelectionUnit = Tovik::Network::GuiUnits::LntNetworkSelectionFormUnit;
    // The unit behind the form, asked for its state; the widget itself comes from
    // ShowSelectionForm().
    static SelectionUnit* Selection()
    {
        return GuiUnitsTree::Root()[QStringLiteral("App.NetworkSelectionForm")].GetUnitAs<SelectionUnit>();
    }
    // Executes the Show action first and then takes the widget from the unit. The result is null
    // if the widget is of another type, which the tests assert against.
    static Tovik::Network::GUI::LntNetworkSelectionForm* ShowSelectionForm()
    {
        Executable::Execute(QStringLiteral("App.NetworkSelectionForm.Actions.Show"));
        return qobject_cast<Tovik::Network::GUI::LntNetworkSelectionForm*>(
            GuiUnitsTree::Root()[QStringLiteral("App.NetworkSelectionForm")].GetUnitAs<Widgetable>()->GetWidget());
    }
    // "<id> <name>" of every row, top to bottom.
    static QStringList Rows(Tovik::Network::GUI::LntNetworkSelectionForm* form)
    {
        QStringList rows;
        for (int i = 0; i < form->networksList->count(); ++i) {
            const QListWidgetItem* item = form->networksList->item(i);
            // The id is kept in the item's data under its own role and not in the visible text, so
            // a row reads for instance "25001 Barred Operator" only here.
            rows << QStringLiteral("%1 %2").arg(item->data(SelectionUnit::NETWORK_ID_ROLE).toUInt()).arg(item->text());
        }
        return rows;
    }

    ClientCoreEvents coreEvents_;
    // Position in the emulator's output from which Emulate() looks for its next confirmation; it
    // only moves forward.
    int emulatorMark_ = 0;
};

}

// The emulated SIM judges the codes the form sends: a wrong PIN costs a try and is shown, the
// right one changes the PIN and closes the form; no code reaches a log.
TEST_F(LntFormsServiceTest, ChangePinOnTheEmulatedSim)
{
    ASSERT_NO_FATAL_FAILURE(UnlockSim());
    // Properties arrive apart from the main state, so the PIN protection is waited for even though
    // the SIM is already unlocked.
    ASSERT_TRUE(WaitFor([&] { return Property("PasswordProtectionMode") == QVariant(1); }));
    const int tries = Property("PinTriesRemained").toInt();
    // One try is spent on purpose below. With a single try left the wrong code would use up the
    // last one, and the right PIN could no longer be accepted.
    ASSERT_GT(tries, 1);

    Executable::Execute(QStringLiteral("App.PasswordChangeForm.Actions.Show"));
    auto* form = qobject_cast<LntPinForm*>(
        GuiUnitsTree::Root()[QStringLiteral("App.PasswordChangeForm")].GetUnitAs<Widgetable>()->GetWidget());
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(form->isVisible());

    // 0000 differs from the PIN 6284 that unlocked the SIM, while the new code and its repetition
    // agree, so only the SIM can find the fault.
    Submit(form, {"0000", "1357", "1357"});
    ASSERT_TRUE(WaitFor([&] { return form->tooltips[0]->isVisible(); })) << coreEvents_.Names().join(' ').toStdString();
    for (Tovik::GUI::LineEdit* field : form->fields)
        EXPECT_TRUE(field->text().isEmpty());
    EXPECT_TRUE(form->isVisible());
    // The new count comes by its own report, later or earlier than the failure event, so it is
    // waited for separately.
    EXPECT_TRUE(WaitFor([&] { return Property("PinTriesRemained").toInt() == tries - 1; }));
    // With 3 tries at the start the label must read "2 attempts left"; with 2 it must use the
    // singular, "1 attempt left".
    EXPECT_EQ(form->triesLabel->text(),
        tries - 1 == 1 ? QStringLiteral("1 attempt left") : QStringLiteral("%1 attempts left").arg(tries - 1));

    // The form stayed open with emptied fields, so the right code can be typed without clearing
    // anything.
    Submit(form, {"6284", "1357", "1357"});
    ASSERT_TRUE(WaitFor([&] { return !form->isVisible(); })) << coreEvents_.Names().join(' ').toStdString();
    EXPECT_TRUE(coreEvents_.Names().contains(QStringLiteral("ProcessChangeDevicePasswordSucceeded")));
    // An accepted PIN sets the SIM's counter back, so the try lost above is returned.
    EXPECT_TRUE(WaitFor([&] { return Property("PinTriesRemained").toInt() == tries; }));
    for (Tovik::GUI::LineEdit* field : form->fields)
        EXPECT_TRUE(field->text().isEmpty());

    // The line prefixes are taken off so that only the messages are searched for the codes. 0000
    // is left out of the search because it is not a PIN of this SIM at any point.
    const QByteArray logs = WithoutLogLinePrefixes(Log() + ServiceLogText()).toUtf8();
    for (const char* secret : {"6284", "1357"})
        EXPECT_FALSE(HoldsToken(logs, secret)) << secret;
}

// A profile saved in the form lands in the service's store under the id the form was given, and
// saving it again replaces it there.
TEST_F(LntFormsServiceTest, ProfileSavedThroughTheServiceStore)
{
    ASSERT_NO_FATAL_FAILURE(UnlockSim());
    // A new profile already has its id when constructed; everything below finds the profile by
    // that id, as the name changes.
    const NetworkProfile fresh;
    const QString id = fresh.GetId();
    ASSERT_FALSE(id.isEmpty());
    // Gives the form its profile before showing it, then returns the form's widget. It serves the
    // new profile and the saved one alike.
    auto open = [&](const NetworkProfile& profile) {
        Executable::ExecuteVariant(
            QStringLiteral("App.NetworkProfileForm.Actions.SetProfile"), {QVariant(profile.ToVariantMap())});
        Executable::Execute(QStringLiteral("App.NetworkProfileForm.Actions.Show"));
        return qobject_cast<Tovik::Network::GUI::LntNetworkProfileForm*>(
            GuiUnitsTree::Root()[QStringLiteral("App.NetworkProfileForm")].GetUnitAs<Widgetable>()->GetWidget());
    };
    // Compares the name of the profile with the test's id in the latest list from the service. It
    // is false while no such profile has arrived, so it can be polled.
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
    // A disabled button would ignore click(), and the wait below would then fail without showing
    // the cause.
    ASSERT_TRUE(form->saveButton->isEnabled());
    form->saveButton->click();
    ASSERT_TRUE(WaitFor([&] { return stored(QStringLiteral("Office")); }));

    // The second round starts from the profile as the service returned it, not from the one typed,
    // so the id has made the full way through the store.
    NetworkProfile saved;
    for (const NetworkProfile& profile : coreEvents_.Profiles())
        if (profile.GetId() == id)
            saved = profile;
    EXPECT_EQ(saved.GetApn(), QStringLiteral("office.apn"));
    form = open(saved);
    // keyClicks inserts at the cursor, so the old name has to be removed or the two would run
    // together.
    form->edits[0]->clear();
    QTest::keyClicks(form->edits[0], QStringLiteral("Office 2"));
    form->saveButton->click();
    ASSERT_TRUE(WaitFor([&] { return stored(QStringLiteral("Office 2")); }));
    // Had the second save added a profile instead of replacing it, two entries would carry the id.
    int copies = 0;
    for (const NetworkProfile& profile : coreEvents_.Profiles())
        copies += profile.GetId() == id ? 1 : 0;
    EXPECT_EQ(copies, 1);
}

// The emulated modem's three networks reach the rows through the service, in the order of their
// ids; the forbidden one is refused at registration and shown as an error, an allowed one closes
// the form.
TEST_F(LntFormsServiceTest, EmulatedNetworkListShownAndAChosenNetworkSelected)
{
    // Set before UnlockSim starts the service, so the modem answers with these values from the
    // first request on.
    ASSERT_NO_FATAL_FAILURE(Emulate("NetworkListDuration", "0"));
    ASSERT_NO_FATAL_FAILURE(Emulate("NetworkSelectionDuration", "0"));
    ASSERT_NO_FATAL_FAILURE(UnlockSim());
    auto* form = ShowSelectionForm();
    ASSERT_NE(form, nullptr);
    form->scanningButton->click();
    // The answer is delivered through the event queue, so the form is still scanning right after
    // the click, however fast the modem is.
    EXPECT_EQ(Selection()->State(), SelectionUnit::STATE_Scanning);
    EXPECT_TRUE(form->progressPanel->isVisible());
    EXPECT_FALSE(form->cancelButton->isEnabled());
    // Waits for the end of the scan, whatever it is, so that a failed scan shows up at once in the
    // next check and not as a timeout.
    ASSERT_TRUE(WaitFor([&] { return Selection()->State() != SelectionUnit::STATE_Scanning; }))
        << coreEvents_.Names().join(' ').toStdString();
    ASSERT_EQ(Selection()->State(), SelectionUnit::STATE_Idle);
    EXPECT_FALSE(form->progressPanel->isVisible());
    EXPECT_EQ(
        Rows(form), QStringList({"25001 Barred Operator", "25002 Neighbour Operator", "25099 Emulated Operator"}));

    form->networksList->item(1)->setSelected(true);
    EXPECT_FALSE(SaveScreenshot(form, QStringLiteral("NetworkSelectionForm_emulator_en")).isEmpty());
    // The catalogues are changed first and the unit told afterwards, because updateLocalization()
    // takes its texts from them.
    LntLocalizationManager::ResetInstance(Tovik::Localization::LANGUAGE_Russian);
    LntResourceManager::DeleteInstance();
    LntResourceManager::CreateInstance(Tovik::Localization::LANGUAGE_Russian);
    Selection()->updateLocalization();
    QCoreApplication::processEvents();
    // The script of the first letter proves that the label was translated without tying the test
    // to the wording.
    EXPECT_EQ(form->networksLabel->text().at(0).script(), QChar::Script_Cyrillic);
    EXPECT_FALSE(SaveScreenshot(form, QStringLiteral("NetworkSelectionForm_emulator_ru")).isEmpty());

    // Row 0 is 25001, the forbidden network; row 1, chosen further down, is 25002.
    form->networksList->item(0)->setSelected(true);
    form->selectButton->click();
    EXPECT_EQ(Selection()->State(), SelectionUnit::STATE_Selecting);
    ASSERT_TRUE(WaitFor([&] { return Selection()->State() != SelectionUnit::STATE_Selecting; }));
    EXPECT_EQ(Selection()->State(), SelectionUnit::STATE_SelectionFailed);
    EXPECT_TRUE(form->errorPanel->isVisible());
    // A refused choice leaves the form open, which lets the user pick another row.
    EXPECT_TRUE(form->isVisible());

    form->networksList->item(1)->setSelected(true);
    form->selectButton->click();
    ASSERT_TRUE(WaitFor([&] { return !form->isVisible(); })) << coreEvents_.Names().join(' ').toStdString();
    EXPECT_EQ(Selection()->State(), SelectionUnit::STATE_Idle);
    // The emulator's output is read as it comes; the line may still be on its way.
    EXPECT_TRUE(WaitUntil(
        [&] { return emulator_.Find(QStringLiteral("<< MessagesLog Selecting network 25002")) >= 0; }, {&emulator_}));
}

// A modem that answers the scan with an error shows the error panel, and the next scan may
// succeed.
TEST_F(LntFormsServiceTest, EmulatedNetworkListErrorShownAndScanRepeated)
{
    ASSERT_NO_FATAL_FAILURE(Emulate("NetworkListDuration", "0"));
    ASSERT_NO_FATAL_FAILURE(Emulate("NetworkListResult", "1"));
    ASSERT_NO_FATAL_FAILURE(UnlockSim());
    auto* form = ShowSelectionForm();
    ASSERT_NE(form, nullptr);
    form->scanningButton->click();
    ASSERT_TRUE(WaitFor([&] { return Selection()->State() != SelectionUnit::STATE_Scanning; }));
    EXPECT_EQ(Selection()->State(), SelectionUnit::STATE_ScanFailed);
    EXPECT_TRUE(form->errorPanel->isVisible());
    // Compared with the catalogue's text, which tells a failed scan apart from other errors the
    // same panel can show.
    EXPECT_EQ(form->errorLabel->text(),
        LntLocalizationManager::GetInstance()->NetworkSelectionForm_ErrorLabel_NetworkListRetrievalFailedText());
    EXPECT_EQ(form->networksList->count(), 0);
    // The repeated scan below starts with this button, so it has to be usable again after the
    // error.
    ASSERT_TRUE(form->scanningButton->isEnabled());

    ASSERT_NO_FATAL_FAILURE(Emulate("NetworkListResult", "0"));
    // The emulator hands the new result to the service over its own link, which the click can
    // overtake: a scan that still failed is made again.
    ASSERT_TRUE(WaitFor([&] {
        // Clicks only after a failure has come back. While a scan is running the poll does
        // nothing, so requests do not pile up.
        if (Selection()->State() == SelectionUnit::STATE_ScanFailed && form->scanningButton->isEnabled())
            form->scanningButton->click();
        return Selection()->State() == SelectionUnit::STATE_Idle;
    }));
    EXPECT_FALSE(form->errorPanel->isVisible());
    EXPECT_EQ(form->networksList->count(), 3);
}

// Neither the service nor the form times a scan out: a modem that never answers keeps the form
// busy and unclosable until the modem's state takes the selection away.
TEST_F(LntFormsServiceTest, UnansweredNetworkListHoldsTheFormUntilTheModemGoesOff)
{
    ASSERT_NO_FATAL_FAILURE(Emulate("NetworkListDuration", "0"));
    ASSERT_NO_FATAL_FAILURE(Emulate("NetworkListResult", "2"));
    ASSERT_NO_FATAL_FAILURE(UnlockSim());
    auto* form = ShowSelectionForm();
    ASSERT_NE(form, nullptr);
    form->scanningButton->click();
    // The emulator's line shows that the request has reached the modem, so the form is now truly
    // waiting for an answer and not for the request to go out.
    ASSERT_TRUE(WaitUntil(
        [&] { return emulator_.Find(QStringLiteral("<< MessagesLog Retrieving network list")) >= 0; }, {&emulator_}))
        << emulator_.Text().toStdString();
    EXPECT_EQ(Selection()->State(), SelectionUnit::STATE_Scanning);
    EXPECT_FALSE(form->cancelButton->isEnabled());
    // The close button is clicked to show that it has no effect during a scan; the form must still
    // be there afterwards.
    form->closeButton->click();
    EXPECT_TRUE(form->isVisible());

    ASSERT_NO_FATAL_FAILURE(Emulate("HardwareOff", "true"));
    ASSERT_TRUE(WaitFor([&] { return !form->isVisible(); })) << emulator_.Text().toStdString();
    EXPECT_EQ(Selection()->State(), SelectionUnit::STATE_Idle);
    // No scan result was ever reported, so it was the change of the modem's state that closed the
    // form.
    EXPECT_FALSE(coreEvents_.Names().contains(QStringLiteral("ProcessNetworkListRetrievalCompleted")));
}
