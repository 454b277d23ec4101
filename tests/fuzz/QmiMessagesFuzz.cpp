// Bytes from the QMI control device: QMUX frames, then the messages and TLVs inside them.
#include "Network/Private/Facilities/QmiMessages.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    namespace Qmi = Tovik::Network::Private::Facilities::Qmi;
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<int>(size));

    QByteArray buffer = bytes;
    Qmi::QmuxFrame frame;
    Qmi::Take taken;
    while ((taken = Qmi::TakeQmuxFrame(&buffer, &frame)) == Qmi::Take::Frame) {
        QList<Qmi::Message> messages;
        int leftover = 0;
        Qmi::DecodeMessages(frame.message, &messages, &leftover);
        if (leftover < 0 || leftover > frame.message.size())
            __builtin_trap();
    }

    QList<Qmi::Message> messages;
    int leftover = 0;
    Qmi::DecodeMessages(bytes, &messages, &leftover);
    // What was decoded encodes back to the bytes it came from.
    QByteArray again;
    for (const Qmi::Message& message : messages)
        again += Qmi::EncodeMessage(message);
    if (again != bytes.left(bytes.size() - leftover))
        __builtin_trap();

    // Masking replaces bytes, never drops or adds any.
    const QString text = Qmi::LogText(bytes);
    if (text.size() != bytes.size() * 2)
        __builtin_trap();
    return 0;
}
