#pragma once

#include "System/HttpTimeouts.h"

#include <QByteArray>
#include <QMap>
#include <QString>

#include <atomic>

namespace Tovik {
namespace Support {

// One diagnostics report posted to the operator's server, and the server's answer.
class DiagnosticsUpload
{
public:
    struct Target
    {
        QString baseUrl;
        bool allowHttp = false;
        System::HttpTimeouts timeouts = System::HttpTimeouts::Default;
    };
    struct Reply
    {
        bool accepted = false;
        QString reportId;
    };

    // The base URL and the developer setting from the client's settings.
    static Target DefaultTarget();
    // The machine's cached device identities, keyed "cached_iccid" ... "cached_short_device_id".
    static QMap<QString, QString> CachedIdentities();

    // base + "?report_type=" + full/short + "&" + the identities in key order, values
    // percent-encoded. Empty when the base is not https (or http with allowHttp).
    static QString BuildUrl(const Target& target, bool detailed, const QMap<QString, QString>& identities);
    // The summary as UTF-8 less its last byte, which the server expects.
    static QByteArray Body(const QString& summary);
    static Reply ReadReply(const QString& text);

    // Posts the summary and gives the answer's body. Failures (a refused URL, transport, a status
    // other than success, a redirect, cancel set before or during the send) come as HttpException
    // and its kin. Neither the URL nor the body is logged.
    static QString Post(const Target& target, const QString& summary, bool detailed,
        const QMap<QString, QString>& identities, const std::atomic<bool>* cancel = nullptr);
};

}
}
