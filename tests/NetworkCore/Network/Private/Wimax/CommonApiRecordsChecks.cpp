#include "Network/Private/Wimax/CommonApiRecords.h"

#include "Network/Device.h"

#include <QtEndian>

#include <gtest/gtest.h>

using namespace Tovik::Network::Private;

namespace {

void Put32(QByteArray& b, int offset, quint32 v)
{
    qToLittleEndian<quint32>(v, reinterpret_cast<uchar*>(b.data()) + offset);
}

QByteArray Nsp(quint32 size, const QString& name, quint32 id, quint8 rssi, quint8 cinr)
{
    QByteArray r(qMax(int(size), 272), '\0');
    Put32(r, 0, size);
    for (int i = 0; i < name.size(); ++i)
        qToLittleEndian<quint16>(name[i].unicode(), reinterpret_cast<uchar*>(r.data()) + 4 + 2 * i);
    Put32(r, 264, id);
    r[268] = char(rssi);
    r[269] = char(cinr);
    return r;
}

TEST(CommonApiRecordsTest, RecordsWhoseSizeWordDoesNotFitAreRefused)
{
    struct Case
    {
        int bufferSize;
        quint32 sizeWord;
        bool accepted;
    } const cases[] = {
        {20, 20, true}, {20, 19, false}, {20, 21, false}, {19, 19, false}, {24, 22, true}, {0, 0, false}};
    for (const Case& c : cases) {
        QByteArray record(c.bufferSize, '\0');
        if (c.bufferSize >= 4)
            Put32(record, 0, c.sizeWord);
        LinkStatusRecord link;
        EXPECT_EQ(ParseLinkStatus(record, &link), c.accepted) << c.bufferSize << " " << c.sizeWord;
    }
}

TEST(CommonApiRecordsTest, FieldsAtTheirOffsets)
{
    QByteArray stats = MakeCommonApiRecord(36);
    Put32(stats, 4, 0x11223344);
    Put32(stats, 8, 1);
    Put32(stats, 12, 7);
    quint64 received = 0, sent = 0;
    ASSERT_TRUE(ParseConnectionStatistics(stats, &received, &sent));
    EXPECT_EQ(received, 0x111223344ull);
    EXPECT_EQ(sent, 7u);

    QByteArray info = MakeCommonApiRecord(5152);
    const QString name = QStringLiteral("Intel WiMAX/WiFi Link 5150");
    for (int i = 0; i < name.size(); ++i)
        qToLittleEndian<quint16>(name[i].unicode(), reinterpret_cast<uchar*>(info.data()) + 8 + 2 * i);
    info[4116] = char(0xAB);
    DeviceInformationRecord parsed;
    ASSERT_TRUE(ParseDeviceInformation(info, &parsed));
    EXPECT_EQ(parsed.hardwareName, name);
    EXPECT_EQ(parsed.macAddress[0], 0xAB);

    // A text without its NUL ends at its field.
    QByteArray latin("abcdef", 6);
    EXPECT_EQ(ReadBoundedLatin1(latin, 2, 3), QStringLiteral("cde"));
    EXPECT_EQ(ReadBoundedLatin1(latin, 4, 10), QStringLiteral("ef"));
    EXPECT_TRUE(ReadBoundedUtf16(latin, 6, 10).isEmpty());
}

TEST(CommonApiRecordsTest, DeviceListCountMustFitTheEntries)
{
    QByteArray entries(2 * 524, '\0');
    entries[4] = 3;
    entries[524 + 4] = 9;
    QList<quint8> indexes;
    ASSERT_TRUE(ParseDeviceList(entries, 2, &indexes));
    EXPECT_EQ(indexes, (QList<quint8>{3, 9}));
    EXPECT_FALSE(ParseDeviceList(entries, 3, &indexes));
}

TEST(CommonApiRecordsTest, NspListStepsBySizeAndStopsAtABadRecord)
{
    const QByteArray list = Nsp(272, QStringLiteral("Pelko"), 21, 60, 30) + Nsp(300, QStringLiteral("Other"), 5, 1, 2)
        + Nsp(200, QStringLiteral("Short"), 6, 1, 2);
    const QList<NspRecord> records = ParseNspList(list, 3);
    ASSERT_EQ(records.size(), 2);
    EXPECT_EQ(records[0].name, QStringLiteral("Pelko"));
    EXPECT_EQ(records[0].networkId, 21u);
    EXPECT_EQ(records[0].rssi, 60);
    EXPECT_EQ(records[0].cinr, 30);
    EXPECT_EQ(records[1].name, QStringLiteral("Other"));
    // A count beyond the list, and a record running past its end.
    EXPECT_EQ(ParseNspList(list.left(272), 5).size(), 1);
    EXPECT_EQ(ParseNspList(list.left(272 + 299), 2).size(), 1);
}

TEST(CommonApiRecordsTest, TextForms)
{
    EXPECT_EQ(WIMAX_API_RET_ToString(4), QStringLiteral("WIMAX_API_RET_PERMISSION_DENIED"));
    EXPECT_EQ(WIMAX_API_RET_ToString(16), QStringLiteral("unknown"));
    EXPECT_EQ(WIMAX_API_RET_ToString(-1), QStringLiteral("unknown"));
    EXPECT_EQ(
        WIMAX_API_CONNECTION_MODE_ToString(0), QStringLiteral("WIMAX_API_CONNECTION_SEMI_MANUAL_SCAN_MANUAL_CONNECT"));
    EXPECT_EQ(WIMAX_API_COEXISTENCE_MODE_ToString(1), QStringLiteral("MODE_CM"));
}

// Each failure reason names the step its progress value stands for, so the two lists must agree.
TEST(CommonApiRecordsTest, ConnectingPhasesOfProgressAndOfFailureReason)
{
    using Tovik::Network::Device;
    const struct
    {
        int value;
        QString ofProgress;
        QString ofReason;
    } cases[] = {
        {-1, Device::CONNECTING_PHASE_Unknown, Device::CONNECTING_PHASE_Unknown},
        {0, Device::CONNECTING_PHASE_Ranging, Device::CONNECTING_PHASE_Unknown},
        {1, Device::CONNECTING_PHASE_SBC, Device::CONNECTING_PHASE_Unknown},
        {2, Device::CONNECTING_PHASE_Auth, Device::CONNECTING_PHASE_Ranging},
        {3, Device::CONNECTING_PHASE_Auth, Device::CONNECTING_PHASE_SBC},
        {4, Device::CONNECTING_PHASE_Auth, Device::CONNECTING_PHASE_Auth},
        {5, Device::CONNECTING_PHASE_Registration, Device::CONNECTING_PHASE_Auth},
        {6, Device::CONNECTING_PHASE_Unknown, Device::CONNECTING_PHASE_Auth},
        {7, Device::CONNECTING_PHASE_Unknown, Device::CONNECTING_PHASE_Registration},
        {8, Device::CONNECTING_PHASE_Unknown, Device::CONNECTING_PHASE_DSx},
        {9, Device::CONNECTING_PHASE_Unknown, Device::CONNECTING_PHASE_Unknown},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ConnectingPhaseOfProgress(c.value), c.ofProgress) << c.value;
        EXPECT_EQ(ConnectingPhaseOfReason(c.value), c.ofReason) << c.value;
    }
}

}
