#pragma once

#include <QString>

namespace Tovik {
namespace System {

// Thrown when an empty Delegate that has a result is called. Deliberately not a std::exception.
class InvalidCallException
{
public:
    InvalidCallException();
    InvalidCallException(const InvalidCallException& other);
    InvalidCallException& operator=(const InvalidCallException& other);
    ~InvalidCallException();

    const QString& GetMessage() const { return message_; }
    const QString& GetMessageW() const { return message_; }

private:
    QString message_;
};

}
}
