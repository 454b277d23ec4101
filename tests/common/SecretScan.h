#pragma once

// Looking for a secret (a PIN, a password) in what a program wrote, without false alarms: a
// four-digit code also turns up by chance inside hex numbers and in a log line's time and thread.

#include <QByteArray>
#include <QRegularExpression>
#include <QString>

#include <cctype>

// Whether the secret stands in the content as a whole token, each character unitBytes wide.
inline bool HoldsToken(const QByteArray& content, const QByteArray& secret, int unitBytes = 1)
{
    auto alphanumeric = [&](int at) {
        return at >= 0 && at < content.size() && std::isalnum(static_cast<unsigned char>(content[at]));
    };
    for (int at = content.indexOf(secret); at >= 0; at = content.indexOf(secret, at + 1)) {
        if (!alphanumeric(at - unitBytes) && !alphanumeric(at + secret.size()))
            return true;
    }
    return false;
}

// A log's text without each line's time and thread number.
inline QString WithoutLogLinePrefixes(const QString& log)
{
    static const QRegularExpression linePrefix(
        QStringLiteral("^\\d\\d/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d \\[[0-9a-f]+\\]"), QRegularExpression::MultilineOption);
    return QString(log).remove(linePrefix);
}
