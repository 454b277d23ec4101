// The COM-port device through its own interface, against the AT modem simulator that lists itself
// in the simulated device tree.
#include "ComPortFixture.h"

#include <QRegularExpression>

#include <algorithm>
#include <atomic>

#include "SavingStore.h"

#include "Network/Messages/OutgoingSmsMessage.h"
#include "Network/Messages/OutgoingUssdMessage.h"
#include "Network/Private/Facilities/GsmUtils.h"

using namespace Tovik::Network;
using AtModemSimulator::AtModem;
using AtModemSimulator::Profile;

namespace {

// SMS-DELIVERs from +79991234567 that read "abc", sent a minute apart.
const char kDeliverPdu[] = "00040B919799214365F700006221703150032103"
                           "61F118";
const char kStoredPdu[] = "00040B919799214365F700006221703140032103"
                          "61F118";

QString StateEntry(DEVICE_STATE state) { return QStringLiteral("State %1").arg(int(state)); }

// kDeliverPdu received at 13:mm:30.
std::string DeliverPduAt(int minute)
{
    std::string pdu = kDeliverPdu;
    pdu[32] = char('0' + minute % 10);
    pdu[33] = char('0' + minute / 10);
    return pdu;
}

// An SMS-DELIVER from +79991234567 of the 7-bit text, sent at 13:mm:30 on the day of kDeliverPdu.
std::string DeliverPduOf(const char* text, int minute)
{
    using Tovik::Network::Private::Facilities::GsmUtils;
    const QString content = QString::fromLatin1(text);
    const QString minutes = GsmUtils::ReverseOctets(QStringLiteral("%1").arg(minute, 2, 10, QLatin1Char('0')));
    const QString pdu = QStringLiteral("00040B919799214365F7000062217031") + minutes + QStringLiteral("0321")
        + GsmUtils::GetOctet(quint8(GsmUtils::GetTextLengthFor7Bit(content))) + GsmUtils::Encode7Bit(content, 0);
    return pdu.toStdString();
}

QStringList Texts(const std::vector<MessagePointer>& messages)
{
    QStringList texts;
    for (const MessagePointer& m : messages)
        texts << m->GetContent();
    texts.sort();
    return texts;
}

} // namespace

TEST_F(ComPortTest, ModemArrivesConnectsMessagesAndLeaves)
{
    Create({DEVICE_MODEL_Huawei, DEVICE_MODEL_LunetraWqKavo, DEVICE_MODEL_ArvelleLteBrisk, DEVICE_MODEL_ArvelleBrisk});
    device_->Start();
    device_->SetPollingLogEnabled(true);
    device_->Refresh(false);
    ASSERT_TRUE(WaitFor(StateEntry(DEVICE_STATE_Absent)));

    StartModem(Profile::WqKavo, [](AtModem& m) {
        m.SetUssdReply("*100#", {0, "Balance 5", 15});
        m.StoreSms(kStoredPdu, 1);
    });
    device_->ProcessGlobalDeviceInserted(AtPortPath());
    ASSERT_TRUE(TickUntil(StateEntry(DEVICE_STATE_Scanning)));
    EXPECT_EQ(device_->GetDeviceInfo().GetDeviceModel(), DEVICE_MODEL_LunetraWqKavo);
    EXPECT_EQ(device_->GetDeviceInfo().GetModelName(), QStringLiteral("LM-400"));
    EXPECT_TRUE(ProcessLog().contains(QStringLiteral("ComPortDevice: Using AtCommandController as Connector")));
    // The SIM's store is reported once it has been read.
    ASSERT_TRUE(TickUntil(QStringLiteral("Cache 1")));

    ASSERT_TRUE(TickUntil(QStringLiteral("ScanningSucceeded Lunetra 25099")));

    journal_.Clear();
    device_->StartConnecting(QString());
    ASSERT_TRUE(TickUntil(StateEntry(DEVICE_STATE_Connected)));
    EXPECT_EQ(Events(QStringLiteral("State")),
        (QStringList{StateEntry(DEVICE_STATE_Connecting), StateEntry(DEVICE_STATE_Connected)}));
    EXPECT_FALSE(device_->RetrieveIpAddress().isEmpty());

    device_->StartNetworkListRetrieval();
    ASSERT_TRUE(TickUntil(QStringLiteral("NetworkList 1")));
    EXPECT_TRUE(Events(QStringLiteral("NetworkList"))[0].contains(QStringLiteral("25099=")));

    QSharedPointer<Messages::OutgoingSmsMessage> sms(new Messages::OutgoingSmsMessage);
    sms->SetMessageId(QStringLiteral("m1"));
    sms->SetAddress(QStringLiteral("+4915100000009"));
    sms->SetContent(QStringLiteral("Hello"));
    device_->SendMessageW(sms);
    ASSERT_TRUE(TickUntil(QStringLiteral("Sent m1")));
    EXPECT_EQ(modem_->SentPdus().size(), 1u);

    modem_->DeliverSms(kDeliverPdu);
    ASSERT_TRUE(TickUntil(QStringLiteral("Received")));
    EXPECT_TRUE(Events(QStringLiteral("Received"))[0].endsWith(QStringLiteral(" abc")));

    QSharedPointer<Messages::OutgoingUssdMessage> ussd(new Messages::OutgoingUssdMessage);
    ussd->SetMessageId(QStringLiteral("u1"));
    ussd->SetContent(QStringLiteral("*100#"));
    ussd->SetChatId(QStringLiteral("chat"));
    device_->SendMessageW(ussd);
    ASSERT_TRUE(TickUntil(QStringLiteral("Received %1 Balance 5").arg(int(MESSAGE_KIND_IncomingUssd))));

    // The AT traffic went to the polling log in the log folder.
    QFile trace(device_->GetPollingLogFileName());
    ASSERT_TRUE(trace.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(trace.readAll()).contains(QStringLiteral("AT*QRMNET=1")));
    EXPECT_TRUE(device_->GetPollingLogFileName().startsWith(Platform::Paths::LogDir()));

    // Removal of an interface other than the AT port leaves the modem alone; losing the port closes it.
    journal_.Clear();
    const QString atPort = AtPortPath();
    modem_->Stop();
    device_->ProcessGlobalDeviceRemoved(atPort);
    ASSERT_TRUE(TickUntil(StateEntry(DEVICE_STATE_Absent)));
    EXPECT_TRUE(ProcessLog().contains(QStringLiteral("ComPortDevice: device removed")));
    EXPECT_EQ(device_->GetDeviceInfo().GetDeviceModel(), DEVICE_MODEL_Unknown);
    EXPECT_FALSE(device_->StartDisconnecting());

    // Plugged in again, the same connector events reach the device once each.
    StartModem(Profile::WqKavo);
    device_->ProcessGlobalDeviceInserted(AtPortPath());
    ASSERT_TRUE(TickUntil(StateEntry(DEVICE_STATE_Scanning)));
    journal_.Clear();
    device_->StartConnecting(QString());
    ASSERT_TRUE(TickUntil(StateEntry(DEVICE_STATE_Connected)));
    // A few more polls: a second handler would show as a second state change.
    for (int i = 0; i < 3; ++i)
        Platform::Clock::Advance(1000);
    device_->RefreshDeviceState();
    EXPECT_EQ(Events(StateEntry(DEVICE_STATE_Connecting)).size(), 1);
    EXPECT_EQ(Events(StateEntry(DEVICE_STATE_Connected)).size(), 2); // the change, then the refresh
    EXPECT_EQ(ProcessLog().count(QStringLiteral("ComPortDevice::Connector_Connected()")), 2); // once per plug
}

// A port that fails under the device is looked for again: the modem comes back without a new
// plug-in notification.
TEST_F(ComPortTest, PortFailureIsFollowedByANewSearchForTheModem)
{
    Create({DEVICE_MODEL_LunetraWqKavo});
    device_->Start();
    StartModem(Profile::WqKavo);
    device_->ProcessGlobalDeviceInserted(AtPortPath());
    ASSERT_TRUE(TickUntil(StateEntry(DEVICE_STATE_Scanning)));

    journal_.Clear();
    modem_->Stop();
    ASSERT_TRUE(TickUntil(StateEntry(DEVICE_STATE_Absent)));
    // The tries run every second while the port is away; the wait is logged once.
    const QString waiting = QStringLiteral("no modem port present; waiting for one");
    for (int i = 0; i < 50 && !ProcessLog().contains(waiting); ++i) {
        Platform::Clock::Advance(1000);
        WaitForNew(journal_.Entries().size(), 200);
    }
    EXPECT_FALSE(TickUntil(QStringLiteral("no such event"), 3));
    StartModem(Profile::WqKavo);
    ASSERT_TRUE(TickUntil(StateEntry(DEVICE_STATE_Scanning)));
    const QString log = ProcessLog();
    EXPECT_EQ(log.count(waiting), 1) << log.toStdString();
    EXPECT_EQ(log.count(QStringLiteral("ComPortDevice::Invoker_InitializeDeviceStep1()")), 2) << "once per open";
    EXPECT_TRUE(ProcessLog().contains(QRegularExpression(QStringLiteral("Invoker_Port(Read|Write)Failed"))));
}

TEST_F(ComPortTest, PinIsTakenInItsStateOnly)
{
    StartModem(Profile::WqKavo, [](AtModem& m) { m.SetSimState(AtModem::SimState::PinRequired); });
    Create({DEVICE_MODEL_LunetraWqKavo});
    device_->Start();
    device_->Refresh(false);
    ASSERT_TRUE(TickUntil(StateEntry(DEVICE_STATE_PasswordRequired)));

    // PUK and unlock code are refused in this state and raise nothing.
    device_->ResetPassword(QStringLiteral("12345678"), QStringLiteral("1111"));
    device_->EnterPassword(QStringLiteral("1234"));
    ASSERT_TRUE(TickUntil(QStringLiteral("EnterPassword 1")));
    ASSERT_TRUE(TickUntil(StateEntry(DEVICE_STATE_Scanning)));
    EXPECT_EQ(modem_->GetSimState(), AtModem::SimState::Ready);
    EXPECT_TRUE(ProcessLog().contains(QStringLiteral("ComPortDevice: ResetPassword called for a wrong device state")));

    // Once ready, a PIN is refused by the device, not sent.
    device_->EnterPassword(QStringLiteral("1234"));
    EXPECT_TRUE(ProcessLog().contains(QStringLiteral("ComPortDevice: EnterPassword called for a wrong device state")));
    EXPECT_EQ(Events(QStringLiteral("EnterPassword")).size(), 1);
    // The polling log was never switched on: no file.
    EXPECT_FALSE(QFile::exists(device_->GetPollingLogFileName()));
}

TEST_F(ComPortTest, MissingSimShowsOnlyAfterItsDelay)
{
    StartModem(Profile::WqKavo, [](AtModem& m) { m.SetSimState(AtModem::SimState::Absent); });
    Create({DEVICE_MODEL_LunetraWqKavo});
    device_->Start();
    const quint64 start = Platform::Clock::TickCount64();
    device_->Refresh(false);
    ASSERT_TRUE(TickUntil(StateEntry(DEVICE_STATE_SimAbsent), 30));
    // The first attempt comes a second after the refresh, the state five seconds after the engine said so.
    EXPECT_GE(Platform::Clock::TickCount64() - start, 6000u);
    EXPECT_FALSE(Has(StateEntry(DEVICE_STATE_Scanning)));
}

TEST_F(ComPortTest, PortThatNeverOpensEndsInPermissionDenied)
{
    Platform::DeviceInterface port;
    port.deviceClass = QStringLiteral("Ports");
    port.vid = QStringLiteral("0408");
    port.pid = QStringLiteral("EA42");
    port.mi = QStringLiteral("02");
    port.serial = QStringLiteral("1");
    port.friendlyName = QStringLiteral("Lunetra Mobile AP Control (COM9)");
    port.port = root_.File(QStringLiteral("no-such-tty"));
    ASSERT_TRUE(Platform::Devices::AddSimulated(QStringLiteral("locked"), port));

    Create({DEVICE_MODEL_LunetraWqKavo});
    device_->Start();
    device_->Refresh(false);
    // Some 180 attempts a second apart; a loaded machine makes fewer of them per simulated second.
    ASSERT_TRUE(TickUntil(StateEntry(DEVICE_STATE_PermissionDenied), 2000, 10));
    EXPECT_FALSE(Has(StateEntry(DEVICE_STATE_Scanning)));
    EXPECT_GE(ProcessLog().count(
                  QStringLiteral("Couldn't open device \"") + port.port + QStringLiteral("\" in AtCommandController")),
        180);

    // Final for the process: a refresh, even with a modem that opens, changes nothing.
    journal_.Clear();
    ASSERT_TRUE(Platform::Devices::RemoveSimulated(QStringLiteral("locked")));
    StartModem(Profile::WqKavo);
    device_->Refresh(true);
    device_->ProcessGlobalDeviceInserted(AtPortPath());
    EXPECT_FALSE(TickUntil(StateEntry(DEVICE_STATE_Scanning), 5));
    EXPECT_EQ(device_->GetDeviceState(), DEVICE_STATE_PermissionDenied);
}

TEST_F(ComPortTest, TurnOffWhileConnectedWaitsForTheDisconnection)
{
    StartModem(Profile::WqKavo);
    Create({DEVICE_MODEL_LunetraWqKavo});
    device_->Start();
    device_->Refresh(false);
    ASSERT_TRUE(TickUntil(StateEntry(DEVICE_STATE_Scanning)));
    device_->StartConnecting(QString());
    ASSERT_TRUE(TickUntil(StateEntry(DEVICE_STATE_Connected)));
    // Connecting again while connected does nothing.
    journal_.Clear();
    device_->StartConnecting(QString());

    EXPECT_TRUE(device_->TurnOff());
    ASSERT_TRUE(TickUntil(StateEntry(DEVICE_STATE_SoftwareOff)));
    EXPECT_EQ(Events(QStringLiteral("State")).first(), StateEntry(DEVICE_STATE_SoftwareOff));
    EXPECT_FALSE(Has(QStringLiteral("ConnectionFailed")));
    EXPECT_TRUE(device_->RetrieveIpAddress().isEmpty());

    journal_.Clear();
    EXPECT_TRUE(device_->TurnOn());
    ASSERT_TRUE(WaitFor(StateEntry(DEVICE_STATE_Scanning)));
    // Registered, so the next poll announces the network; no failure within the grace period.
    ASSERT_TRUE(TickUntil(QStringLiteral("ScanningSucceeded"), 5));
    EXPECT_FALSE(Has(QStringLiteral("ScanningFailed")));
}

// The Huawei dialect takes and gives USSD strings packed (TS 23.038 6.1.2.3.1): a request of 7,
// 15 or 23 characters fills its last seven bits with a CR, and the CR of such an answer is dropped.
TEST_F(ComPortTest, HuaweiUssdTravelsAsPacked7Bit)
{
    const struct
    {
        const char* request;
        const char* packedRequest;
        const char* packedAnswer;
        const char* answer;
    } exchanges[] = {
        {"*100*1#", "AA180CA68A8D1A", "C2303BEC1E971B", "Balance"},
        {"*100*1*2*3*4*5#", "AA180CA68AA964AA998AA6AA8D1A", "D9775D0E1287D961F7B8AC03D51A", "Your balance: 5"},
        {"*111*222*333*444*555*6#", "AA582CA692C964AAD96CA6A2D168AA5AADA6B28D1A",
            "C2303BEC1E9775A098CC5583818A5529885D36D31B", "Balance: 12.50 EUR left"},
    };
    StartModem(Profile::Huawei, [&](AtModem& m) {
        for (const auto& e : exchanges)
            m.SetUssdReply(e.packedRequest, {0, e.packedAnswer, 15});
    });
    Create({DEVICE_MODEL_Huawei});
    device_->Start();
    device_->Refresh(false);
    ASSERT_TRUE(TickUntil(StateEntry(DEVICE_STATE_Scanning)));
    EXPECT_TRUE(ProcessLog().contains(QStringLiteral("ComPortDevice: Using ModemDialer as Connector")));

    for (const auto& e : exchanges) {
        SCOPED_TRACE(e.request);
        QSharedPointer<Messages::OutgoingUssdMessage> ussd(new Messages::OutgoingUssdMessage);
        ussd->SetMessageId(QStringLiteral("u-") + QLatin1String(e.request));
        ussd->SetContent(QLatin1String(e.request));
        ussd->SetChatId(QStringLiteral("chat"));
        device_->SendMessageW(ussd);
        const QString answer = QStringLiteral("Received %1 %2").arg(int(MESSAGE_KIND_IncomingUssd)).arg(e.answer);
        ASSERT_TRUE(TickUntil(answer));
        EXPECT_EQ(Events(QStringLiteral("Received %1 ").arg(int(MESSAGE_KIND_IncomingUssd))).last(), answer);
        EXPECT_TRUE(modem_->WaitForCommand(std::string("AT+CUSD=1,\"") + e.packedRequest + "\",15", 1000));
    }
}

// A SIM store numbered from 1 and full: every message is read, the store is announced and trimmed,
// and a message that arrives afterwards is taken.
TEST_F(ComPortTest, FullSimStoreNumberedFromOneIsRead)
{
    StartModem(Profile::WqKavo, [](AtModem& m) {
        m.SetStoreFirstIndex(1);
        m.SetStoreCapacity(2);
        m.StoreSms(kStoredPdu, 1);
        m.StoreSms(kDeliverPdu, 0);
    });
    ASSERT_EQ(modem_->StoredMessages().front().index, 1);
    Create({DEVICE_MODEL_LunetraWqKavo});
    device_->Start();
    device_->Refresh(false);
    ASSERT_TRUE(TickUntil(QStringLiteral("Cache 1")));
    ASSERT_TRUE(TickUntil(QStringLiteral("Received %1 abc").arg(int(MESSAGE_KIND_IncomingSimpleSms))));
    // The messages go once they are kept (as they arrive here): on a poll after that.
    for (int i = 0; i < 60 && !modem_->StoredMessages().empty(); ++i) {
        Platform::Clock::Advance(1000);
        Settle();
    }
    EXPECT_TRUE(modem_->WaitForCommand("AT+CMGD=2", 10000));
    EXPECT_TRUE(modem_->StoredMessages().empty());
    EXPECT_FALSE(ProcessLog().contains(QStringLiteral("the read SMS count is different")));

    journal_.Clear();
    EXPECT_EQ(modem_->DeliverSms("00040B919799214365F70000622170316003210362F118"), 1);
    ASSERT_TRUE(TickUntil(QStringLiteral("Received %1 bbc").arg(int(MESSAGE_KIND_IncomingSimpleSms))));
}

// The service stopped after it had saved what a full SIM holds but before the SIM heard of it: when
// it starts again, the SIM's list is all on disk already, so it may go at once, and the store is
// trimmed and takes new messages, with nothing else to save meanwhile.
TEST_F(ComPortTest, AFullSimOfKeptMessagesIsTrimmedAfterARestart)
{
    const int capacity = 40;
    const size_t keep = 10; // the engine trims a store to min(total - 3, 10)
    StartModem(Profile::WqKavo, [&](AtModem& m) {
        m.SetStoreCapacity(capacity);
        for (int minute = 0; minute < capacity; ++minute)
            m.StoreSms(DeliverPduAt(minute), 1);
    });
    const QString path = root_.File(QStringLiteral("Messages.bin"));
    std::unique_ptr<MessageManager> store;
    Subscriptions storeSubscriptions;
    const auto open = [&] { OpenSavingStore(store, storeSubscriptions, path); };
    const auto start = [this] {
        Create({DEVICE_MODEL_LunetraWqKavo});
        device_->Start();
        device_->Refresh(false);
    };
    const auto stop = [this] {
        device_->Deinitialize();
        delete device_;
        device_ = nullptr;
    };

    // The first run: saved, and the receipt lost with the process.
    open();
    keepList_ = [&](MessageList list, MessageReceipt) { store->ProcessDeviceMessageCacheInitialized(list); };
    start();
    ASSERT_TRUE(TickUntil(QStringLiteral("Cache %1").arg(capacity)));
    stop();
    ASSERT_EQ(size_t(capacity), modem_->StoredMessages().size());
    ASSERT_EQ(size_t(capacity), store->GetMessages().size());

    open();
    keep_ = [&](MessagePointer m, MessageReceipt receipt) { store->AddMessage(m, receipt); };
    keepList_ = [&](MessageList list, MessageReceipt receipt) {
        store->ProcessDeviceMessageCacheInitialized(list, receipt);
    };
    journal_.Clear();
    start();
    ASSERT_TRUE(TickUntil(QStringLiteral("Cache %1").arg(capacity)));
    for (int i = 0; i < 60 && modem_->StoredMessages().size() > keep; ++i) {
        Platform::Clock::Advance(1000);
        Settle();
    }
    EXPECT_EQ(keep, modem_->StoredMessages().size());
    EXPECT_GE(modem_->DeliverSms(DeliverPduAt(59)), 0);
    ASSERT_TRUE(TickUntil(QStringLiteral("Received %1 abc").arg(int(MESSAGE_KIND_IncomingSimpleSms))));
    EXPECT_EQ(size_t(capacity + 1), store->GetMessages().size());
    stop();
    keep_ = nullptr;
    keepList_ = nullptr;
}

// A balance reply is removed as soon as the store holds it (the balance manager does so); another
// message of its sender in the same second still arrives as itself, is kept on disk, and only then
// leaves the SIM.
TEST_F(ComPortTest, AMessageInTheSecondOfARemovedOneIsKept)
{
    StartModem(Profile::WqKavo, [](AtModem& m) { m.SetStoreCapacity(5); });
    const QString path = root_.File(QStringLiteral("Messages.bin"));
    std::unique_ptr<MessageManager> store;
    Subscriptions storeSubscriptions;
    OpenSavingStore(store, storeSubscriptions, path);
    MessageManager* const opened = store.get();
    storeSubscriptions.On(opened->MessageAdded, [opened](MessagePointer m) {
        if (m->GetContent().startsWith(QLatin1String("Purchase")))
            opened->RemoveMessage(m->GetMessageId());
    });
    int released = 0;
    keep_ = [&](MessagePointer m, MessageReceipt receipt) {
        store->AddMessage(m, MessageReceipt([receipt, &released] {
            ++released;
            receipt.Release();
        }));
    };
    keepList_ = [&](MessageList list, MessageReceipt receipt) {
        store->ProcessDeviceMessageCacheInitialized(list, receipt);
    };
    Create({DEVICE_MODEL_LunetraWqKavo});
    device_->Start();
    device_->Refresh(false);
    ASSERT_TRUE(TickUntil(QStringLiteral("Cache 0")));

    // The journal shows what the store left of each: the removed one is blanked.
    const QString received = QStringLiteral("Received %1").arg(int(MESSAGE_KIND_IncomingSimpleSms));
    const auto receive = [&](const char* text, int count) {
        if (modem_->DeliverSms(DeliverPduOf(text, 7)) < 0)
            return false;
        for (int i = 0; i < 60 && Events(received).size() < count; ++i) {
            Platform::Clock::Advance(1000);
            WaitForNew(journal_.Entries().size(), 200);
            Settle();
        }
        return Events(received).size() == count;
    };
    ASSERT_TRUE(receive("Purchase 100.00", 1));
    ASSERT_TRUE(receive("Balance 900.00", 2));
    EXPECT_EQ(QStringList{"Balance 900.00"}, Texts(store->GetMessages()));
    EXPECT_EQ(2, released);
    MessageManager reloaded;
    reloaded.Load(path);
    EXPECT_EQ(QStringList{"Balance 900.00"}, Texts(reloaded.GetMessages()));
    device_->Deinitialize();
    delete device_;
    device_ = nullptr;
    keep_ = nullptr;
    keepList_ = nullptr;
}

// The store asks the device to delete a removed message from the SIM, and it comes without its text.
// Another message of its sender and second stays on the SIM until the store has it on disk; once
// the save is there, both leave the SIM, and the removed one leaves the store's cache of removed
// messages.
TEST_F(ComPortTest, AMessageOfTheSecondOfARemovedOneStaysOnTheSimUntilSaved)
{
    StartModem(Profile::WqKavo, [](AtModem& m) { m.SetStoreCapacity(20); }); // keeps 10: no trimming
    const QString path = root_.File(QStringLiteral("Messages.bin"));
    MessageManager store; // saved only when the case says
    store.Load(path);
    Subscriptions storeSubscriptions;
    storeSubscriptions.On(store.MessageAdded, [&store](MessagePointer m) {
        if (m->GetContent().startsWith(QLatin1String("Purchase")))
            store.RemoveMessage(m->GetMessageId());
    });
    std::atomic<int> deletions{0};
    storeSubscriptions.On(store.DeletedMessagesCacheUpdated, [this, &deletions](MessageList list) {
        for (const MessagePointer& m : list) {
            ++deletions;
            device_->DeleteMessageFromCache(m);
        }
    });
    keep_ = [&](MessagePointer m, MessageReceipt receipt) { store.AddMessage(m, receipt); };
    keepList_ = [&](MessageList list, MessageReceipt receipt) {
        store.ProcessDeviceMessageCacheInitialized(list, receipt);
    };
    Create({DEVICE_MODEL_LunetraWqKavo});
    subscriptions_.On(device_->MessageDeletedFromCache, [this, &store](DEVICE_KIND, MessagePointer m) {
        store.ProcessMessageDeletedFromDeviceCache(m);
        Note(QStringLiteral("DeletedFromSim"));
    });
    device_->Start();
    device_->Refresh(false);
    ASSERT_TRUE(TickUntil(QStringLiteral("Cache 0")));

    ASSERT_GE(modem_->DeliverSms(DeliverPduOf("Purchase 100.00", 7)), 0);
    ASSERT_GE(modem_->DeliverSms(DeliverPduOf("Balance 900.00", 7)), 0);
    const QString received = QStringLiteral("Received %1").arg(int(MESSAGE_KIND_IncomingSimpleSms));
    for (int i = 0; i < 60 && (Events(received).size() < 2 || deletions < 1); ++i) {
        Platform::Clock::Advance(1000);
        WaitForNew(journal_.Entries().size(), 200);
        Settle();
    }
    ASSERT_EQ(2, Events(received).size());
    ASSERT_GE(deletions, 1);
    // Polls go by; nothing is on disk yet.
    TickUntil(QStringLiteral("DeletedFromSim"), 5);
    EXPECT_EQ(size_t(2), modem_->StoredMessages().size());
    EXPECT_FALSE(Has(QStringLiteral("DeletedFromSim")));
    EXPECT_EQ(QStringList{"Balance 900.00"}, Texts(store.GetMessages()));

    ASSERT_TRUE(store.Save());
    EXPECT_TRUE(TickUntil(QStringLiteral("DeletedFromSim")));
    EXPECT_EQ(size_t(0), modem_->StoredMessages().size());
    EXPECT_EQ(QStringList{"Balance 900.00"}, Texts(store.GetMessages()));
    device_->Deinitialize();
    delete device_;
    device_ = nullptr;
    keep_ = nullptr;
    keepList_ = nullptr;
    // The removed one's deletion was confirmed: after a restart nothing asks for it again.
    MessageManager reloaded;
    reloaded.Load(path);
    EXPECT_EQ(QStringList{"Balance 900.00"}, Texts(reloaded.GetMessages()));
    int asked = 0;
    Subscriptions reloadedSubscriptions;
    reloadedSubscriptions.On(
        reloaded.DeletedMessagesCacheUpdated, [&asked](MessageList list) { asked += list.size(); });
    reloaded.ProcessDeviceMessageCacheInitialized(MessageList());
    EXPECT_EQ(0, asked);
}

// After a crash the SIM's messages are read ones, handed over as one list at the start: two of one
// sender in one second are two messages, both kept before the store is trimmed of them.
TEST_F(ComPortTest, TwoReadMessagesOfOneSecondAreBothKeptBeforeTheSimIsTrimmed)
{
    StartModem(Profile::WqKavo, [](AtModem& m) {
        m.SetStoreCapacity(5); // the engine keeps min(5 - 3, 10) = 2
        m.StoreSms(DeliverPduOf("Code 1234", 1), 1);
        m.StoreSms(DeliverPduOf("Code 5678", 1), 1);
        m.StoreSms(DeliverPduOf("Later", 2), 1);
        m.StoreSms(DeliverPduOf("Latest", 3), 1);
    });
    const QString path = root_.File(QStringLiteral("Messages.bin"));
    std::unique_ptr<MessageManager> store;
    Subscriptions storeSubscriptions;
    OpenSavingStore(store, storeSubscriptions, path);
    keep_ = [&](MessagePointer m, MessageReceipt receipt) { store->AddMessage(m, receipt); };
    keepList_ = [&](MessageList list, MessageReceipt receipt) {
        store->ProcessDeviceMessageCacheInitialized(list, receipt);
    };
    Create({DEVICE_MODEL_LunetraWqKavo});
    device_->Start();
    device_->Refresh(false);
    ASSERT_TRUE(TickUntil(QStringLiteral("Cache 4")));
    for (int i = 0; i < 60 && modem_->StoredMessages().size() > 2; ++i) {
        Platform::Clock::Advance(1000);
        Settle();
    }
    EXPECT_EQ(size_t(2), modem_->StoredMessages().size());
    const QStringList all{"Code 1234", "Code 5678", "Later", "Latest"};
    EXPECT_EQ(all, Texts(store->GetMessages()));
    MessageManager reloaded;
    reloaded.Load(path);
    EXPECT_EQ(all, Texts(reloaded.GetMessages()));
    device_->Deinitialize();
    delete device_;
    device_ = nullptr;
    keep_ = nullptr;
    keepList_ = nullptr;
}

TEST_F(ComPortTest, SupportedPathsFollowTheEnabledModels)
{
    Create({});
    EXPECT_TRUE(device_->GetSupportedDevicePaths().isEmpty());
    for (DEVICE_MODEL model :
        {DEVICE_MODEL_ArvelleBrisk, DEVICE_MODEL_Huawei, DEVICE_MODEL_LunetraWqKavo, DEVICE_MODEL_ArvelleLteBrisk})
        device_->EnableDeviceModel(model);
    const QStringList paths = device_->GetSupportedDevicePaths();
    ASSERT_EQ(paths.size(), 10);
    EXPECT_EQ(paths.first(), QStringLiteral("USB\\VID_12d1&PID_10"));
    EXPECT_EQ(paths.last(), QStringLiteral("USB\\VID_fbbb&PID_00B7"));
}

TEST_F(ComPortTest, PortWithForeignIdsIsSkippedAndTheLastMatchingPortIsTaken)
{
    StartModem(Profile::WqKavo);
    // Listed after the modem's own port (the tree is read in name order): the right name on another
    // maker's ids, and a port that reports no ids, which its name alone matches.
    Platform::DeviceInterface foreign;
    foreign.deviceClass = QStringLiteral("Ports");
    foreign.vid = QStringLiteral("FFFF");
    foreign.pid = QStringLiteral("EA42");
    foreign.serial = QStringLiteral("9");
    foreign.friendlyName = QStringLiteral("Lunetra Mobile AP Control (COM20)");
    foreign.port = root_.File(QStringLiteral("foreign-tty"));
    Platform::DeviceInterface bare = foreign;
    bare.vid = QStringLiteral("0000");
    bare.pid = QStringLiteral("0000");
    bare.port = root_.File(QStringLiteral("bare-tty"));
    ASSERT_TRUE(Platform::Devices::AddSimulated(QStringLiteral("zz-bare"), bare));
    ASSERT_TRUE(Platform::Devices::AddSimulated(QStringLiteral("zz-foreign"), foreign));

    Create({DEVICE_MODEL_LunetraWqKavo});
    device_->Start();
    device_->Refresh(false);
    Platform::Clock::Advance(1000);
    const QString tried = QStringLiteral("Couldn't open device \"") + bare.port + QLatin1Char('"');
    for (int i = 0; i < 100 && !ProcessLog().contains(tried); ++i)
        WaitForNew(journal_.Entries().size(), 50);
    const QString log = ProcessLog();
    EXPECT_TRUE(log.contains(tried));
    EXPECT_FALSE(log.contains(QStringLiteral("foreign-tty")));

    // Without the bare port the modem's own port is the last match.
    ASSERT_TRUE(Platform::Devices::RemoveSimulated(QStringLiteral("zz-bare")));
    ASSERT_TRUE(TickUntil(StateEntry(DEVICE_STATE_Scanning)));
}

TEST_F(ComPortTest, MissingNetworkIsReportedAfterTheGraceAndAtMostEveryTenSeconds)
{
    StartModem(Profile::WqKavo, [](AtModem& m) { m.SetRegistration(2, "1A2B", "00C0FFE"); });
    Create({DEVICE_MODEL_LunetraWqKavo});
    device_->Start();
    device_->Refresh(false);
    ASSERT_TRUE(TickUntil(StateEntry(DEVICE_STATE_Scanning)));
    const quint64 ready = Platform::Clock::TickCount64();
    ASSERT_TRUE(TickUntil(QStringLiteral("ScanningFailed"), 40));
    EXPECT_GE(Platform::Clock::TickCount64() - ready, 18000u);
    // Each failure re-announces the state; the next one comes ten seconds later, not at each poll.
    journal_.Clear();
    for (int i = 0; i < 21; ++i) {
        Platform::Clock::Advance(1000);
        Settle();
    }
    device_->RefreshDeviceState();
    EXPECT_EQ(Events(QStringLiteral("ScanningFailed")).size(), 2);
    EXPECT_FALSE(Has(QStringLiteral("ScanningSucceeded")));
}

// A modem that stops answering during a session ends it once; when it speaks again the requests
// to let go it could not answer meanwhile do not come back as a string of state changes.
TEST_F(ComPortTest, SilentModemEndsTheSessionOnceAndItsReturnIsQuiet)
{
    Create({DEVICE_MODEL_LunetraWqKavo});
    device_->Start();
    StartModem(Profile::WqKavo);
    device_->ProcessGlobalDeviceInserted(AtPortPath());
    ASSERT_TRUE(TickUntil(QStringLiteral("ScanningSucceeded")));
    device_->StartConnecting(QString());
    ASSERT_TRUE(TickUntil(StateEntry(DEVICE_STATE_Connected)));

    journal_.Clear();
    modem_->SetAllSilent(true);
    ASSERT_TRUE(TickUntil(QStringLiteral("ConnectionFailed")));
    TickUntil(QStringLiteral("no such event"), 20);
    const QStringList silent = journal_.Entries();
    ASSERT_FALSE(silent.isEmpty());
    EXPECT_TRUE(silent[0].startsWith(QStringLiteral("ConnectionFailed"))) << silent.join(' ').toStdString();
    EXPECT_EQ(Events(QStringLiteral("ConnectionFailed")).size(), 1) << silent.join(' ').toStdString();
    EXPECT_FALSE(Has(StateEntry(DEVICE_STATE_Connected)));

    journal_.Clear();
    const size_t heard = modem_->Commands().size();
    modem_->SetAllSilent(false);
    ASSERT_TRUE(TickUntil(QStringLiteral("ScanningSucceeded"), 30));
    TickUntil(QStringLiteral("no such event"), 5);
    const QStringList answered = journal_.Entries();
    EXPECT_FALSE(Has(QStringLiteral("ConnectionFailed"))) << answered.join(' ').toStdString();
    // It is scanning already: nothing it passes through is left to report.
    EXPECT_TRUE(Events(QStringLiteral("State")).isEmpty()) << answered.join(' ').toStdString();
    const std::vector<std::string> commands = modem_->Commands();
    EXPECT_LE(std::count(commands.begin() + long(heard), commands.end(), std::string("AT*QRMNET=0")), 1);
    EXPECT_EQ(device_->GetDeviceState(), DEVICE_STATE_Scanning);
}
