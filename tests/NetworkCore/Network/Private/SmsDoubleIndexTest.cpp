#include "Network/Private/SmsDoubleIndex.h"

#include "Network/Messages/IncomingSimpleSmsMessage.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <map>
#include <random>
#include <set>

using namespace Tovik::Network;
using namespace Tovik::Network::Private;
using Tovik::System::DateTime;

namespace {

// A modem's single SMS of the second `second`: its copy's key is its own.
MessagePointer Sms(int second)
{
    QSharedPointer<Messages::IncomingSimpleSmsMessage> sms(new Messages::IncomingSimpleSmsMessage());
    sms->SetDeviceId(QStringLiteral("modem"));
    sms->SetAddress(QStringLiteral("+79991234567"));
    sms->SetTimeStamp(DateTime(1600000000LL + second));
    return sms;
}

SmsDoubleKey KeyOf(int second)
{
    return SmsDoubleKey::Whole(
        QStringLiteral("modem"), QStringLiteral("+79991234567"), DateTime(1600000000LL + second), 0);
}

// Messages put, put again under other keys, and dropped at random, many under a few keys so that
// their slots crowd together: each key must give exactly the ids a plain map gives, whatever was
// taken out around them.
TEST(SmsDoubleIndexTest, EveryKeyGivesTheIdsPutUnderItWhateverWasDroppedAroundThem)
{
    std::mt19937 random(139);
    SmsDoubleIndex index;
    std::map<QString, int> model; // id -> its message's second
    // Many ids under some keys, one under others: crowded runs of slots, some round the table's end.
    const int seconds = 300;
    for (int step = 0; step < 6000; ++step) {
        const QString id = QStringLiteral("id%1").arg(random() % 700);
        if (random() % 3 == 0) {
            index.Drop(id);
            model.erase(id);
        } else {
            const int second = random() % 2 ? int(random() % 8) : int(random() % seconds);
            index.Put(id, Sms(second), quint64(step));
            model[id] = second;
        }
        if (step % 97 != 0 && step != 5999)
            continue;
        std::map<int, std::multiset<QString>> bySecond;
        for (const auto& entry : model)
            bySecond[entry.second].insert(entry.first);
        for (int second = 0; second < seconds; ++second) {
            std::multiset<QString> found;
            index.ForEachUnder(KeyOf(second), [&found](const QString& under) {
                found.insert(under);
                return false;
            });
            const std::multiset<QString>& expected = bySecond[second];
            ASSERT_EQ(QStringList(expected.begin(), expected.end()), QStringList(found.begin(), found.end()))
                << "second " << second << ", step " << step;
        }
    }
    // A message no device holds has no copy to be found.
    const MessagePointer local = Sms(1);
    local->SetDeviceId(QString());
    index.Clear();
    index.Put(QStringLiteral("local"), local, 1);
    int under = 0;
    index.ForEachUnder(SmsDoubleKey::Whole(QString(), local->GetAddress(), local->GetTimeStamp(), 0),
        [&under](const QString&) { return ++under > 0; });
    EXPECT_EQ(0, under);
}

}
