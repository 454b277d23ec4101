/*
 * Calls the handlers of a ServiceUnitEvents object directly, with no pipe in between, and checks
 * what each leaves behind: events raised in the GuiUnits tree, values in the property units and
 * lines in the log. Recorder units hung under the tree's nodes write into the fixture's log_, so
 * its order is the order in which they ran. A test therefore attaches its recorders first, calls
 * handlers next and reads log_ last, clearing it between phases where earlier entries would blur
 * the result. Content and device path reports leave through two delegates given to the constructor
 * instead of the tree.
 */
#include "LinkFixture.h"
#include "ServiceUnitEvents.h"

#include "GuiUnits/GuiActionUnit.h"
#include "Network/Messages/IncomingSimpleSmsMessage.h"

#include <functional>

using namespace Tovik;
using namespace Tovik::Network;
using Tovik::Communication::ServiceUnitEvents;
using Tovik::GuiUnits::GuiActionUnit;
using Tovik::GuiUnits::GuiPropertiesUnit;
using Tovik::GuiUnits::GuiPropertyChangeUnit;
using Tovik::GuiUnits::GuiUnitsTree;

namespace {

// The handlers as the proxy calls them on the GUI thread, with recorders under the events,
// the update actions and the property-change events of both property units.
class ServiceUnitEventsTest : public LinkTest
{
protected:
    // Adds the update side to the base fixture: a property unit at "App.Update.Properties" and a
    // recorder for its changes. Changes under "App.Properties" are logged as "changed", so this
    // recorder uses another name and the two can be told apart.
    void SetUp() override
    {
        LinkTest::SetUp();
        // The unit's name completes the path "App.Update.Properties", through which the recorder
        // below is attached. The plain pointer is kept so that tests can read the stored values
        // back.
        update_ = new GuiPropertiesUnit(QStringLiteral("Properties"));
        GuiUnitsTree::Root()[QStringLiteral("App.Update")].AddChildUnit(update_);
        GuiUnitsTree::Root()[QStringLiteral("App.Update.Properties.Events.PropertyChanged")].AddChildUnit(
            new GuiPropertyChangeUnit(QStringLiteral("All"), QString(), log_.Unit("update changed")));
    }
    // Records every raising of the event (or call of the action) at the path under its last name.
    void Record(const QString& path)
    {
        // The last section of the path becomes the recorded name:
        // "App.Events.BalanceRequestFailed" is logged as "BalanceRequestFailed". The unit itself
        // can be called "Recorder" each time, as it sits under a different parent.
        GuiUnitsTree::Root()[path].AddChildUnit(
            new GuiActionUnit(QStringLiteral("Recorder"), log_.Unit(path.section(QLatin1Char('.'), -1))));
    }
    // Unlike an event, an action is found by the unit's own name under the parent, so the unit
    // must be called exactly what the handler calls. A unit named "Recorder" would not answer to
    // "InstallUpdate".
    void RecordAction(const QString& parent, const QString& name)
    {
        GuiUnitsTree::Root()[parent].AddChildUnit(new GuiActionUnit(name, log_.Unit(name)));
    }
    // Picks one recorder's entries out of the shared log and keeps their order, so property
    // changes and events recorded in between do not disturb the comparison.
    QList<CallLog::Call> CallsNamed(const QString& name) const
    {
        QList<CallLog::Call> calls;
        for (const CallLog::Call& call : log_.Calls())
            if (call.name == name)
                calls << call;
        return calls;
    }
    // The property names whose change ran the "App.Properties" handlers.
    QStringList AppChanges() const
    {
        QStringList names;
        // The property's name is the first argument of a change. value(0) gives an invalid variant
        // for an empty argument list, so such a call would show as an empty name and fail the
        // comparison instead of reading out of range.
        for (const CallLog::Call& call : CallsNamed(QStringLiteral("changed")))
            names << call.args.value(0).toString();
        return names;
    }
    // The same reading for "App.Update.Properties", from the recorder that SetUp attached.
    QStringList UpdateChanges() const
    {
        QStringList names;
        for (const CallLog::Call& call : CallsNamed(QStringLiteral("update changed")))
            names << call.args.value(0).toString();
        return names;
    }
    // Address and time are fixed, so two messages built with the same id and content have equal
    // variant maps. The tests depend on this when they rebuild a message to compare it with an
    // event's argument or with the stored list.
    static QSharedPointer<Message> Sms(const QString& id, const QString& content)
    {
        QSharedPointer<Message> sms(new Messages::IncomingSimpleSmsMessage());
        sms->SetMessageId(id);
        sms->SetAddress(QStringLiteral("+70001112233"));
        sms->SetContent(content);
        sms->SetTimeStamp(System::DateTime(QDateTime(QDate(2026, 3, 1), QTime(10, 0), Qt::UTC)));
        return sms;
    }
    // Reads the list back from the property, not from the handler object, and shortens each entry
    // to "id=content". An entry stored for a null message has no map and comes out as "=", so it
    // still counts as a position in the list.
    QStringList StoredContents() const
    {
        QStringList contents;
        for (const QVariant& entry : Property("NetworkMessages").toList())
            contents << entry.toMap().value(QStringLiteral("messageId")).toString() + QLatin1Char('=')
                    + entry.toMap().value(QStringLiteral("content")).toString();
        return contents;
    }

    QString contentPath_;
    QStringList contentIds_;
    // Starts with an entry so that an empty report can be seen to arrive: had the list begun
    // empty, the check for emptiness would pass even if the delegate never ran.
    QStringList devicePaths_{QStringLiteral("untouched")};
    // The delegates write into the fields above. Those are declared first, so they are constructed
    // before this object and destroyed after it.
    ServiceUnitEvents events_{[this](const QString& path, const QStringList& ids) {
                                  contentPath_ = path;
                                  contentIds_ = ids;
                              },
        [this](const QStringList& paths) { devicePaths_ = paths; }};
    GuiPropertiesUnit* update_ = nullptr;
};

}

// Each result raises the event of its operation, once per callback, with no argument; the
// connection-mode results are named after the operation the client sent.
TEST_F(ServiceUnitEventsTest, ResultsRaiseTheEventsOfTheirOperations)
{
    using Handler = void (ServiceUnitEvents::*)();
    // One pointer type fits the whole table because these handlers take no argument and return
    // nothing. Handlers with arguments have tests of their own.
    const struct
    {
        Handler handler;
        const char* event;
    } rows[] = {
        {&ServiceUnitEvents::ProcessEnterDevicePasswordSucceeded, "EnterDevicePasswordSucceeded"},
        {&ServiceUnitEvents::ProcessEnterDevicePasswordFailed, "EnterDevicePasswordFailed"},
        {&ServiceUnitEvents::ProcessResetDevicePasswordSucceeded, "ResetDevicePasswordSucceeded"},
        {&ServiceUnitEvents::ProcessResetDevicePasswordFailed, "ResetDevicePasswordFailed"},
        {&ServiceUnitEvents::ProcessChangeDevicePasswordSucceeded, "ChangeDevicePasswordSucceeded"},
        {&ServiceUnitEvents::ProcessChangeDevicePasswordFailed, "ChangeDevicePasswordFailed"},
        {&ServiceUnitEvents::ProcessEnableDevicePasswordSucceeded, "EnableDevicePasswordSucceeded"},
        {&ServiceUnitEvents::ProcessEnableDevicePasswordFailed, "EnableDevicePasswordFailed"},
        {&ServiceUnitEvents::ProcessDisableDevicePasswordSucceeded, "DisableDevicePasswordSucceeded"},
        {&ServiceUnitEvents::ProcessDisableDevicePasswordFailed, "DisableDevicePasswordFailed"},
        {&ServiceUnitEvents::ProcessEnterDeviceCardUnlockCodeSucceeded, "EnterDeviceCardUnlockCodeSucceeded"},
        {&ServiceUnitEvents::ProcessEnterDeviceCardUnlockCodeFailed, "EnterDeviceCardUnlockCodeFailed"},
        {&ServiceUnitEvents::ProcessConnectionModePreferenceChangeSucceeded, "SetConnectionModePreferenceSucceeded"},
        {&ServiceUnitEvents::ProcessConnectionModePreferenceChangeFailed, "SetConnectionModePreferenceFailed"},
        {&ServiceUnitEvents::ProcessBalanceRequestFailed, "BalanceRequestFailed"},
        {&ServiceUnitEvents::ProcessAutomatic2g3gDisconnection, "Automatic2g3gDisconnectionRaised"},
        {&ServiceUnitEvents::ProcessNetworkProfileSaveFailed, "NetworkProfileSaveFailed"},
    };
    QStringList expected;
    // Every recorder is in place before the first handler runs, so a handler that raised another
    // row's event as well would add a name and break the comparison.
    for (const auto& row : rows) {
        Record(QStringLiteral("App.Events.") + QLatin1String(row.event));
        expected << QLatin1String(row.event);
    }
    // This is the name the handler's own name suggests, but it is not in the expected list:
    // raising it would add an entry and fail the test.
    Record(QStringLiteral("App.Events.ConnectionModePreferenceChangeFailed"));
    for (const auto& row : rows)
        (events_.*row.handler)();
    (events_.*rows[0].handler)();
    // The seventeen rows are followed by the first one again, eighteen names in all. Events are
    // not held back when repeated, as unchanged property values are.
    expected << expected.first();
    EXPECT_EQ(log_.Names(), expected);
    for (const CallLog::Call& call : log_.Calls())
        EXPECT_TRUE(call.args.isEmpty()) << call.name.toStdString();
    EXPECT_TRUE(Log().contains(QStringLiteral("ServiceProxy::ProcessBalanceRequestFailed()")));
}

// Selection and list results raise the success or the failure event; only a successful list
// carries the networks, keyed by the id's decimal text.
TEST_F(ServiceUnitEventsTest, NetworkSelectionAndListResults)
{
    for (const char* event : {"NetworkSelectionSucceeded", "NetworkSelectionFailed", "NetworkListRetrievalSucceeded",
             "NetworkListRetrievalFailed"})
        Record(QStringLiteral("App.Events.") + QLatin1String(event));
    events_.ProcessNetworkSelectionCompleted(false);
    events_.ProcessNetworkSelectionCompleted(true);
    events_.ProcessNetworkListRetrievalCompleted(true, {{9u, QStringLiteral("Nine")}, {10u, QStringLiteral("Ten")}});
    events_.ProcessNetworkListRetrievalCompleted(true, {});
    // The failed call is given a network on purpose. Its event is expected with no arguments,
    // which shows that the list is dropped and not passed on.
    events_.ProcessNetworkListRetrievalCompleted(false, {{1u, QStringLiteral("Dropped")}});

    // The map is ordered by its text keys, so "10" comes before "9", the reverse of the numeric
    // order. A view that wants the networks by number has to sort them itself.
    const QVariantMap networks{
        {QStringLiteral("10"), QStringLiteral("Ten")}, {QStringLiteral("9"), QStringLiteral("Nine")}};
    EXPECT_EQ(log_.Calls(),
        (QList<CallLog::Call>{{QStringLiteral("NetworkSelectionFailed"), {}},
            {QStringLiteral("NetworkSelectionSucceeded"), {}},
            {QStringLiteral("NetworkListRetrievalSucceeded"), {networks}},
            {QStringLiteral("NetworkListRetrievalSucceeded"), {QVariantMap()}},
            {QStringLiteral("NetworkListRetrievalFailed"), {}}}));
    EXPECT_EQ(networks.firstKey(), QStringLiteral("10"));
    // 4294967295 is the largest 32-bit unsigned value. Going through a signed int would turn the
    // key into "-1".
    EXPECT_EQ(ServiceUnitEvents::NetworksToVariant({{4294967295u, QStringLiteral("Max")}}).firstKey(),
        QStringLiteral("4294967295"));
    const QString log = Log();
    EXPECT_TRUE(log.contains(QStringLiteral("ServiceProxy::ProcessNetworkListRetrievalCompleted(isSucceeded = ")))
        << log.toStdString();
    // The log lists the names in numeric order of the ids, 9 before 10, unlike the map sent with
    // the event. The text is matched in two pieces, leaving open how the flag between them is
    // written.
    EXPECT_TRUE(log.contains(QStringLiteral(", networks = Nine;Ten)"))) << log.toStdString();
}

// A refusal of the service reaches the views as one event naming the operation, which the view
// that sent it recognises.
TEST_F(ServiceUnitEventsTest, ARefusalRaisesOneEventNamingTheOperation)
{
    Record(QStringLiteral("App.Events.OperationRefused"));
    events_.ProcessOperationRefused(QStringLiteral("EnterDevicePassword"));
    // The operation's name is the event's single argument, exactly as the service reported it.
    EXPECT_EQ(log_.Calls(),
        (QList<CallLog::Call>{{QStringLiteral("OperationRefused"), {QStringLiteral("EnterDevicePassword")}}}));
}

// Progress and the last check land in "App.Update.Properties"; a repeated value notifies nobody,
// and the flag is written after the rest of the check.
TEST_F(ServiceUnitEventsTest, UpdatePropertiesNotifyOnlyWhatChanged)
{
    events_.SetDownloadUpdateProgress(40);
    // The second 40 equals the stored value, so the three calls give two changes.
    events_.SetDownloadUpdateProgress(40);
    events_.SetFirmwareUpdateProgress(140);
    EXPECT_EQ(UpdateChanges(), (QStringList{"DownloadUpdateProgress", "FirmwareUpdateProgress"}));
    // 140 is stored as given; the handler does not limit progress to 100.
    EXPECT_EQ(update_->GetPropertyVariant(QStringLiteral("FirmwareUpdateProgress")), QVariant(140));

    const QDateTime first(QDate(2026, 5, 4), QTime(3, 2, 1), Qt::UTC);
    log_.Clear();
    events_.SetLastCheckUpdateAvailable(true, Update::UPDATE_TYPE_Firmware, System::DateTime(first),
        QStringLiteral("1.0"), QStringLiteral("2.0"), DEVICE_MODEL_Intel_5150);
    // A handler that reacts to "LastCheckUpdateAvailable" can already read the type, time,
    // versions and model of the same check, because they are written before it. Writing the flag
    // earlier would let it see the previous check's values.
    EXPECT_EQ(UpdateChanges(),
        (QStringList{"UpdateType", "UpdateCheckTime", "UpdateOldVersion", "UpdateNewVersion", "UpdateDeviceModel",
            "LastCheckUpdateAvailable"}));
    // The enumeration is stored as a plain int, so the firmware type reads back as 2.
    EXPECT_EQ(update_->GetPropertyVariant(QStringLiteral("UpdateType")), QVariant(2));
    EXPECT_EQ(update_->GetPropertyVariant(QStringLiteral("UpdateCheckTime")).toDateTime(), first);
    // The model is stored as the id that DeviceModelHelper gives for it, not as the enumeration's
    // value.
    EXPECT_EQ(update_->GetPropertyVariant(QStringLiteral("UpdateDeviceModel")),
        QVariant(DeviceModelHelper::GetDeviceModelId(DEVICE_MODEL_Intel_5150)));
    EXPECT_EQ(update_->GetPropertyVariant(QStringLiteral("LastCheckUpdateAvailable")), QVariant(true));

    log_.Clear();
    // The check is repeated with a time 60 seconds later and everything else equal, so one of the
    // six properties changes. The flag stays true and its handlers do not run again; a listener
    // that must notice every check has to watch "UpdateCheckTime".
    events_.SetLastCheckUpdateAvailable(true, Update::UPDATE_TYPE_Firmware, System::DateTime(first.addSecs(60)),
        QStringLiteral("1.0"), QStringLiteral("2.0"), DEVICE_MODEL_Intel_5150);
    EXPECT_EQ(UpdateChanges(), QStringList{"UpdateCheckTime"});
    EXPECT_TRUE(Log().contains(QStringLiteral("ServiceProxy::SetLastCheckUpdateAvailable(isUpdateAvailable = ")));
}

// The result becomes the event's one int argument; the launch requests reach the update actions
// with their values in order, and are dropped quietly where no action is bound.
TEST_F(ServiceUnitEventsTest, UpdateResultAndLaunchRequests)
{
    // These calls must come before RecordAction below, while "App.Update.Actions" has nothing
    // bound to these names.
    events_.InstallUpdate(QStringLiteral("/tmp/u"), QString(), true);
    events_.StartExternalFirmwareUpdate(QStringLiteral("/opt/fw"), QStringLiteral("-a b"));
    // The property recorders from the fixture are already attached, so an empty log also shows
    // that a launch request writes no property.
    EXPECT_TRUE(log_.Calls().isEmpty());

    Record(QStringLiteral("App.Update.Events.UpdateResultChanged"));
    RecordAction(QStringLiteral("App.Update.Actions"), QStringLiteral("InstallUpdate"));
    RecordAction(QStringLiteral("App.Update.Actions"), QStringLiteral("StartExternalFirmwareUpdate"));
    events_.ProcessUpdateResult(Update::UPDATE_RESULT_NoUpdate);
    events_.InstallUpdate(QStringLiteral("/tmp/u"), QString(), true);
    events_.StartExternalFirmwareUpdate(QStringLiteral("/opt/fw"), QStringLiteral("-a b"));
    // The result is passed as its int value, 7 for UPDATE_RESULT_NoUpdate. The empty arguments
    // string keeps its place between the path and the flag, so the receiving action can rely on
    // positions.
    EXPECT_EQ(log_.Calls(),
        (QList<CallLog::Call>{{QStringLiteral("UpdateResultChanged"), {QVariant(7)}},
            {QStringLiteral("InstallUpdate"), {QStringLiteral("/tmp/u"), QString(), true}},
            {QStringLiteral("StartExternalFirmwareUpdate"), {QStringLiteral("/opt/fw"), QStringLiteral("-a b")}}}));
    const QString log = Log();
    EXPECT_TRUE(log.contains(QStringLiteral("ServiceProxy::ProcessUpdateResult(result = "))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("(executable = /opt/fw , arguments = -a b)"))) << log.toStdString();
}

// Content and AutoPlay reports go to the application object unchanged, an empty list included.
TEST_F(ServiceUnitEventsTest, ContentAndDevicePathsReachTheApplication)
{
    events_.NotifyContentUpdated(QStringLiteral("/content"), {QStringLiteral("a"), QStringLiteral("b")});
    events_.SetSupportedDevicePaths({});
    EXPECT_EQ(contentPath_, QStringLiteral("/content"));
    EXPECT_EQ(contentIds_, (QStringList{"a", "b"}));
    EXPECT_TRUE(devicePaths_.isEmpty());
    // Content ids are joined with "+" in the log, while network names are joined with ";".
    EXPECT_TRUE(Log().contains(QStringLiteral("installedContentIds = a+b)")));
}

// The client's copy of the messages: added at the end whatever the id, updated and removed at the
// first entry with the id, unknown ids leave it as it is; the events come after the write.
TEST_F(ServiceUnitEventsTest, MessageListFollowsTheReports)
{
    for (const char* event :
        {"NetworkMessagesUpdated", "NetworkMessageAdded", "NetworkMessageUpdated", "NetworkMessageRemoved"})
        Record(QStringLiteral("App.Events.") + QLatin1String(event));
    QStringList seenWhenAdded;
    // A second unit under the same event, beside the recorder. Its function reads the property
    // while the event is being raised, which shows whether the write came first; a check after the
    // handler returned could not tell.
    GuiUnitsTree::Root()[QStringLiteral("App.Events.NetworkMessageAdded")].AddChildUnit(
        new GuiActionUnit(QStringLiteral("Reader"), log_.Unit(QStringLiteral("reader"), [&](const QVariantList&) {
            // Overwritten at each added message, so the check at the end of the test sees the list
            // as it was for the last one.
            seenWhenAdded = StoredContents();
            return QVariant();
        })));
    // Absent list: a list of one.
    events_.ProcessNetworkMessageAdded(Sms(QStringLiteral("1"), QStringLiteral("one")));
    EXPECT_EQ(StoredContents(), QStringList{"1=one"});
    // The id is already in the list, yet the message is appended and not merged. This leaves two
    // entries with id "1" for the steps below.
    events_.ProcessNetworkMessageAdded(Sms(QStringLiteral("1"), QStringLiteral("again")));
    events_.ProcessNetworkMessageAdded(Sms(QStringLiteral("2"), QStringLiteral("two")));
    EXPECT_EQ(StoredContents(), (QStringList{"1=one", "1=again", "2=two"}));

    // The update stops at the first match: "1=one" becomes "1=read" and the later "1=again" keeps
    // its content.
    events_.ProcessNetworkMessageUpdated(Sms(QStringLiteral("1"), QStringLiteral("read")));
    EXPECT_EQ(StoredContents(), (QStringList{"1=read", "1=again", "2=two"}));
    // Removal takes the first match too, so the entry that was second now stands for id "1".
    events_.ProcessNetworkMessageRemoved(QStringLiteral("1"));
    EXPECT_EQ(StoredContents(), (QStringList{"1=again", "2=two"}));

    log_.Clear();
    events_.ProcessNetworkMessageUpdated(Sms(QStringLiteral("X"), QStringLiteral("unknown")));
    // A null message is accepted: the list stays as it is and the event still goes out, with an
    // invalid variant as its argument.
    events_.ProcessNetworkMessageUpdated(QSharedPointer<Message>());
    events_.ProcessNetworkMessageRemoved(QStringLiteral("x"));
    events_.ProcessNetworkMessageRemoved(QString());
    EXPECT_EQ(StoredContents(), (QStringList{"1=again", "2=two"}));
    EXPECT_TRUE(AppChanges().isEmpty());
    EXPECT_EQ(log_.Names(),
        (QStringList{
            "NetworkMessageUpdated", "NetworkMessageUpdated", "NetworkMessageRemoved", "NetworkMessageRemoved"}));
    // The event carries the reported message in full although its id is not in the list, so a
    // handler must not expect to find that message in the property.
    EXPECT_EQ(log_.Calls()[0].args, QVariantList{Sms(QStringLiteral("X"), QStringLiteral("unknown"))->ToVariantMap()});
    EXPECT_EQ(log_.Calls()[1].args, QVariantList{QVariant()});
    EXPECT_EQ(log_.Calls()[2].args, QVariantList{QStringLiteral("x")});

    // The whole list: written only when it differs, announced every time.
    const QVector<QSharedPointer<Message>> full{
        Sms(QStringLiteral("1"), QStringLiteral("again")), Sms(QStringLiteral("2"), QStringLiteral("two"))};
    log_.Clear();
    events_.UpdateNetworkMessages(full);
    // The list sent equals the stored one entry by entry, so nothing is written. The event goes
    // out all the same, which the count of two below confirms.
    EXPECT_TRUE(AppChanges().isEmpty());
    // The null message keeps its position as an invalid variant, both in the property and in the
    // event.
    events_.UpdateNetworkMessages({full[1], QSharedPointer<Message>()});
    EXPECT_EQ(AppChanges(), QStringList{"NetworkMessages"});
    EXPECT_EQ(Property("NetworkMessages").toList().value(1), QVariant());
    // Must stop the test on a mismatch, because the second element is read by index right after.
    ASSERT_EQ(CallsNamed(QStringLiteral("NetworkMessagesUpdated")).size(), 2);
    const QVariantList announced{full[1]->ToVariantMap(), QVariant()};
    // The inner QVariant makes the list a single argument; the handler receives one list, not one
    // argument for each message.
    EXPECT_EQ(CallsNamed(QStringLiteral("NetworkMessagesUpdated"))[1].args, QVariantList{QVariant(announced)});

    // A handler of the added event already finds the message stored.
    events_.ProcessNetworkMessageAdded(Sms(QStringLiteral("3"), QStringLiteral("three")));
    // The "=" in the middle is the null message from the whole-list update; the new message was
    // appended after it.
    EXPECT_EQ(seenWhenAdded, (QStringList{"2=two", "=", "3=three"}));
}

// Profiles are compared field by field: an equal list notifies nobody, one changed password does.
TEST_F(ServiceUnitEventsTest, ProfilesAndTheActiveProfile)
{
    NetworkProfile work(QStringLiteral("{w}"));
    work.SetName(QStringLiteral("Work"));
    work.SetPassword(QStringLiteral("secret"));
    const NetworkProfile automatic{QString()};
    events_.NotifyNetworkProfileListUpdated({automatic, work});
    events_.NotifyNetworkProfileListUpdated({automatic, work});
    // The lists already sent are not affected by this, since each call builds its list from
    // copies. The third list therefore differs from the stored one in this field alone.
    work.SetPassword(QStringLiteral("changed"));
    events_.NotifyNetworkProfileListUpdated({automatic, work});
    events_.NotifyNetworkProfileActivated(QStringLiteral("{w}"));
    events_.NotifyNetworkProfileActivated(QStringLiteral("{w}"));
    // Five calls give three changes: the first list, the one with the new password, and the first
    // activation. The equal list and the repeated activation are silent.
    EXPECT_EQ(AppChanges(), (QStringList{"NetworkProfiles", "NetworkProfiles", "CurrentNetworkProfileId"}));
    EXPECT_EQ(Property("NetworkProfiles").toList().value(1), QVariant(work.ToVariantMap()));
    EXPECT_EQ(Property("CurrentNetworkProfileId"), QVariant(QStringLiteral("{w}")));
    const QString log = Log();
    // The list is logged by its item count, so profile fields such as the password do not appear
    // in this line.
    EXPECT_TRUE(log.contains(QStringLiteral("ServiceProxy::NotifyNetworkProfileListUpdated(number of items = 2)")));
    EXPECT_TRUE(log.contains(QStringLiteral("ServiceProxy::NotifyNetworkProfileActivated(networkProfileId = {w})")));
}

// The pass phrase reaches the tray's handlers but never the log.
TEST_F(ServiceUnitEventsTest, PreferredWifiNetworkKeepsThePassPhraseOutOfTheLog)
{
    Record(QStringLiteral("App.Events.PreferredWifiNetworkFoundRaised"));
    events_.ProcessPreferredWifiNetworkFound(
        QStringLiteral("CafeNet"), QStringLiteral("pa55-phrase"), QStringLiteral("Cafe"), QStringLiteral("{guid}"));
    // The pass phrase travels as the second of four arguments, and handlers take them by position.
    EXPECT_EQ(log_.Calls(),
        (QList<CallLog::Call>{{QStringLiteral("PreferredWifiNetworkFoundRaised"),
            {QStringLiteral("CafeNet"), QStringLiteral("pa55-phrase"), QStringLiteral("Cafe"),
                QStringLiteral("{guid}")}}}));
    const QString log = Log();
    // The logged line names three of the four values: the pass phrase is left out altogether, not
    // masked, so nothing hints at it or its length.
    EXPECT_TRUE(log.contains(QStringLiteral(
        "ServiceProxy::ProcessPreferredWifiNetworkFound(networkName = CafeNet, profileName = Cafe, adapterGuid = "
        "{guid})")))
        << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("pa55-phrase")));
}

// With logging off nothing is written and the events run all the same.
TEST_F(ServiceUnitEventsTest, EventsRunWithLoggingOff)
{
    Record(QStringLiteral("App.Events.BalanceRequestFailed"));
    System::Logger::GetInstance()->SetLogEnabled(false);
    events_.ProcessBalanceRequestFailed();
    // The logger is one object for the whole process, so logging is switched on again before the
    // checks. Left off, it would make later tests that look for log lines fail.
    System::Logger::GetInstance()->SetLogEnabled(true);
    EXPECT_EQ(log_.Names(), QStringList{"BalanceRequestFailed"});
    EXPECT_FALSE(Log().contains(QStringLiteral("ProcessBalanceRequestFailed")));
}
