#pragma once
// The message store the store benchmarks load and save: messages of mixed kinds, some multi-part,
// each with time stamps of its own.
#include "Network/MessageManager.h"
#include "Network/Messages/ChatUssdMessage.h"
#include "Network/Messages/IncomingCustomMessage.h"
#include "Network/Messages/IncomingIncompleteSmsMessage.h"
#include "Network/Messages/IncomingSimpleSmsMessage.h"
#include "Network/Messages/OutgoingSmsMessage.h"

#include <QString>

namespace StoreFill {

using namespace Tovik::Network;
using namespace Tovik::Network::Messages;
using Tovik::System::DateTime;

// Spread over about four years, a different second for every message and part.
inline DateTime Stamp(int i, int part = 0) { return DateTime(1600000000LL + i * 1237LL + part * 17LL); }

inline QString Text(int i)
{
    return QStringLiteral("Message %1: see you at the station at %2 o'clock, bring the tickets please")
        .arg(i)
        .arg(i % 24);
}

// Writes a store of count messages at path: of the first kinds kinds below, in turn.
inline void WriteStore(const QString& path, int count, int kinds = 5)
{
    MessageManager manager;
    manager.Load(path);
    for (int i = 0; i < count; ++i) {
        QSharedPointer<Message> message;
        switch (i % kinds) {
        case 0: {
            QSharedPointer<OutgoingSmsMessage> sms(new OutgoingSmsMessage());
            sms->SetPartsCount(1);
            message = sms;
            break;
        }
        case 1: {
            QSharedPointer<IncomingSimpleSmsMessage> sms(new IncomingSimpleSmsMessage());
            sms->SetPartsCount(i % 3 == 0 ? 3 : 1);
            for (int part = 0; part < sms->GetPartsCount(); ++part)
                sms->SetPartTimeStamp(quint8(part), Stamp(i, part));
            message = sms;
            break;
        }
        case 2: {
            QSharedPointer<IncomingIncompleteSmsMessage> sms(new IncomingIncompleteSmsMessage());
            sms->SetPartsCount(3);
            sms->SetPart(0, Text(i));
            sms->SetPart(2, Text(i + 1));
            sms->SetPartTimeStamp(0, Stamp(i, 0));
            sms->SetPartTimeStamp(2, Stamp(i, 2));
            message = sms;
            break;
        }
        case 3: {
            QSharedPointer<ChatUssdMessage> chat(new ChatUssdMessage());
            chat->AddMessage(QStringLiteral("*100#"));
            message = chat;
            break;
        }
        default:
            message.reset(new IncomingCustomMessage());
            break;
        }
        message->SetAddress(QStringLiteral("+7999%1").arg(1000000 + i));
        message->SetDeviceId(QStringLiteral("356938035643809"));
        message->SetTimeStamp(Stamp(i));
        if (message->GetKind() != MESSAGE_KIND_IncomingIncompleteSms)
            message->SetContent(Text(i));
        manager.AddMessage(message);
    }
    manager.Save();
}

}
