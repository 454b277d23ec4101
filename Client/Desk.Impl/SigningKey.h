#pragma once

#include <QByteArray>
#include <QString>

namespace Tovik {

// The key of the keyed digests that the client's web content asks for, shared with whoever checks
// them. An administrator may replace it in the machine's configuration; it is never logged.
class SigningKey
{
public:
    static constexpr int Size = 64;

    // The configured key when "ClientSigningKey" of the machine's configuration folder holds 128
    // hexadecimal digits and only the superuser can have written it; else the built-in one.
    static QByteArray Load();
    // HMAC-SHA-1 of the text's UTF-8 bytes under the key, as 40 lower-case hexadecimal digits.
    static QString Sign(const QString& text);
    static QString FilePath();
};

}
