#pragma once

#include "Facilities/ResponseConfig.h"
#include "System/TimeSpan.h"

#include <QList>
#include <QString>

namespace Tovik {
namespace Facilities {

// The balance and phone-number requests of one mobile network.
struct CommandConfig
{
    // Ten 365-day years: a cached number is in effect never asked for again.
    static constexpr long long DefaultMsisdnRefreshIntervalSeconds = 315360000;

    bool balanceAuto = false;
    QString balanceRequest;
    QList<ResponseConfig> balanceResponses;
    bool msisdnAuto = false;
    QList<ResponseConfig> msisdnResponses;
    QString msisdnRequest;
    System::TimeSpan msisdnRefreshInterval = System::TimeSpan(DefaultMsisdnRefreshIntervalSeconds);
};

}
}
