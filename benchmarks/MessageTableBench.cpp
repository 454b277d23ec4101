// The messages tab's table taking the whole list, as at every client start and service return:
// 1 000 to 100 000 messages of mixed kinds and stamps, a third unread, into the tab's model with a
// table view on it as the tab sets it up. Besides the time of the call the program reports the
// longest stretch the GUI thread did not answer (max_stall_ms): a 5 ms timer runs throughout, and
// the widest gap between two of its ticks, the view's repaint after the new rows included, is how
// long the window would not have answered a click.
#include "GuiUnits/DetailedMainWindow/Tabs/LntDetailedMessageTableModel.h"
#include "Localization/LntMessagesLocalizationManager.h"
#include "Localization/LntMessagesResourceManager.h"
#include "Network/Messages/IncomingCustomMessage.h"
#include "Network/Messages/IncomingSimpleSmsMessage.h"
#include "Network/Messages/OutgoingSmsMessage.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QTableView>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>

using namespace Tovik::Network;
using Tovik::GuiUnits::DetailedMainWindow::Tabs::LntDetailedMessageTableModel;
using MessagePtr = QSharedPointer<Message>;

namespace {

// Stamps spread over years and out of order, some shared, as a store's list comes.
QVector<MessagePtr> MakeMessages(int count, int seed)
{
    QVector<MessagePtr> messages;
    messages.reserve(count);
    for (int i = 0; i < count; ++i) {
        MessagePtr message;
        if (i % 4 == 0) {
            message.reset(new Messages::OutgoingSmsMessage());
            message->SetSendingStatus(MESSAGE_SENDING_STATUS(i % 5));
        } else if (i % 50 == 7) {
            message.reset(new Messages::IncomingCustomMessage());
        } else {
            message.reset(new Messages::IncomingSimpleSmsMessage());
        }
        message->SetMessageId(QStringLiteral("%1-%2").arg(seed).arg(i));
        message->SetTimeStamp(Tovik::System::DateTime(1600000000LL + (long long)((i * 7919LL + seed) % count) * 1237LL));
        message->SetUnread(i % 3 == 0);
        message->SetAddress(QStringLiteral("+7916%1").arg(1000000 + i));
        message->SetContent(QStringLiteral("Message %1: see you at the station at %2 o'clock").arg(i).arg(i % 24));
        messages << message;
    }
    return messages;
}

void BM_SetMessages(benchmark::State& state)
{
    const int count = int(state.range(0));
    // Two lists in turn, so that every call really replaces what the model holds.
    const QVector<MessagePtr> lists[2] = {MakeMessages(count, 1), MakeMessages(count, 2)};
    LntDetailedMessageTableModel model;
    QTableView view;
    view.setModel(&model);
    for (int column = 0; column < 4; ++column)
        view.horizontalHeader()->setSectionResizeMode(column, column == 2 ? QHeaderView::Stretch : QHeaderView::Fixed);
    view.resize(700, 450);
    view.show();
    QCoreApplication::processEvents();

    QElapsedTimer clock;
    qint64 lastTick = 0;
    qint64 maxStall = 0;
    QTimer ticker;
    ticker.setInterval(5);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        maxStall = std::max(maxStall, now - lastTick);
        lastTick = now;
    });
    double callMs = 0;
    int turn = 0;
    for (auto _ : state) {
        clock.start();
        lastTick = 0;
        ticker.start();
        QElapsedTimer call;
        call.start();
        model.SetMessages(lists[turn++ % 2]);
        callMs += double(call.nsecsElapsed()) / 1e6;
        view.viewport()->repaint();
        // Until the ticker has answered once after the load and repaint.
        const qint64 loaded = clock.nsecsElapsed();
        while (lastTick < loaded)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        ticker.stop();
        benchmark::DoNotOptimize(model.rowCount());
    }
    state.counters["set_ms"] = benchmark::Counter(callMs, benchmark::Counter::kAvgIterations);
    state.counters["max_stall_ms"] = double(maxStall) / 1e6;
    state.counters["rows"] = model.rowCount();
}
BENCHMARK(BM_SetMessages)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(20000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Tovik::Localization::LntMessagesLocalizationManager::ResetInstance(Tovik::Localization::LANGUAGE_English);
    Tovik::Localization::LntMessagesResourceManager::CreateInstance(Tovik::Localization::LANGUAGE_English);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    Tovik::Localization::LntMessagesResourceManager::DeleteInstance();
    Tovik::Localization::LntMessagesLocalizationManager::DeleteInstance();
    return 0;
}
