// Records a WiMAX Common API library fills (link status, totals, connected network, device and
// software information, card list, network lists) and the Beceem library's proprietary messages.
#include "Network/Private/Wimax/BeceemMessages.h"
#include "Network/Private/Wimax/CommonApiRecords.h"

#include <cstdint>

using namespace Tovik::Network::Private;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const quint8 mode = data[0];
    const quint32 count = data[1];
    const QByteArray bytes(reinterpret_cast<const char*>(data) + 2, int(size - 2));
    switch (mode % 4) {
    case 0: {
        LinkStatusRecord link;
        (void)ParseLinkStatus(bytes, &link);
        quint64 received = 0, sent = 0;
        (void)ParseConnectionStatistics(bytes, &received, &sent);
        QString name;
        quint32 id = 0;
        (void)ParseConnectedNsp(bytes, &name, &id);
        break;
    }
    case 1: {
        DeviceInformationRecord info;
        (void)ParseDeviceInformation(bytes, &info);
        QString text;
        (void)ParseSoftwareInformation(bytes, &text);
        break;
    }
    case 2: {
        QList<quint8> indexes;
        (void)ParseDeviceList(bytes, count, &indexes);
        (void)ParseNspList(bytes, count);
        break;
    }
    default:
        (void)BeceemMessages::Parse(bytes);
        break;
    }
    return 0;
}
