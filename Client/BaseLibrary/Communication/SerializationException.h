#pragma once

#include <QString>

namespace Tovik {
namespace Communication {

// Thrown when a message is read past its end or holds a value out of range.
class SerializationException
{
public:
    SerializationException();
    explicit SerializationException(const QString& message);
    SerializationException(const SerializationException& other);
    ~SerializationException();

    const QString& GetMessage() const { return message_; }
    // The name other modules know it by.
    const QString& GetMessageW() const { return message_; }

private:
    QString message_;
};

}
}
