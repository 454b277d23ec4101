#pragma once

#include <QString>

namespace Tovik {
namespace System {

// A failed HTTP operation: the answer's status when the server answered with one that was not
// expected, -1 for every failure below HTTP.
class HttpException
{
public:
    HttpException(const QString& message, int code);

    const QString& GetMessageW() const { return message_; }
    const QString& GetMessage() const { return message_; }
    int GetCode() const { return code_; }

private:
    QString message_;
    int code_;
};

}
}
