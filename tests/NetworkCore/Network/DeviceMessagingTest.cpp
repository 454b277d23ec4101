/*
 * Drives a device that records its raw sends and checks how requests turn into traffic and events.
 * A message passed to SendMessageW ends in a recorded raw call, in MessageSendingFailed with a
 * code, or, when it needs several parts, in a run of announced parts. Raw incoming data takes the
 * opposite path and comes out of MessageReceived. The fixture keeps the events in lists that the
 * loops clear between cases, because one device serves a whole test. A derived fixture fills a
 * content folder with programs and checks when one of them counts as a firmware update.
 */
#include "FakeDevice.h"

#include "../../BaseLibrary/LoggedTest.h"

#include "Network/Messages/CancelUssdMessage.h"
#include "Network/Messages/IncomingUssdMessage.h"
#include "Network/Messages/OutgoingPartialSmsMessage.h"
#include "Network/Messages/OutgoingSmsMessage.h"
#include "Network/Messages/OutgoingUssdMessage.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace Tovik::Network;
using namespace Tovik::Network::Messages;

namespace {

// A modem with SMS and USSD whose raw hooks only record.
class MessagingDevice : public FakeDevice
{
public:
    using FakeDevice::FakeDevice;

    bool Is3gppFeaturesSupported() const override { return threeGpp; }
    using Device::CheckFirmwareUpdateAvailableInContent;
    using Device::OnRawSmsReceived;
    using Device::OnRawUssdCanceled;
    using Device::OnRawUssdReceived;

    // Answers Is3gppFeaturesSupported. With false, an SMS fails before it is announced.
    bool threeGpp = true;
    // When false, the two send hooks fall through to Device, which shows what happens on a device
    // without its own raw sending. Cancelling is recorded either way.
    bool rawHooks = true;
    QString contentPath;
    QStringList sent;
    // Holds the very pointers given to the SMS hook, so a test can compare them with what
    // subscribers received. USSD sends add nothing here, so its indexes match those of sent only
    // in tests that send SMS alone.
    QList<MessagePointer> sentMessages;

protected:
    void SendRawSms(const QString& pdu, const MessagePointer& message) override
    {
        if (!rawHooks)
            return Device::SendRawSms(pdu, message);
        sent << QStringLiteral("sms %1").arg(MESSAGE_KIND_ToString(message->GetKind()));
        sentMessages << message;
    }
    void SendRawUssd(const QString& text, const QString& chatId) override
    {
        if (!rawHooks)
            return Device::SendRawUssd(text, chatId);
        sent << QStringLiteral("ussd %1 %2").arg(text, chatId);
    }
    void CancelRawUssd(const QString& chatId) override { sent << QStringLiteral("cancel ") + chatId; }
    QString GetFirmwareUpdateContentPath() const override { return contentPath; }
    // Three numeric groups, so versions can be compared number by number and not as text.
    QRegExp GetFirmwareVersionPattern() const override { return QRegExp(QStringLiteral("(\\d+)\\.(\\d+)\\.(\\d+)")); }
};

// Gives the tests a device that is already Ready, with its events collected as plain lists. The
// handlers append without a lock, and Start is not called here, so the tests read the lists right
// after each call without waiting.
class DeviceMessagingTest : public LoggedTest
{
protected:
    // The manager gets an empty thresholds delegate and the device a null journal, because
    // messaging uses neither in these tests. The device is initialised and made Ready before the
    // handlers are attached, so the lists start empty.
    DeviceMessagingTest()
        : manager_(DeviceManager::ThresholdsDelegate())
        , device_(&manager_, DEVICE_KIND_ComPort, nullptr)
    {
        device_.Initialize();
        device_.SetDeviceState(DEVICE_STATE_Ready);
        subscriptions_.On(
            device_.MessageSendingStarted, [this](DEVICE_KIND, MessagePointer m) { started_ << m; });
        // Id and code are joined into one string, for example "<id> -1", so one list comparison
        // checks the message, the reason and the number of failures together.
        subscriptions_.On(device_.MessageSendingFailed,
            [this](DEVICE_KIND, QString id, int code) { failed_ << QStringLiteral("%1 %2").arg(id).arg(code); });
        subscriptions_.On(
            device_.MessageReceived, [this](DEVICE_KIND, MessagePointer m, MessageReceipt) { received_ << m; });
    }

    // Builds an SMS that asks for a status report and carries a label. The two fields are there to
    // tell apart what the announced copy keeps (the report request) and what it drops (the label).
    static QSharedPointer<OutgoingSmsMessage> Sms(const QString& text)
    {
        QSharedPointer<OutgoingSmsMessage> sms(new OutgoingSmsMessage());
        sms->SetAddress(QStringLiteral("+79991234567"));
        sms->SetContent(text);
        sms->SetStatusReportRequired(true);
        sms->SetLabel(QStringLiteral("not copied"));
        return sms;
    }

    Subscriptions subscriptions_;
    // Must stay above device_: the device is constructed with the manager's address, and members
    // are destroyed in reverse order, so the manager outlives it.
    DeviceManager manager_;
    MessagingDevice device_;
    QList<MessagePointer> started_;
    QList<MessagePointer> received_;
    QStringList failed_;
};

TEST_F(DeviceMessagingTest, OnePartSmsIsAnnouncedOnceAndSentWhole)
{
    const auto sms = Sms(QStringLiteral("hello"));
    device_.SendMessageW(sms);
    // A fatal check, because the lines below index started_[0], and an empty list must end the
    // test here.
    ASSERT_EQ(1, started_.size());
    EXPECT_EQ(QStringList{QStringLiteral("sms MESSAGE_KIND_OutgoingSms")}, device_.sent);
    const auto announced = started_[0].staticCast<OutgoingSmsMessage>();
    EXPECT_EQ(sms->GetMessageId(), announced->GetMessageId());
    EXPECT_EQ(1, announced->GetPartsCount());
    EXPECT_EQ(MESSAGE_SENDING_STATUS_Sending, announced->GetSendingStatus());
    EXPECT_TRUE(announced->IsStatusReportRequired());
    EXPECT_TRUE(announced->GetLabel().isEmpty());
    EXPECT_NE(started_[0].data(), device_.sentMessages[0].data()); // subscribers get a copy
    EXPECT_TRUE(failed_.isEmpty());
}

TEST_F(DeviceMessagingTest, ThreePartSmsAnnouncesTheMessageThenEachPartBeforeSendingIt)
{
    // With 153 characters to a part, 400 characters split into 153 + 153 + 94, which gives three
    // parts.
    const auto sms = Sms(QString(400, QLatin1Char('a')));
    device_.SendMessageW(sms);
    // Four announcements: the whole message first, then one for each of the three parts. The modem
    // gets only the parts, hence three raw sends.
    ASSERT_EQ(4, started_.size());
    ASSERT_EQ(3, device_.sentMessages.size());
    const auto whole = started_[0].staticCast<OutgoingSmsMessage>();
    EXPECT_EQ(MESSAGE_KIND_OutgoingSms, whole->GetKind());
    EXPECT_EQ(3, whole->GetPartsCount());
    // Index 0 of started_ is the whole message, so the part sent as number i was announced at i +
    // 1.
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(MESSAGE_KIND_OutgoingPartialSms, started_[i + 1]->GetKind());
        const auto part = device_.sentMessages[i].staticCast<OutgoingPartialSmsMessage>();
        // The parent id ties a part to the message the caller sent, while the shared reference
        // number marks the parts as belonging together. Each part also has to repeat the status
        // report request.
        EXPECT_EQ(sms->GetMessageId(), part->GetParentMessageId());
        EXPECT_EQ(whole->GetMessageReference(), part->GetMessageReference());
        EXPECT_TRUE(part->IsStatusReportRequired());
        EXPECT_EQ(started_[i + 1]->GetMessageId(), part->GetMessageId());
    }
}

TEST_F(DeviceMessagingTest, UssdRequestAndCancel)
{
    QSharedPointer<OutgoingUssdMessage> ussd(new OutgoingUssdMessage());
    ussd->SetContent(QStringLiteral("*100#"));
    ussd->SetLabel(QStringLiteral("balance"));
    device_.SendMessageW(ussd);
    QSharedPointer<CancelUssdMessage> cancel(new CancelUssdMessage());
    // The cancel must carry the chat id of the request, since that id is all the raw cancel hook
    // receives to find the session.
    cancel->SetChatId(ussd->GetChatId());
    device_.SendMessageW(cancel);

    EXPECT_EQ(
        (QStringList{QStringLiteral("ussd *100# ") + ussd->GetChatId(), QStringLiteral("cancel ") + ussd->GetChatId()}),
        device_.sent);
    ASSERT_EQ(1, started_.size()); // a cancel is not announced
    // Unlike the SMS copy, the announced USSD request keeps its label.
    EXPECT_EQ(QStringLiteral("balance"), started_[0]->GetLabel());
}

TEST_F(DeviceMessagingTest, DroppedSendsAreReportedAsFailed)
{
    // One send that must not reach the raw hooks: the device's condition, the message to build and
    // whether subscribers hear of it before the failure.
    struct Case
    {
        const char* name;
        bool threeGpp;
        DEVICE_STATE state;
        bool rawHooks;
        MESSAGE_KIND kind;
        int textLength;
        bool announced; // MessageSendingStarted came before the failure
    };
    const Case cases[] = {
        {"absent", true, DEVICE_STATE_Absent, true, MESSAGE_KIND_OutgoingSms, 1, false},
        {"permission denied", true, DEVICE_STATE_PermissionDenied, true, MESSAGE_KIND_OutgoingUssd, 1, false},
        {"no SMS on this device", false, DEVICE_STATE_Ready, true, MESSAGE_KIND_OutgoingSms, 1, false},
        {"unsupported kind", true, DEVICE_STATE_Ready, true, MESSAGE_KIND_OutgoingPartialSms, 1, false},
        {"no raw SMS hook", true, DEVICE_STATE_Ready, false, MESSAGE_KIND_OutgoingSms, 1, true},
        // 51 parts of 153 characters at most: one more is refused, not cut.
        {"text beyond the last part", true, DEVICE_STATE_Ready, true, MESSAGE_KIND_OutgoingSms, 51 * 153 + 1, false},
    };
    for (const Case& c : cases) {
        // Every setting is assigned again for each case, since the device still holds those of the
        // case before.
        device_.threeGpp = c.threeGpp;
        device_.rawHooks = c.rawHooks;
        device_.SetDeviceState(c.state);
        device_.sent.clear();
        failed_.clear();
        started_.clear();
        MessagePointer message;
        // Only the SMS uses textLength. The other two kinds are left without content, because they
        // are refused for the device's state or for their kind. The longest text, 51 * 153 + 1 =
        // 7804 characters, would need a 52nd part.
        if (c.kind == MESSAGE_KIND_OutgoingSms)
            message = Sms(QString(c.textLength, QLatin1Char('x')));
        else if (c.kind == MESSAGE_KIND_OutgoingUssd)
            message.reset(new OutgoingUssdMessage());
        else
            message.reset(new OutgoingPartialSmsMessage());
        device_.SendMessageW(message);
        EXPECT_TRUE(device_.sent.isEmpty()) << c.name;
        EXPECT_EQ(c.announced, !started_.isEmpty()) << c.name;
        // A failed USSD request is reported under its chat id, the other kinds under their message
        // id, so the expected id depends on the kind.
        const QString id = c.kind == MESSAGE_KIND_OutgoingUssd ? message.staticCast<OutgoingUssdMessage>()->GetChatId()
                                                               : message->GetMessageId();
        // Comparing the whole list also proves that a case fails exactly once. The code is -1 for
        // all these causes; a missing or unusable recipient has codes of its own.
        EXPECT_EQ(QStringList{id + QStringLiteral(" -1")}, failed_) << c.name;
    }
    // Only the three sends that reached a kind were logged as sends.
    EXPECT_EQ(3, Log().count(QStringLiteral("MessagingDevice::SendMessageW(kind = ")));
    EXPECT_TRUE(Log().contains(QStringLiteral("the text needs more parts than an SMS may have")));
}

TEST_F(DeviceMessagingTest, SmsWithoutAddressIsShownFailedAndNeverReachesTheModem)
{
    // An address of spaces alone has to count as no address, just like the empty one.
    for (const char* address : {"", "  "}) {
        started_.clear();
        failed_.clear();
        // The text is empty as well, yet the failure reported below is the one for the missing
        // recipient.
        auto sms = Sms(QString());
        sms->SetAddress(QLatin1String(address));
        device_.SendMessageW(sms);
        EXPECT_TRUE(device_.sent.isEmpty()) << '"' << address << '"';
        // Announced, so that the sender's outbox holds it, then failed with its reason.
        ASSERT_EQ(1, started_.size());
        EXPECT_EQ(sms->GetMessageId(), started_[0]->GetMessageId());
        // Code -2 is kept for a missing recipient, so a listener can tell it from the general -1.
        EXPECT_EQ(QStringList{sms->GetMessageId() + QStringLiteral(" -2")}, failed_);
    }
    // One log line for each of the two addresses.
    EXPECT_EQ(2, Log().count(QStringLiteral("not sent: it has no recipient address")));
}

// The address field holds at most 20 digits and no letters: such an address is refused, never
// cut down to the digits it has.
TEST_F(DeviceMessagingTest, SmsToAnAddressNoSmsCanCarryIsShownFailed)
{
    // Pairs an address with whether it can be sent. The limit counts digits and not characters: a
    // plus with 20 digits passes, one with 23 is refused. A plus is accepted in front but not in
    // the middle, as "12+34" shows. Spaces, brackets and hyphens do no harm, and "*" and "#" are
    // allowed, while letters make the whole address invalid.
    const struct
    {
        const char* address;
        bool sent;
    } cases[] = {
        {"1-800-FLOWERS", false},
        {"Info", false},
        {"+12345678901234567890123", false},
        {"12+34", false},
        {"+12345678901234567890", true},
        {"+7 (999) 123-45-67", true},
        {"*100#", true},
    };
    for (const auto& c : cases) {
        started_.clear();
        failed_.clear();
        device_.sent.clear();
        auto sms = Sms(QStringLiteral("hi"));
        sms->SetAddress(QLatin1String(c.address));
        device_.SendMessageW(sms);
        EXPECT_EQ(c.sent, !device_.sent.isEmpty()) << c.address;
        // The message is announced whether or not its address is usable, so a refused one still
        // appears to subscribers before it fails.
        ASSERT_EQ(1, started_.size()) << c.address;
        // Code -3 means that an address was given but cannot be used. An accepted address must
        // leave the failure list empty.
        EXPECT_EQ(c.sent ? QStringList{} : QStringList{sms->GetMessageId() + QStringLiteral(" -3")}, failed_)
            << c.address;
    }
}

TEST_F(DeviceMessagingTest, RawIncomingDataBecomesMessagesOfThisDevice)
{
    // The id is taken from the DeviceInfo with its IMEI set, and the incoming messages below must
    // carry that same id.
    DeviceInfo info;
    info.SetImei(QStringLiteral("356938035643809"));
    device_.SetDeviceInfo(info);
    const QString deviceId = info.GetDeviceId();

    // The adjacent literals are joined into a single hex string, so this is one call with one
    // whole PDU.
    device_.OnRawSmsReceived(QStringLiteral("07919761989901F0"
                                            "04"
                                            "0B919799214365F7"
                                            "0000"
                                            "62217031850321"
                                            "0AE8329BFD4697D9EC37"));
    device_.OnRawSmsReceived(QStringLiteral("zz")); // undecodable: nothing
    // The status decides whether the user may answer: FurtherActionRequired has to arrive as
    // IsReplyRequired.
    device_.OnRawUssdReceived(QStringLiteral("Balance 5"), USSD_STATUS_FurtherActionRequired, QStringLiteral("chat"));
    // When the network ends the session, the text is dropped. The empty chat id lets the test see
    // which id the message falls back to.
    device_.OnRawUssdReceived(QStringLiteral("ignored"), USSD_STATUS_TerminatedByNetwork, QString());
    device_.OnRawUssdCanceled(QStringLiteral("chat"));

    // Five calls but four messages, since the undecodable PDU yields none. The check is fatal
    // because the list is indexed up to 3 below.
    ASSERT_EQ(4, received_.size());
    EXPECT_EQ(QStringLiteral("hellohello"), received_[0]->GetContent());
    EXPECT_EQ(deviceId, received_[0]->GetDeviceId());
    const auto reply = received_[1].staticCast<IncomingUssdMessage>();
    EXPECT_EQ(QStringLiteral("Balance 5"), reply->GetContent());
    EXPECT_EQ(QStringLiteral("chat"), reply->GetChatId());
    EXPECT_TRUE(reply->IsReplyRequired());
    const auto terminated = received_[2].staticCast<IncomingUssdMessage>();
    EXPECT_TRUE(terminated->GetContent().isEmpty());
    EXPECT_EQ(terminated->GetMessageId(), terminated->GetChatId()); // its own, as made
    // A cancellation by the network comes through the same MessageReceived event, as a message of
    // kind CancelUssd.
    EXPECT_EQ(MESSAGE_KIND_CancelUssd, received_[3]->GetKind());
    EXPECT_EQ(deviceId, received_[3]->GetDeviceId());
}

// Adds a content folder to the messaging fixture. Each test points contentPath at a place under
// the test's root, fills it with Program and runs the check by hand.
class FirmwareContentTest : public DeviceMessagingTest
{
protected:
    // Creates the folder on first use and writes a one-byte file, because the tests rely on a
    // file's name and its executable flag and not on what it holds. The ASSERT macros need a void
    // function, and a failure in here ends only this helper, not the calling test.
    void Program(const QString& name, bool executable = true)
    {
        ASSERT_TRUE(QDir().mkpath(device_.contentPath));
        QFile file(device_.contentPath + QLatin1Char('/') + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
        file.close();
        if (executable) {
            ASSERT_TRUE(file.setPermissions(file.permissions() | QFileDevice::ExeOwner));
        }
    }
    // Replaces the whole DeviceInfo, so fields other than the firmware version go back to their
    // defaults.
    void SetFirmware(const QString& firmware)
    {
        DeviceInfo info;
        info.SetFirmwareVersion(firmware);
        device_.SetDeviceInfo(info);
    }
    int detected_ = 0;
};

TEST_F(FirmwareContentTest, NewerProgramInTheContentIsDetectedOnce)
{
    device_.contentPath = root_.File(QStringLiteral("content/firmware"));
    subscriptions_.On(device_.FirmwareUpdateDetected, [this](DEVICE_KIND) { ++detected_; });
    SetFirmware(QStringLiteral("21.110.99"));

    device_.CheckFirmwareUpdateAvailableInContent(); // no folder yet
    EXPECT_FALSE(device_.IsFirmwareUpdateAvailable());

    // The version equals the device's, so it is no update: only a higher one counts.
    Program(QStringLiteral("Update_21.110.99.exe"));
    // Stays in the folder for the rest of the test. It must not count as a program, or the next
    // check would find two candidates and report nothing.
    Program(QStringLiteral("readme.txt"), false);
    device_.CheckFirmwareUpdateAvailableInContent(); // same version
    EXPECT_FALSE(device_.IsFirmwareUpdateAvailable());

    // The old program has to go first, as two executables would make the choice ambiguous.
    QFile::remove(device_.contentPath + QStringLiteral("/Update_21.110.99.exe"));
    // 21.200.1 is newer than 21.110.99: the first numbers are equal and 200 beats 110, so the
    // smaller last number no longer matters.
    Program(QStringLiteral("Update_21.200.1.exe"));
    device_.CheckFirmwareUpdateAvailableInContent();
    // The second check finds the same program again and must not raise the event twice, hence
    // detected_ stays 1.
    device_.CheckFirmwareUpdateAvailableInContent();
    EXPECT_EQ(1, detected_);
    EXPECT_TRUE(device_.IsFirmwareUpdateAvailable());
    // The new version is the file name without its extension, whereas the old one is the device's
    // firmware string unchanged.
    EXPECT_EQ(QStringLiteral("Update_21.200.1"), device_.GetFirmwareUpdateNewVersion());
    EXPECT_EQ(QStringLiteral("21.110.99"), device_.GetFirmwareUpdateOldVersion());
    EXPECT_EQ(QStringLiteral("/launch_firmware_flasher \"") + device_.contentPath + QLatin1Char('"'),
        device_.GetExternalFirmwareUpdateArguments());

    // A second executable leaves no single candidate. The update found before is withdrawn and its
    // version cleared, although both programs are newer than the device's firmware.
    Program(QStringLiteral("Second_22.0.0"));
    device_.CheckFirmwareUpdateAvailableInContent();
    EXPECT_FALSE(device_.IsFirmwareUpdateAvailable());
    EXPECT_TRUE(device_.GetFirmwareUpdateNewVersion().isEmpty());
    EXPECT_TRUE(Log().contains(QStringLiteral("Could not find exactly one executable in the content dir. Found 2:")));
}

TEST_F(FirmwareContentTest, UnmatchedDeviceFirmwareCountsAsTheOldest)
{
    device_.contentPath = root_.File(QStringLiteral("content/firmware"));
    // This string has no three numbers for the pattern to match, so the device ranks below every
    // version and even 1.0.0 is an update.
    SetFirmware(QStringLiteral("custom build"));
    Program(QStringLiteral("Update_1.0.0.exe"));
    device_.CheckFirmwareUpdateAvailableInContent();
    EXPECT_TRUE(device_.IsFirmwareUpdateAvailable());

    // An empty string is treated differently from an unmatched one: nothing is compared, the
    // reason is logged, and the update found a moment ago is no longer offered.
    SetFirmware(QString());
    device_.CheckFirmwareUpdateAvailableInContent();
    EXPECT_FALSE(device_.IsFirmwareUpdateAvailable());
    EXPECT_TRUE(Log().contains(
        QStringLiteral("MessagingDevice: Could not check firmware update in content. Device's FW string is empty")));
}

}
