#include "Facilities/BalanceManager.h"

#include "../../NetworkCore/Network/FakeDevice.h"
#include "../../Security/SecurityFixture.h"
#include "EventWaits.h"

#include "Network/DeviceManager.h"
#include "Network/MessageManager.h"
#include "Network/Messages/IncomingSimpleSmsMessage.h"
#include "Network/Messages/IncomingUssdMessage.h"
#include "Network/Messages/OutgoingUssdMessage.h"
#include "Network/NetworkStatistics.h"
#include "ServiceSettings.h"
#include "System/Settings.h"
#include "System/SingleThreadSynchronizeInvoke.h"

#include "Platform/Clock.h"

#include <QDomDocument>
#include <QUuid>

#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

using namespace Tovik::Network;
using Tovik::ServiceSettings;
using Tovik::Facilities::BalanceManager;
using Tovik::Facilities::CommandConfig;
using Tovik::Facilities::ResponseConfig;
using Tovik::Network::Messages::USSD_STATUS;
using Tovik::Network::Messages::USSD_STATUS_FurtherActionRequired;
using Tovik::Network::Messages::USSD_STATUS_NoFurtherAction;
using Tovik::System::DateTime;
using Tovik::System::Settings;

namespace {

const char* const kImsi = "25099123456789";
const char* const kImei = "356938035643809";

// One network (25099) with a balance and a phone-number command; the answer may be announced by SMS.
const char* const kCommandsTemplate = R"(<?xml version="1.0"?>
<CommandConfigs>
  <CommandConfig NetworkId="25099">
    <Commands>
      <Command Id="balance" Type="ussd">
        <Request>*100#</Request>
        <Responses>
          <Response>
            <ResponseRegExp MinusCap="1" ValueCap="2" SmsReplyCap="3">balance:? *(minus )?(\d+(?:[.,]\d+)?)|(by sms)</ResponseRegExp>
            <SmsFromRegExp>^Bank$</SmsFromRegExp>
            <ResultPattern>%1 rub</ResultPattern>
          </Response>
        </Responses>
      </Command>
      <Command Id="msisdn" Type="ussd" Auto="AUTO">
        <Request>*111#</Request>
        <RefreshIntervalSeconds>3600</RefreshIntervalSeconds>
        <Responses>
          <Response>
            <ResponseRegExp ValueCap="1">number is (\d+)</ResponseRegExp>
            <SmsFromRegExp>x</SmsFromRegExp>
            <ResultPattern>+%1</ResultPattern>
          </Response>
        </Responses>
      </Command>
    </Commands>
  </CommandConfig>
</CommandConfigs>
)";

QByteArray Commands(bool msisdnAuto)
{
    return QByteArray(kCommandsTemplate).replace("AUTO", msisdnAuto ? "true" : "false");
}

// A modem with a SIM: it hands what it is asked to send to the message store, as the service would
// when the device reports the sending, and notes requests and preference changes in the journal.
class UssdModem : public FakeDevice
{
public:
    UssdModem(DeviceManager* manager, Journal* journal)
        : FakeDevice(manager, DEVICE_KIND_ComPort, nullptr)
        , journal_(journal)
    {
        DeviceInfo info;
        info.SetSupportedNetworkTechnologies(NETWORK_TECHNOLOGY_2g | NETWORK_TECHNOLOGY_3g | NETWORK_TECHNOLOGY_Lte);
        info.SetImsi(QLatin1String(kImsi));
        info.SetImei(QLatin1String(kImei));
        SetDeviceInfo(info);
    }
    bool Is3gppFeaturesSupported() const override { return true; }
    void SendMessageW(const MessagePointer& message) override
    {
        if (message->GetKind() == MESSAGE_KIND_OutgoingUssd) {
            std::lock_guard<std::mutex> guard(lock_);
            lastRequest_ = message.staticCast<Messages::OutgoingUssdMessage>();
        }
        journal_->Add(
            (message->GetKind() == MESSAGE_KIND_CancelUssd ? QStringLiteral("cancel ") : QStringLiteral("send "))
            + message->GetContent());
        if (store)
            store->AddMessage(message);
    }
    void SetConnectionModePreference(DEVICE_CONNECTION_MODE_PREFERENCE value) override
    {
        preference = value;
        journal_->Add(QStringLiteral("preference %1").arg(int(value)));
    }
    void UpdateNetworkStatisticsConnectionMode(NetworkStatistics& statistics) override
    {
        statistics.UpdateConnectionMode(mode, preference, DEVICE_REGISTRATION_STATUS_RegisteredHome);
    }
    QSharedPointer<Messages::OutgoingUssdMessage> LastRequest()
    {
        std::lock_guard<std::mutex> guard(lock_);
        return lastRequest_;
    }

    MessageManager* store = nullptr;
    std::atomic<DEVICE_CONNECTION_MODE> mode{DEVICE_CONNECTION_MODE_Umts};
    std::atomic<DEVICE_CONNECTION_MODE_PREFERENCE> preference{DEVICE_CONNECTION_MODE_PREFERENCE_LtePreferred};

private:
    Journal* journal_;
    std::mutex lock_;
    QSharedPointer<Messages::OutgoingUssdMessage> lastRequest_;
};

// The manager with its pushes noted in the journal instead of sent to clients.
class RecordingBalanceManager : public BalanceManager
{
public:
    RecordingBalanceManager(const std::shared_ptr<DeviceManager>& devices,
        const std::shared_ptr<MessageManager>& messages,
        const QSharedPointer<Tovik::System::SynchronizeInvoke>& invoker, Journal* journal)
        : BalanceManager(devices, messages, invoker)
        , journal_(journal)
    {
    }

protected:
    void PushBalance(const QString& balance, const DateTime& time) override
    {
        journal_->Add(QStringLiteral("SetBalance ") + balance
            + (time == DateTime::MinValue ? QStringLiteral(" (none)") : QString()));
    }
    void PushPhoneNumber(const QString& phoneNumber) override
    {
        journal_->Add(QStringLiteral("SetPhoneNumber ") + phoneNumber);
    }
    void PushBalanceRequestFailed() override { journal_->Add(QStringLiteral("ProcessBalanceRequestFailed")); }

private:
    Journal* journal_;
};

class BalanceManagerTest : public SecurityFixture
{
protected:
    void SetUp() override
    {
        SecurityFixture::SetUp();
        Settings::InitializeSettings(ServiceSettings::ProductRoot);
        Platform::Clock::UseSimulated(1000000);
        invoker_.reset(new Tovik::System::SingleThreadSynchronizeInvoke(QStringLiteral("BalanceTimer")));
        messages_ = std::make_shared<MessageManager>();
        devices_ = std::make_shared<DeviceManager>(DeviceManager::ThresholdsDelegate());
        Journal* journal = &journal_;
        Private::DeviceFactories::Register(DEVICE_KIND_ComPort,
            [journal](DeviceManager* manager) -> Device* { return new UssdModem(manager, journal); });
        devices_->RegisterDevice(DEVICE_KIND_ComPort);
        modem_ = dynamic_cast<UssdModem*>(devices_->GetDevice(DEVICE_KIND_ComPort));
        ASSERT_NE(nullptr, modem_);
        modem_->store = messages_.get();
        modem_->SetDeviceState(DEVICE_STATE_Ready);
        manager_.reset(new RecordingBalanceManager(devices_, messages_, invoker_, &journal_));
    }
    void TearDown() override
    {
        if (started_)
            manager_->Stop();
        if (devices_)
            devices_->Stop();
        manager_.reset();
        invoker_->Dispose(false);
        devices_.reset();
        Private::DeviceFactories::Unregister(DEVICE_KIND_ComPort);
        Platform::Clock::UseMachine();
        Settings::InitializeSettings(QString());
        SecurityFixture::TearDown();
    }

    void WriteCommands(const QByteArray& xml, bool sign, const QString& content = QStringLiteral("content"))
    {
        SigningTool::SignedFolder folder(root_.File(content));
        folder.WriteFile(QStringLiteral("NetworkConfig/commandConfigs.xml"), xml);
        if (sign) {
            folder.AddCertificate(SigningTool::TestPki::Get().signer);
            folder.SignFile(QStringLiteral("NetworkConfig/commandConfigs.xml"), SigningTool::TestPki::Get().signer);
            folder.SignManifest(SigningTool::TestPki::Get().signer);
        }
        ASSERT_TRUE(folder.Write());
        Files().RegisterVerifiableDirectory(folder.Root());
    }
    QString CommandsPath(const QString& content = QStringLiteral("content")) const
    {
        return root_.File(content + QStringLiteral("/NetworkConfig/commandConfigs.xml"));
    }

    // The commands loaded, the manager subscribed and the modem the current main device.
    // Moves the clock past the reply time-out. The check runs once a second; the round that made the
    // last request may still be finishing when the clock moves, and then its next round falls a
    // second later: the clock steps on until what is awaited is seen.
    bool AdvanceUntil(const std::function<bool()>& seen)
    {
        Platform::Clock::Advance(BalanceManager::ReplyTimeoutMs);
        for (int step = 0; step < 5 && !seen(); ++step)
            Platform::Clock::Advance(1000);
        return seen();
    }

    void StartWith(bool msisdnAuto)
    {
        WriteCommands(Commands(msisdnAuto), true);
        manager_->LoadCommandConfigs(CommandsPath());
        manager_->Start();
        started_ = true;
        devices_->Start();
        // The device's appearance resets what the clients see.
        ASSERT_TRUE(journal_.WaitFor(QStringLiteral("SetPhoneNumber ")));
        // The automatic number request follows the appearance: on LTE the switch comes first.
        if (msisdnAuto) {
            ASSERT_TRUE(journal_.WaitFor(modem_->mode == DEVICE_CONNECTION_MODE_Lte ? QStringLiteral("preference 1")
                                                                                    : QStringLiteral("send *111#")));
        }
    }

    // The network's answer to the last request, in its conversation.
    void Reply(const QString& text, USSD_STATUS status = USSD_STATUS_NoFurtherAction)
    {
        const QSharedPointer<Messages::OutgoingUssdMessage> request = modem_->LastRequest();
        ASSERT_TRUE(request);
        QSharedPointer<Messages::IncomingUssdMessage> reply(new Messages::IncomingUssdMessage());
        reply->SetMessageId(QUuid::createUuid().toString());
        reply->SetChatId(request->GetChatId());
        reply->SetDeviceId(modem_->GetDeviceInfo().GetDeviceId());
        reply->SetContent(text);
        reply->SetUssdStatus(status);
        messages_->AddMessage(reply);
    }

    void ReceiveSms(const QString& id, const QString& sender, const QString& text)
    {
        QSharedPointer<Messages::IncomingSimpleSmsMessage> sms(new Messages::IncomingSimpleSmsMessage());
        sms->SetMessageId(id);
        sms->SetAddress(sender);
        sms->SetContent(text);
        sms->SetDeviceId(modem_->GetDeviceInfo().GetDeviceId());
        messages_->AddMessage(sms);
    }

    QStringList StoredIds()
    {
        QStringList ids;
        for (const auto& message : messages_->GetMessages())
            ids << message->GetMessageId();
        return ids;
    }

    int Count(const QString& entry) const { return journal_.Entries().count(entry); }

    Journal journal_;
    QSharedPointer<Tovik::System::SingleThreadSynchronizeInvoke> invoker_;
    std::shared_ptr<MessageManager> messages_;
    std::shared_ptr<DeviceManager> devices_;
    UssdModem* modem_ = nullptr;
    std::unique_ptr<RecordingBalanceManager> manager_;
    bool started_ = false;
};

QDomElement Parse(const char* xml)
{
    QDomDocument document;
    EXPECT_TRUE(document.setContent(QByteArray(xml)));
    return document.documentElement();
}

}

TEST_F(BalanceManagerTest, ResponseElementReadsCapturesAndReportsEveryMissingPart)
{
    ResponseConfig plain;
    EXPECT_TRUE(BalanceManager::LoadResponse(Parse("<Response><ResponseRegExp>a(b)</ResponseRegExp><SmsFromRegExp>s</"
                                                   "SmsFromRegExp><ResultPattern>%1</ResultPattern></Response>"),
        plain));
    EXPECT_EQ(-1, plain.minusCap);
    EXPECT_EQ(-1, plain.valueCap);
    EXPECT_EQ(-1, plain.currencyCap);
    EXPECT_EQ(-1, plain.smsReplyCap);
    // Patterns match regardless of case.
    EXPECT_EQ(2, plain.responseRegExp.indexIn(QStringLiteral("xxAB")));

    ResponseConfig noPattern;
    EXPECT_FALSE(BalanceManager::LoadResponse(
        Parse("<Response><ResponseRegExp ValueCap=\"x\" "
              "MinusCap=\"2\">a</ResponseRegExp><SmsFromRegExp>s</SmsFromRegExp></Response>"),
        noPattern));
    EXPECT_EQ(0, noPattern.valueCap); // not a number: the whole match
    EXPECT_EQ(2, noPattern.minusCap);
    EXPECT_EQ(QStringLiteral("a"), noPattern.responseRegExp.pattern());
    EXPECT_EQ(QStringLiteral("s"), noPattern.smsSender.pattern());
    const QString log = Log();
    EXPECT_TRUE(log.contains(QStringLiteral("BalanceManager: 'ResultPattern' parameter is missing in the response")));
    EXPECT_FALSE(log.contains(QStringLiteral("'SmsFromRegExp' parameter is missing")));

    // A second expression nested deeper still counts.
    ResponseConfig twice;
    EXPECT_FALSE(BalanceManager::LoadResponse(
        Parse("<Response><ResponseRegExp>a</ResponseRegExp><X><ResponseRegExp>b</ResponseRegExp></X>"
              "<SmsFromRegExp>s</SmsFromRegExp><ResultPattern>%1</ResultPattern></Response>"),
        twice));
    EXPECT_TRUE(
        Log().contains(QStringLiteral("BalanceManager: 'ResponseRegExp' parameter is missing in the response")));
}

TEST_F(BalanceManagerTest, CommandFileTable)
{
    const QMap<unsigned int, CommandConfig> table = BalanceManager::ReadCommandConfigs(R"(
<CommandConfigs>
  <CommandConfig NetworkId="25001"><Commands>
    <Command Id="Balance" Type="USSD" Auto="TRUE"><Request>*1#</Request><Responses>
      <Response><ResponseRegExp ValueCap="1">(\d+)</ResponseRegExp><ResultPattern>%1</ResultPattern></Response>
      <Response><ResponseRegExp ValueCap="1">b(\d+)</ResponseRegExp><SmsFromRegExp>s</SmsFromRegExp><ResultPattern>%1 b</ResultPattern></Response>
    </Responses></Command>
    <Command Id="balance" Type="sms"><Request>*9#</Request></Command>
    <Command Id="msisdn" Type="ussd"><Responses/></Command>
    <Command Id="msisdn" Type="ussd"><Request>*2#</Request><RefreshIntervalSeconds>soon</RefreshIntervalSeconds></Command>
  </Commands></CommandConfig>
  <CommandConfig NetworkId="25001"><Commands><Command Id="balance" Type="ussd"><Request>*8#</Request></Command></Commands></CommandConfig>
  <CommandConfig NetworkId="0"><Commands><Command Id="balance" Type="ussd"><Request>*7#</Request></Command></Commands></CommandConfig>
  <CommandConfig NetworkId="x1"/>
  <CommandConfig NetworkId="25002"><Commands/><Commands/></CommandConfig>
</CommandConfigs>)");
    ASSERT_EQ((QList<unsigned int>{25001, 25002}), table.keys());

    const CommandConfig first = table.value(25001);
    EXPECT_TRUE(first.balanceAuto);
    EXPECT_EQ(QStringLiteral("*1#"), first.balanceRequest); // the first network entry wins; sms commands are ignored
    ASSERT_EQ(1, first.balanceResponses.size());            // the response without a sender is dropped
    EXPECT_EQ(QStringLiteral("%1 b"), first.balanceResponses[0].resultPattern);
    EXPECT_FALSE(first.msisdnAuto);
    EXPECT_EQ(QStringLiteral("*2#"), first.msisdnRequest);
    EXPECT_EQ(0, first.msisdnRefreshInterval.GetTotalSeconds());

    const CommandConfig empty = table.value(25002);
    EXPECT_TRUE(empty.balanceRequest.isEmpty());
    EXPECT_EQ(CommandConfig::DefaultMsisdnRefreshIntervalSeconds, empty.msisdnRefreshInterval.GetTotalSeconds());

    const QString log = Log();
    for (const char* line : {"BalanceManager: 'SmsFromRegExp' parameter is missing in the response",
             "BalanceManager: Could not load response #0",
             "BalanceManager: Failed to load a balance command for the network = 25001",
             "BalanceManager: 'Request' parameter is missing in the command",
             "BalanceManager: Failed to load a MSISDN command for the network = 25001"})
        EXPECT_TRUE(log.contains(QLatin1String(line))) << line;

    for (const char* bad : {"", "<a/>", "<CommandConfigs/><CommandConfigs/>",
             "<r><CommandConfigs/><CommandConfigs/></r>", "<CommandConfigs><CommandConfig NetworkId=\"1\">"})
        EXPECT_TRUE(BalanceManager::ReadCommandConfigs(bad).isEmpty()) << bad;
}

TEST_F(BalanceManagerTest, OnlyATrustedCommandFileIsLoaded)
{
    WriteCommands(Commands(true), false, QStringLiteral("unsigned"));
    manager_->LoadCommandConfigs(CommandsPath(QStringLiteral("unsigned")));
    EXPECT_TRUE(manager_->GetCommandConfig(25099).balanceRequest.isEmpty());

    WriteCommands(Commands(true), true, QStringLiteral("changed"));
    Rewrite(CommandsPath(QStringLiteral("changed")), Commands(false));
    manager_->LoadCommandConfigs(CommandsPath(QStringLiteral("changed")));
    EXPECT_TRUE(manager_->GetCommandConfig(25099).balanceRequest.isEmpty());

    WriteCommands(Commands(true), true);
    manager_->LoadCommandConfigs(CommandsPath());
    EXPECT_TRUE(manager_->GetCommandConfig(25099).msisdnAuto);
    EXPECT_EQ(3600, manager_->GetCommandConfig(25099).msisdnRefreshInterval.GetTotalSeconds());
    EXPECT_EQ(QStringLiteral("*100#"), manager_->GetCommandConfig(25099).balanceRequest);
    // An unknown network reads the defaults and leaves the table alone.
    EXPECT_TRUE(manager_->GetCommandConfig(99999).msisdnRequest.isEmpty());
    EXPECT_FALSE(manager_->GetCommandConfig(99999).balanceAuto);
}

TEST_F(BalanceManagerTest, NetworkIdIsTheImsisFirstFiveDigits)
{
    const struct
    {
        const char* imsi;
        unsigned int id;
    } cases[] = {
        {"250991234567890", 25099}, {"25099", 25099}, {"00101", 101}, {"A5099123", 0}, {"", 0}, {"2509", 2509}};
    for (const auto& c : cases) {
        DeviceInfo info;
        info.SetImsi(QLatin1String(c.imsi));
        EXPECT_EQ(c.id, BalanceManager::GetNetworkId(info)) << c.imsi;
    }
}

TEST_F(BalanceManagerTest, BalanceRepliesBecomeTheConfiguredText)
{
    StartWith(false);
    const struct
    {
        const char* reply;
        const char* balance;
    } cases[] = {
        {"Your balance: 123,45. Thank you", "123.45 rub"},
        {"BALANCE minus 123,45", "-123.45 rub"},
        {"Balance 7", "7.00 rub"},
        {"Balance: 0.5", "0.50 rub"},
    };
    for (const auto& c : cases) {
        journal_.Clear();
        manager_->RefreshBalance(true);
        ASSERT_TRUE(journal_.WaitFor(QStringLiteral("send *100#")));
        Reply(QLatin1String(c.reply), USSD_STATUS_FurtherActionRequired);
        ASSERT_TRUE(journal_.WaitFor(QStringLiteral("SetBalance ") + c.balance))
            << journal_.Entries().join('|').toStdString();
        EXPECT_EQ(QLatin1String(c.balance), manager_->GetBalance());
        EXPECT_NE(DateTime::MinValue, manager_->GetBalanceUpdateTime());
        // The conversation leaves the store, and the network stops waiting for an answer.
        EXPECT_TRUE(StoredIds().isEmpty());
        EXPECT_EQ(1, Count(QStringLiteral("cancel ")));
    }
    EXPECT_EQ(0, Count(QStringLiteral("ProcessBalanceRequestFailed")));
}

TEST_F(BalanceManagerTest, AnAnnouncedSmsFromTheConfiguredSenderIsTheReply)
{
    StartWith(false);
    journal_.Clear();
    manager_->RefreshBalance(true);
    Reply(QStringLiteral("Your balance comes by SMS"));
    ReceiveSms(QStringLiteral("other"), QStringLiteral("Friend"), QStringLiteral("balance 1"));
    ReceiveSms(QStringLiteral("bank"), QStringLiteral("  bank "), QStringLiteral("Balance: 42,10"));
    ASSERT_TRUE(journal_.WaitFor(QStringLiteral("SetBalance 42.10 rub")));
    // No repeat while the SMS was awaited; the stranger's SMS stays an ordinary message.
    EXPECT_EQ(1, Count(QStringLiteral("send *100#")));
    EXPECT_EQ(QStringList{QStringLiteral("other")}, StoredIds());

    // The wait is over: a later SMS from the same sender is left alone.
    ReceiveSms(QStringLiteral("bank2"), QStringLiteral("Bank"), QStringLiteral("Balance: 1"));
    EXPECT_TRUE(StoredIds().contains(QStringLiteral("bank2")));
}

TEST_F(BalanceManagerTest, FiveRepeatsThenExactlyOneFailure)
{
    StartWith(false);
    journal_.Clear();
    manager_->RefreshBalance(true);
    for (int reply = 1; reply <= 6; ++reply) {
        ASSERT_TRUE(journal_.WaitFor(QStringLiteral("send *100#")));
        EXPECT_EQ(reply, Count(QStringLiteral("send *100#")));
        Reply(QStringLiteral("Service unavailable"));
    }
    EXPECT_EQ(6, Count(QStringLiteral("send *100#")));
    EXPECT_EQ(1, Count(QStringLiteral("ProcessBalanceRequestFailed")));

    // The budget starts again with the next request.
    journal_.Clear();
    manager_->RefreshBalance(false);
    Reply(QStringLiteral("nothing"));
    EXPECT_EQ(2, Count(QStringLiteral("send *100#")));
    EXPECT_EQ(0, Count(QStringLiteral("ProcessBalanceRequestFailed")));
}

// A network that never answers is reported after one time-out, also to a client whose request
// joined the running one; the next request goes out at once.
TEST_F(BalanceManagerTest, ALostReplyIsAFailureAfterOneTimeOut)
{
    StartWith(false);
    journal_.Clear();
    manager_->RefreshBalance(false);
    Platform::Clock::Advance(BalanceManager::ReplyTimeoutMs - 1000);
    manager_->RefreshBalance(true); // joins: no second request goes out
    EXPECT_EQ(1, Count(QStringLiteral("send *100#")));
    EXPECT_TRUE(Log().contains(QStringLiteral("BalanceManager: RefreshBalance joins the request in progress")));

    ASSERT_TRUE(AdvanceUntil([&] { return journal_.WaitFor(QStringLiteral("ProcessBalanceRequestFailed"), 2000); }))
        << journal_.Entries().join('|').toStdString();
    EXPECT_EQ(1, Count(QStringLiteral("send *100#")));
    EXPECT_EQ(1, Count(QStringLiteral("ProcessBalanceRequestFailed")));

    manager_->RefreshBalance(false);
    EXPECT_EQ(2, Count(QStringLiteral("send *100#")));
}

TEST_F(BalanceManagerTest, TheNumberIsAskedOn2gAndThePreferenceRestoredAfterTheReply)
{
    modem_->mode = DEVICE_CONNECTION_MODE_Lte;
    // On LTE the first automatic request switches to 2G only and waits.
    StartWith(true);
    EXPECT_EQ(0, Count(QStringLiteral("send *111#")));
    EXPECT_EQ(quint64(DEVICE_CONNECTION_MODE_PREFERENCE_LtePreferred),
        Settings::GetGlobalQword(BalanceManager::SavedModePreferencesKey, QLatin1String(kImei), 0));

    manager_->ProcessDeviceConnectionModeChange(DEVICE_KIND_ComPort, DEVICE_CONNECTION_MODE_Lte);
    EXPECT_EQ(0, Count(QStringLiteral("send *111#")));
    modem_->mode = DEVICE_CONNECTION_MODE_Edge;
    manager_->ProcessDeviceConnectionModeChange(DEVICE_KIND_ComPort, DEVICE_CONNECTION_MODE_Edge);
    ASSERT_TRUE(journal_.WaitFor(QStringLiteral("send *111#")));

    Reply(QStringLiteral("Your number is 79001234567"));
    ASSERT_TRUE(journal_.WaitFor(QStringLiteral("SetPhoneNumber +79001234567")));
    ASSERT_TRUE(journal_.WaitFor(QStringLiteral("preference 6")));
    EXPECT_EQ(QStringLiteral("+79001234567"), ServiceSettings::GetPhoneNumber(QLatin1String(kImsi)));
    EXPECT_NE(DateTime::MinValue, ServiceSettings::GetPhoneNumberLastUpdateTime(QLatin1String(kImsi)));
    EXPECT_EQ(0u, Settings::GetGlobalQword(BalanceManager::SavedModePreferencesKey, QLatin1String(kImei), 0));

    // Within the refresh interval the cached number is pushed and not asked for.
    journal_.Clear();
    manager_->RefreshMsisdn();
    EXPECT_EQ((QStringList{QStringLiteral("SetPhoneNumber +79001234567")}), journal_.Entries());
}

TEST_F(BalanceManagerTest, ASwitchThatNeverTakesEffectIsUndoneOnTimeOut)
{
    modem_->mode = DEVICE_CONNECTION_MODE_Lte;
    StartWith(true);
    ASSERT_TRUE(AdvanceUntil([this] { return journal_.WaitFor(QStringLiteral("preference 6"), 2000); }));
    // A late mode change no longer sends anything.
    manager_->ProcessDeviceConnectionModeChange(DEVICE_KIND_ComPort, DEVICE_CONNECTION_MODE_Gsm);
    EXPECT_EQ(0, Count(QStringLiteral("send *111#")));
}

TEST_F(BalanceManagerTest, ASwitchIsRestoredWhenTheSameModemComesBack)
{
    modem_->mode = DEVICE_CONNECTION_MODE_Lte;
    StartWith(true);
    manager_->RefreshBalance(false);
    Reply(QStringLiteral("Balance 3"));
    ASSERT_TRUE(journal_.WaitFor(QStringLiteral("SetBalance 3.00 rub")));
    journal_.Clear();

    modem_->UpdateDeviceState(DEVICE_STATE_Absent);
    ASSERT_TRUE(journal_.WaitFor(QStringLiteral("SetBalance  (none)")));
    ASSERT_TRUE(journal_.WaitFor(QStringLiteral("SetPhoneNumber ")));
    EXPECT_EQ(QString(), manager_->GetBalance());
    // Gone: nothing to undo on it now, the preference stays saved under its IMEI.
    EXPECT_EQ(0, Count(QStringLiteral("preference 6")));
    EXPECT_EQ(quint64(DEVICE_CONNECTION_MODE_PREFERENCE_LtePreferred),
        Settings::GetGlobalQword(BalanceManager::SavedModePreferencesKey, QLatin1String(kImei), 0));

    modem_->UpdateDeviceState(DEVICE_STATE_Ready);
    ASSERT_TRUE(journal_.WaitFor(QStringLiteral("preference 6"))) << journal_.Entries().join('|').toStdString();
    // The saved copy goes right after the device has its preference back, on the device's thread.
    const auto savedCopy = [] {
        return Settings::GetGlobalQword(BalanceManager::SavedModePreferencesKey, QLatin1String(kImei), 0);
    };
    PollUntil([&] { return savedCopy() == 0; });
    EXPECT_EQ(0u, savedCopy());
    // No second switch on this appearance: the number is asked for on the current mode.
    EXPECT_EQ(1, Count(QStringLiteral("preference 6")));
    EXPECT_EQ(0, Count(QStringLiteral("preference 1")));
}

TEST_F(BalanceManagerTest, ANumberFromAnotherDeviceIsNotStored)
{
    StartWith(true);
    QSharedPointer<Messages::IncomingUssdMessage> reply(new Messages::IncomingUssdMessage());
    reply->SetMessageId(QStringLiteral("r"));
    reply->SetChatId(modem_->LastRequest()->GetChatId());
    reply->SetDeviceId(QStringLiteral("another modem"));
    reply->SetContent(QStringLiteral("Your number is 123"));
    messages_->AddMessage(reply);
    // Unusable: asked again.
    ASSERT_TRUE(journal_.WaitForCount(2));
    EXPECT_EQ(2, Count(QStringLiteral("send *111#")));
    EXPECT_TRUE(ServiceSettings::GetPhoneNumber(QLatin1String(kImsi)).isEmpty());
}

// The manager hears every device's state events and acts on the main device's alone; each is
// logged under the device that sent it.
TEST_F(BalanceManagerTest, AStateEventIsLoggedUnderTheDeviceThatSentIt)
{
    Private::DeviceFactories::Register(DEVICE_KIND_Wlan,
        [](DeviceManager* manager) -> Device* { return new FakeDevice(manager, DEVICE_KIND_Wlan, nullptr); });
    devices_->RegisterDevice(DEVICE_KIND_Wlan);
    Private::DeviceFactories::Unregister(DEVICE_KIND_Wlan);
    auto* wifi = dynamic_cast<FakeDevice*>(devices_->GetDevice(DEVICE_KIND_Wlan));
    ASSERT_NE(nullptr, wifi);
    StartWith(false);

    wifi->UpdateDeviceState(DEVICE_STATE_Connecting);
    const QString expected = QStringLiteral(
        "BalanceManager::DeviceManager_DeviceStateChanged(device = FakeDevice, state = DEVICE_STATE_Connecting)");
    PollUntil([&] { return Log().contains(expected); });
    const QString log = Log();
    EXPECT_TRUE(log.contains(expected)) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("device = UssdModem, state = DEVICE_STATE_Connecting")))
        << log.toStdString();
}
