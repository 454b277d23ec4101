// Speaks the client pipe's protocol and prints what arrives, one line each:
//   CALL <name> [<argument text>]   a one-way call of the service (the arguments of a few calls)
//   RESULT <name>                   the answer to a call
//   CLOSED                          the service closed the pipe
//   VALUE <name> <argument text>    after the CALL line, the arguments of the state calls read back
//   CONTEXT <request> <key>=<value> after the CALL line, one per context variable
// Arguments: pipe name, build version, claimed session id ("own" for its own), claimed SID ("own"),
// then operations to send after the handshake: "Name" or "Name:<types>:<value>:..." with one
// type letter per argument: s text, b bool, u unsigned, m message, p profile (value "auto": the
// operator default), v client statistics (value "<installation id>;<language>", or none). "-" as the version sends no handshake.
// Each line on its standard input is one more operation to send, written the same way; it ends
// when its standard input closes. With VOZID_TEST_CLIENT_TOTALS=1 in its environment the
// statistics records also print their six traffic counters; with VOZID_TEST_CLIENT_STATES set,
// SetState lines carry the state's number; with VOZID_TEST_CLIENT_MESSAGES set, the message
// added and updated lines carry the message's kind and sending status; with VOZID_TEST_CLIENT_IDS
// set, an added message's line carries its id and address and a profile list's line the profiles'
// ids.
#include "Communication/PipeProtocol.h"
#include "Communication/ProtocolMessage.h"
#include "Network/Messages/OutgoingSmsMessage.h"
#include "Network/NetworkProfile.h"
#include "Network/NetworkStatistics.h"
#include "Statistics/VozidRawStatistics.h"
#include "System/Delegate.h"

#include "Platform/Sessions.h"

#include <QCoreApplication>
#include <QMap>
#include <QStringList>

#include <cstdio>
#include <iostream>
#include <mutex>
#include <string>

#include <unistd.h>

using namespace Tovik::Communication;
using Tovik::Network::Message;
using Tovik::Network::NetworkProfile;
using Tovik::Statistics::VozidRawStatistics;

namespace {

std::mutex outputLock;

void Print(const QString& line)
{
    std::lock_guard<std::mutex> lock(outputLock);
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void Received(const QString& handler, ProtocolMessage& message, bool& handled)
{
    handled = true;
    if (handler != QLatin1String("RemoteInvoker"))
        return;
    quint32 kind = 0;
    qint32 id = 0;
    QString name;
    message >> kind >> id >> name;
    if (kind == 2) {
        Print(QStringLiteral("RESULT ") + name);
        return;
    }
    QString detail;
    QStringList after;
    try {
        if (name == QLatin1String("ProcessContext")) {
            QMap<QString, QString> context;
            QString request;
            message >> context >> request;
            detail = QStringLiteral(" ") + request;
            for (auto i = context.cbegin(); i != context.cend(); ++i)
                after << QStringLiteral("CONTEXT %1 %2=%3").arg(request, i.key(), i.value());
        } else if (name == QLatin1String("SetState") || name == QLatin1String("SetWifiState")
            || name == QLatin1String("SetFixedState")) {
            qint32 value = 0;
            message >> value;
            after << QStringLiteral("VALUE %1 %2").arg(name).arg(value);
            if (name == QLatin1String("SetState") && qEnvironmentVariableIsSet("VOZID_TEST_CLIENT_STATES"))
                detail = QStringLiteral(" ") + QString::number(value);
        } else if (name == QLatin1String("SetInstallationIds") || name == QLatin1String("SetPhoneNumber")
            || name == QLatin1String("SetBalance")) {
            QString first, second;
            message >> first;
            if (name == QLatin1String("SetInstallationIds"))
                message >> second;
            after << QStringLiteral("VALUE %1 %2 %3").arg(name, first, second).trimmed();
        } else if (name == QLatin1String("SetDeviceCapabilities")) {
            QString text;
            for (int i = 0; i < 6; ++i) {
                bool v = false;
                message >> v;
                text += v ? QStringLiteral(" 1") : QStringLiteral(" 0");
            }
            after << QStringLiteral("VALUE ") + name + text;
        } else if (name.startsWith(QLatin1String("SetNetworkStatistics"))
            && qEnvironmentVariableIntValue("VOZID_TEST_CLIENT_TOTALS") == 1) {
            Tovik::Network::NetworkStatistics r;
            message >> r;
            for (qint64 v :
                {r.GetTotalBytesReceivedToday(), r.GetTotalBytesSentToday(), r.GetTotalBytesReceivedThisMonth(),
                    r.GetTotalBytesSentThisMonth(), r.GetTotalBytesReceivedThisYear(), r.GetTotalBytesSentThisYear()})
                detail += QStringLiteral(" ") + QString::number(v);
        } else if (name == QLatin1String("SetSettings")) {
            bool values[4];
            message >> values[0] >> values[1] >> values[2] >> values[3];
            for (bool v : values)
                detail += v ? QStringLiteral(" 1") : QStringLiteral(" 0");
        } else if (name == QLatin1String("SetBatteryStatus")) {
            bool discharging = false;
            qint32 level = 0;
            message >> discharging >> level;
            detail = QStringLiteral(" %1 %2").arg(int(discharging)).arg(level);
        } else if (name == QLatin1String("ProcessNetworkListRetrievalCompleted")) {
            bool succeeded = false;
            QMap<quint32, QString> networks;
            message >> succeeded >> networks;
            detail = QStringLiteral(" %1 %2").arg(int(succeeded)).arg(networks.size());
        } else if (name == QLatin1String("ProcessNetworkSelectionCompleted")) {
            bool succeeded = false;
            message >> succeeded;
            detail = QStringLiteral(" %1").arg(int(succeeded));
        } else if ((name == QLatin1String("ProcessNetworkMessageAdded")
                       || name == QLatin1String("ProcessNetworkMessageUpdated"))
            && (qEnvironmentVariableIsSet("VOZID_TEST_CLIENT_MESSAGES")
                || qEnvironmentVariableIsSet("VOZID_TEST_CLIENT_IDS"))) {
            QSharedPointer<Message> item;
            message >> item;
            if (item && qEnvironmentVariableIsSet("VOZID_TEST_CLIENT_MESSAGES"))
                detail = QStringLiteral(" %1 %2")
                             .arg(Tovik::Network::MESSAGE_KIND_ToString(item->GetKind()))
                             .arg(int(item->GetSendingStatus()));
            if (item && name == QLatin1String("ProcessNetworkMessageAdded")
                && qEnvironmentVariableIsSet("VOZID_TEST_CLIENT_IDS"))
                detail += QStringLiteral(" %1 %2").arg(item->GetMessageId(), item->GetAddress());
        } else if (name == QLatin1String("NotifyNetworkProfileListUpdated")
            && qEnvironmentVariableIsSet("VOZID_TEST_CLIENT_IDS")) {
            QList<NetworkProfile> profiles;
            message >> profiles;
            for (const NetworkProfile& profile : profiles)
                detail += QStringLiteral(" ") + profile.GetId();
        } else if (name == QLatin1String("ProcessUpdateResult")) {
            qint32 result = 0;
            message >> result;
            detail = QStringLiteral(" %1").arg(result);
        } else if (name == QLatin1String("ProcessNetworkMessageRemoved")
            || name == QLatin1String("NotifyNetworkProfileActivated")
            || name == QLatin1String("ProcessOperationRefused")) {
            QString item;
            message >> item;
            detail = QStringLiteral(" ") + item;
        }
    } catch (const SerializationException&) {
        detail = QStringLiteral(" UNREADABLE");
        after.clear();
    }
    // One print, so that no other call's lines come between.
    after.prepend(QStringLiteral("CALL ") + name + detail);
    Print(after.join(QLatin1Char('\n')));
}

void Disposed() { Print(QStringLiteral("CLOSED")); }

QSharedPointer<ProtocolMessage> Call(quint32 kind, qint32 id, const QString& name)
{
    auto message = QSharedPointer<ProtocolMessage>::create();
    *message << QStringLiteral("RemoteInvoker") << kind << id << name;
    return message;
}

// Sends one operation written as "Name" or "Name:<types>:<value>:...".
void SendOperation(Protocol& protocol, const QString& operation)
{
    const QStringList parts = operation.split(QLatin1Char(':'));
    auto call = Call(0, 0, parts[0]);
    const QString types = parts.value(1);
    for (int t = 0; t < types.size(); ++t) {
        const QString value = parts.value(2 + t);
        switch (types[t].toLatin1()) {
        case 's':
            *call << value;
            break;
        case 'b':
            *call << (value == QLatin1String("1"));
            break;
        case 'u':
            *call << value.toUInt();
            break;
        case 'm':
            *call << QSharedPointer<Tovik::Network::Message>(new Tovik::Network::Messages::OutgoingSmsMessage());
            break;
        case 'p':
            *call << (value == QLatin1String("auto") ? NetworkProfile(QString()) : NetworkProfile());
            break;
        case 'v': {
            // "<installation id>;<language>", or nothing for an empty record; a record with texts
            // counts one opening of the main window.
            VozidRawStatistics statistics;
            if (!value.isEmpty()) {
                statistics.Init(value.section(QLatin1Char(';'), 0, 0), value.section(QLatin1Char(';'), 1));
                statistics.OpenCount_MainWindowFromShortcut = 1;
            }
            *call << statistics;
            break;
        }
        default:
            break;
        }
    }
    protocol.SendMessageAsync(call);
}

}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 5)
        return 2;
    const QSharedPointer<Protocol> protocol = PipeProtocol::Connect(args[1]);
    if (!protocol) {
        Print(QStringLiteral("NOSERVER"));
        return 1;
    }
    protocol->MessageReceived += Tovik::System::Delegate<void(const QString&, ProtocolMessage&, bool&)>(&Received);
    protocol->SetDisposedDelegate(Tovik::System::Delegate<void()>(&Disposed));
    protocol->Start();

    if (args[2] != QLatin1String("-")) {
        const quint32 session =
            args[3] == QLatin1String("own") ? Platform::Sessions::ProcessSessionId() : args[3].toUInt();
        const QString sid = args[4] == QLatin1String("own") ? Platform::Sessions::UserSid(getuid()) : args[4];
        auto hello = Call(1, 1, QStringLiteral("InitializeConnection"));
        *hello << args[2] << session << sid << true;
        protocol->SendMessageAsync(hello);
    }
    for (int i = 5; i < args.size(); ++i)
        SendOperation(*protocol, args[i]);
    std::string line;
    while (std::getline(std::cin, line)) {
        const QString operation = QString::fromStdString(line).trimmed();
        if (!operation.isEmpty())
            SendOperation(*protocol, operation);
    }
    protocol->Disconnect();
    return 0;
}
