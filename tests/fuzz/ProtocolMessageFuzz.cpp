// Bytes from a peer on a pipe or socket: cut into frames as the receiving thread does, and each
// frame read as the values and records a receiver expects.
#include "Communication/FrameBuffer.h"
#include "Communication/ProtocolMessage.h"
#include "Communication/SerializationException.h"
#include "Network/BaseStationStatus.h"
#include "Network/DeviceInfo.h"
#include "Network/NetworkProfile.h"
#include "Network/NetworkStatistics.h"
#include "Statistics/DeviceRawStatistics.h"
#include "Statistics/ServiceRawStatistics.h"
#include "System/DateTime.h"
#include "System/TimeSpan.h"
#include "System/Version.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

using namespace Tovik;
using Communication::ProtocolMessage;

template <typename... T> void Read(ProtocolMessage& message)
{
    (void)std::initializer_list<int>{(
        [&message] {
            T value;
            message >> value;
        }(),
        0)...};
}

// The frame's first byte picks what the receiver reads from the rest.
void ReadFrame(ProtocolMessage& message)
{
    if (message.GetBufferLen() < 1)
        return;
    const quint8 choice = quint8(message.GetBuffer()[0]);
    message.IncreaseCurrentPos(1);
    try {
        switch (choice % 12) {
        case 0:
            Read<QString, QByteArray, bool, qint64>(message);
            break;
        case 1:
            Read<QStringList, QRect>(message);
            break;
        case 2:
            Read<QList<qint32>, QVector<QString>>(message);
            break;
        case 3:
            Read<QMap<QString, QByteArray>, QList<QStringList>>(message);
            break;
        case 4:
            Read<System::DateTime, System::TimeSpan, System::Version>(message);
            break;
        case 5:
            Read<Network::DeviceInfo>(message);
            break;
        case 6:
            Read<Network::NetworkProfile, QList<Network::NetworkProfile>>(message);
            break;
        case 7:
            Read<Network::NetworkStatistics>(message);
            break;
        case 8:
            Read<Network::BaseStationStatus>(message);
            break;
        case 9:
            Read<Statistics::DeviceRawStatistics>(message);
            break;
        case 10:
            Read<Statistics::ServiceRawStatistics>(message);
            break;
        default:
            Read<double, float, quint16, QList<System::DateTime>>(message);
            break;
        }
    } catch (const Communication::SerializationException&) {
        // A short or malformed frame is refused: that is the expected outcome.
    }
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    // The first byte sets how much each read from the connection brings.
    const size_t chunk = size_t(data[0]) + 1;
    Communication::FrameBuffer buffer;
    for (size_t offset = 1; offset < size;) {
        const size_t n = std::min({chunk, size - offset, size_t(buffer.FreeSize())});
        std::memcpy(buffer.FreeSpace(), data + offset, n);
        buffer.Added(int(n));
        offset += n;
        if (!buffer.Process([](ProtocolMessage& message) {
                ReadFrame(message);
                return true;
            }))
            break;
    }
    return 0;
}
