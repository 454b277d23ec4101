// Saves two different message stores in turn at the path it is given, until it is killed; prints
// a line after each whole save. The store tests kill it at random points of a save.
#include "Network/MessageManager.h"
#include "Network/Messages/IncomingSimpleSmsMessage.h"

#include <QCoreApplication>

#include <cstdio>

using namespace Tovik::Network;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: MessageStoreSaver <store path>\n");
        return 2;
    }
    MessageManager manager;
    manager.Load(QString::fromLocal8Bit(argv[1]));
    for (int round = 0;; ++round) {
        if (round % 2 == 0) {
            for (int i = 0; i < 200; ++i) {
                QSharedPointer<Messages::IncomingSimpleSmsMessage> sms(new Messages::IncomingSimpleSmsMessage());
                sms->SetContent(QString(100, QLatin1Char('x')));
                manager.AddMessage(sms);
            }
        } else {
            for (const MessagePointer& m : manager.GetMessages())
                manager.RemoveMessage(m->GetMessageId());
        }
        manager.Save();
        std::printf("saved %d\n", round);
        std::fflush(stdout);
    }
}
