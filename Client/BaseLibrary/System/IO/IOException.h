#pragma once

#include <QString>

namespace Tovik {
namespace System {
namespace IO {

// A failed file or folder operation, with an English message quoting the paths.
class IOException
{
public:
    explicit IOException(const QString& message);
    IOException(const IOException& other);
    ~IOException();

    const QString& GetMessage() const { return message_; }
    const QString& GetMessageW() const { return message_; }

private:
    QString message_;
};

}
}
}
