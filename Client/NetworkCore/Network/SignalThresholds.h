#pragma once

#include <QtGlobal>

namespace Tovik {
namespace Network {

// The weakest search result a device may report: strength in dBm, quality in dB.
struct SignalThresholds
{
    qint32 signalStrength = 0;
    qint32 signalQuality = 0;
};

}
}
