/*
 * Sends one echo request during construction and keeps only its status and round-trip time. Both
 * members start out as a failure, so an early return leaves a valid outcome. Bad address text is
 * refused before a handle is opened, and errors in opening or closing the handle are logged rather
 * than thrown.
 */
#include "System/Ping.h"

#include "System/Logger.h"

#include "Platform/Network.h"

#include <QHostAddress>

namespace Tovik {
namespace System {

const quint16 Ping::INVALID_PING_RTT;
const quint16 Ping::MAX_PING_RTT;
const char Ping::SEND_BUFFER[] = "abcdefghijklmnopqrstuvwxyz123456";

namespace {

Ping::RESULT_STATUS MapReplyStatus(Platform::EchoStatus status)
{
    switch (status) {
    case Platform::EchoStatus::Success:
        return Ping::RESULT_STATUS_SUCCESS;
    case Platform::EchoStatus::TimedOut:
        return Ping::RESULT_STATUS_TIMED_OUT;
    case Platform::EchoStatus::DestinationNetUnreachable:
        return Ping::RESULT_STATUS_DEST_NET_UNREACHABLE;
    case Platform::EchoStatus::DestinationHostUnreachable:
        return Ping::RESULT_STATUS_DEST_HOST_UNREACHABLE;
    case Platform::EchoStatus::TtlExpiredTransit:
        return Ping::RESULT_STATUS_TTL_EXPIRED_TRANSIT;
    // Statuses without a counterpart here, GeneralFailure among them, end up as one general
    // failure.
    default:
        return Ping::RESULT_STATUS_OTHER_FAILURE;
    }
}

}

Ping::Ping(const QString& address, quint16 timeout)
    : rtt_(INVALID_PING_RTT)
    , status_(RESULT_STATUS_OTHER_FAILURE)
{
    // Dotted text only; the broadcast address reads as no address, as it always has.
    QHostAddress parsed;
    const quint32 target = parsed.setAddress(address) && parsed.protocol() == QAbstractSocket::IPv4Protocol
        ? parsed.toIPv4Address()
        : 0xFFFFFFFFu;
    if (target == 0xFFFFFFFFu) {
        status_ = RESULT_STATUS_INVALID_ADDRESS;
        return;
    }
    Platform::IcmpEcho echo;
    int error = 0;
    if (!echo.Open(&error)) {
        TOVIK_LOG_INFO("Error creating icmp handle, error: " << error);
        return;
    }
    Platform::EchoStatus replyStatus = Platform::EchoStatus::GeneralFailure;
    unsigned rtt = 0;
    // The size less one leaves out the terminating zero, so 32 bytes are sent. Without a reply the
    // initial failure status stands.
    if (echo.Send(target, QByteArray(SEND_BUFFER, sizeof(SEND_BUFFER) - 1), timeout, replyStatus, rtt) > 0) {
        status_ = MapReplyStatus(replyStatus);
        // For other statuses the time stays INVALID_PING_RTT.
        if (status_ == RESULT_STATUS_SUCCESS)
            rtt_ = static_cast<quint16>(rtt & 0xFFFF);
    }
    // A failed close does not change the result already stored.
    if (!echo.Close(&error))
        TOVIK_LOG_INFO("Error closing icmp handle, error: " << error);
}

Ping::~Ping() = default;

}
}
