#pragma once

#include <QString>
#include <QtGlobal>

namespace Tovik {
namespace System {

// One ICMP echo to an IPv4 address, sent by the constructor; the object then only tells the outcome.
class Ping
{
public:
    enum RESULT_STATUS
    {
        RESULT_STATUS_SUCCESS = 0,
        RESULT_STATUS_TIMED_OUT = 1,
        RESULT_STATUS_INVALID_ADDRESS = 2,
        RESULT_STATUS_DEST_NET_UNREACHABLE = 3,
        RESULT_STATUS_DEST_HOST_UNREACHABLE = 4,
        RESULT_STATUS_TTL_EXPIRED_TRANSIT = 5,
        RESULT_STATUS_OTHER_FAILURE = 6,
    };

    static const quint16 INVALID_PING_RTT = 65535;
    static const quint16 MAX_PING_RTT = 65534;

    Ping(const QString& address, quint16 timeout);
    ~Ping();

    quint16 GetResultRtt() const { return rtt_; }
    RESULT_STATUS GetResultStatus() const { return status_; }

private:
    static const char SEND_BUFFER[];

    quint16 rtt_;
    RESULT_STATUS status_;
};

}
}
