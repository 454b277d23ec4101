// SMS encoding and decoding against the floor of a plain hex conversion of the same bytes. Decoding
// runs with TZ unset, as the service runs, on PDUs whose time stamps all differ, as a modem's do.
#include "Network/Message.h"
#include "Network/Private/Facilities/GsmUtils.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <cstdlib>

using Tovik::Network::Private::Facilities::GsmUtils;

namespace {

QString SevenBitText()
{
    QString text;
    while (text.size() < 160)
        text += QStringLiteral("Hello, world! 0123456789 ");
    return text.left(160);
}

QString Ucs2Text()
{
    QString text;
    while (text.size() < 70)
        text += QString::fromUtf8("Привет, мир! ");
    return text.left(70);
}

GsmUtils::SubmitRequest Request(const QString& text)
{
    GsmUtils::SubmitRequest r;
    r.address = QStringLiteral("+79991234567");
    r.text = text;
    r.messageReference = 7;
    return r;
}

void Encode(benchmark::State& state, const QString& text)
{
    const GsmUtils::SubmitRequest request = Request(text);
    for (auto _ : state)
        benchmark::DoNotOptimize(GsmUtils::EncodeSubmit(request));
}

// The floor: the finished PDU's bytes turned into hexadecimal text.
void Floor(benchmark::State& state, const QString& text)
{
    const QByteArray bytes = QByteArray::fromHex(GsmUtils::EncodeSubmit(Request(text)).first().toLatin1());
    for (auto _ : state)
        benchmark::DoNotOptimize(QString::fromLatin1(bytes.toHex().toUpper()));
}

void BM_EncodeSubmit7Bit(benchmark::State& state) { Encode(state, SevenBitText()); }
void BM_HexFloor7Bit(benchmark::State& state) { Floor(state, SevenBitText()); }
void BM_EncodeSubmitUcs2(benchmark::State& state) { Encode(state, Ucs2Text()); }
void BM_HexFloorUcs2(benchmark::State& state) { Floor(state, Ucs2Text()); }

// Two decimal digits in semi-octet order.
QString Swapped(int value) { return QString::number(value % 10) + QString::number(value / 10); }

// An SMS-DELIVER from the same sender with the given service-centre time stamp (zone +3 h).
QString Deliver(int year, int month, int day, int hour, int minute, int second)
{
    return QStringLiteral("07919761989901F0"
                          "04"
                          "0B919799214365F7"
                          "0000")
        + Swapped(year) + Swapped(month) + Swapped(day) + Swapped(hour) + Swapped(minute) + Swapped(second)
        + QStringLiteral("21"
                         "0AE8329BFD4697D9EC37");
}

// A year of traffic: every PDU a different second, day and time of day.
QStringList DistinctPdus()
{
    QStringList pdus;
    for (int i = 0; i < 4096; ++i)
        pdus << Deliver(26, 1 + i % 12, 1 + i % 28, i % 24, (i * 7) % 60, (i * 13) % 60);
    return pdus;
}

// An SMS-DELIVER turned into a message record, time stamp in the local zone included.
void BM_DecodeSmsToMessage(benchmark::State& state)
{
    const QStringList pdus = DistinctPdus();
    int i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(GsmUtils::DecodeSms(pdus[i++ & 4095]));
}

// The same PDU over and over: what a repeated time stamp costs, for comparison.
void BM_DecodeSmsToMessageRepeated(benchmark::State& state)
{
    const QString pdu = Deliver(26, 12, 7, 13, 58, 30);
    for (auto _ : state)
        benchmark::DoNotOptimize(GsmUtils::DecodeSms(pdu));
}

BENCHMARK(BM_HexFloor7Bit);
BENCHMARK(BM_EncodeSubmit7Bit);
BENCHMARK(BM_HexFloorUcs2);
BENCHMARK(BM_EncodeSubmitUcs2);
BENCHMARK(BM_DecodeSmsToMessage);
BENCHMARK(BM_DecodeSmsToMessageRepeated);

}

int main(int argc, char** argv)
{
    unsetenv("TZ"); // the service's unit sets none
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
