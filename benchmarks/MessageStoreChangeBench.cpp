// What a change of the message store costs the service at 10 000 messages: a message received
// (saved before it is reported), one read mark (saved with the next ones), and removing 1 000
// messages one call each, up to the store being on disk without them. The service runs in this
// process on a root of its own, with no device; the calls are made as its client pipe makes them,
// without the pipe itself (the pipe benchmark times a call).
#include "MainService.h"
#include "Network/MessageManager.h"
#include "Network/Messages/IncomingSimpleSmsMessage.h"
#include "ServiceFacade.h"
#include "ServiceInstall.h"

#include "Platform/Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <thread>

using namespace Tovik;
using namespace Tovik::Network;

namespace {

const int kStored = 10000;

QString Id(int i) { return QStringLiteral("{m-%1}").arg(i, 8, 10, QLatin1Char('0')); }

QSharedPointer<Message> Sms(int i)
{
    QSharedPointer<Messages::IncomingSimpleSmsMessage> sms(new Messages::IncomingSimpleSmsMessage());
    sms->SetMessageId(Id(i));
    sms->SetAddress(QStringLiteral("+7999%1").arg(1000000 + i));
    sms->SetContent(QStringLiteral("Message %1: see you at the station at %2 o'clock, bring the tickets please")
                        .arg(i)
                        .arg(i % 24));
    sms->SetTimeStamp(System::DateTime(1600000000LL + i * 1237LL));
    return sms;
}

// The service started once for the whole program, on a store of kStored messages.
class Service
{
public:
    Service()
    {
        Platform::Paths::SetRoot(root_.path());
        qputenv("LUNETRA_ROOT", root_.path().toLocal8Bit());
        install_ = root_.filePath(QStringLiteral("install"));
        PrepareServiceInstall(install_);
        {
            MessageManager seed;
            seed.Load(StorePath());
            for (int i = 0; i < kStored; ++i)
                seed.AddMessage(Sms(i));
            seed.Save();
        }
        MainService::GetInstance()->StartOnOwnInvoker();
    }
    ~Service() { MainService::GetInstance()->StopOnOwnInvoker(); }

    QString StorePath() const { return install_ + QStringLiteral("/Messages.bin"); }
    // Until the file on disk holds count messages.
    void WaitForStored(size_t count) const
    {
        for (;;) {
            MessageManager reader;
            reader.Load(StorePath());
            if (reader.GetMessages().size() == count)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

private:
    QTemporaryDir root_;
    QString install_;
};

Service* service = nullptr;

// A device reports a message: it is on disk when the call returns (the store grows by one each).
void BM_MessageReceived(benchmark::State& state)
{
    const std::shared_ptr<MessageManager> store = ServiceFacade::GetMessageManager();
    int next = 1000000;
    for (auto _ : state)
        store->AddMessage(Sms(next++));
}
BENCHMARK(BM_MessageReceived)->Unit(benchmark::kMillisecond)->UseRealTime();

// The user opens a message: the call returns, the store follows within the save delay.
void BM_MessageMarkedRead(benchmark::State& state)
{
    const std::shared_ptr<MessageManager> store = ServiceFacade::GetMessageManager();
    int i = 0;
    bool unread = false;
    for (auto _ : state) {
        store->UpdateMessageUnread(Id(i), unread);
        if (++i == kStored) {
            i = 0;
            unread = !unread;
        }
    }
}
BENCHMARK(BM_MessageMarkedRead)->Unit(benchmark::kMillisecond)->UseRealTime();

// 1 000 of the selected rows removed one call each, until the file no longer holds them.
void BM_RemoveSelected1000(benchmark::State& state)
{
    const std::shared_ptr<MessageManager> store = ServiceFacade::GetMessageManager();
    size_t stored = store->GetMessages().size();
    // Each run removes the next thousand: a repeated run finds the ones before it gone.
    static int first = 0;
    for (auto _ : state) {
        for (int i = first; i < first + 1000; ++i)
            store->RemoveMessage(Id(i));
        stored -= 1000;
        first += 1000;
        service->WaitForStored(stored);
    }
}
BENCHMARK(BM_RemoveSelected1000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}

int main(int argc, char** argv)
{
    unsetenv("TZ"); // the service's unit sets none
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    {
        Service running;
        service = &running;
        benchmark::RunSpecifiedBenchmarks();
        service = nullptr;
    }
    return 0;
}
