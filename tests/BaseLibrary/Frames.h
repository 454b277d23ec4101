#pragma once

#include <QByteArray>
#include <QtEndian>

// One frame as it travels: the u32 little-endian payload length, then the payload.
inline QByteArray Frame(const QByteArray& payload)
{
    QByteArray frame(4, '\0');
    qToLittleEndian<quint32>(quint32(payload.size()), frame.data());
    return frame + payload;
}
