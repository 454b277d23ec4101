#include "Support/DiagnosticsUpload.h"

#include "Support/SummarySettings.h"
#include "System/HttpUtils.h"
#include "System/PlainTextProperties.h"
#include "System/StringUtils.h"
#include "VozidSettings.h"

#include <QStringList>
#include <QUrl>

namespace Tovik {
namespace Support {

namespace {

const char* const kIdentityKeys[] = {
    "cached_iccid", "cached_imei", "cached_imsi", "cached_mac", "cached_short_device_id"};

struct CancelCheck
{
    const std::atomic<bool>* flag;
    bool GoOn(qint64, qint64) const { return !flag->load(); }
};

}

DiagnosticsUpload::Target DiagnosticsUpload::DefaultTarget()
{
    Target target;
    target.baseUrl = SummarySettings::DiagnosticsBaseUrl();
    target.allowHttp = SummarySettings::DiagnosticsAllowHttp();
    return target;
}

QMap<QString, QString> DiagnosticsUpload::CachedIdentities()
{
    QMap<QString, QString> identities;
    for (const char* key : kIdentityKeys)
        identities.insert(QLatin1String(key), VozidSettings::GetCachedTargetingParameter(QLatin1String(key)));
    return identities;
}

QString DiagnosticsUpload::BuildUrl(const Target& target, bool detailed, const QMap<QString, QString>& identities)
{
    const QUrl base(target.baseUrl, QUrl::StrictMode);
    const QString scheme = base.scheme().toLower();
    if (!base.isValid() || base.host().isEmpty() || base.hasQuery() || base.hasFragment()
        || !(scheme == QLatin1String("https") || (scheme == QLatin1String("http") && target.allowHttp)))
        return QString();
    System::PlainTextProperties pairs;
    for (const char* key : kIdentityKeys)
        pairs.Merge(QLatin1String(key), identities.value(QLatin1String(key)));
    return target.baseUrl + QStringLiteral("?report_type=") + QLatin1String(detailed ? "full" : "short")
        + QLatin1Char('&') + pairs.GetHttpUrlParameters(true);
}

QByteArray DiagnosticsUpload::Body(const QString& summary)
{
    QByteArray body = summary.toUtf8();
    body.chop(1);
    return body;
}

DiagnosticsUpload::Reply DiagnosticsUpload::ReadReply(const QString& text)
{
    Reply reply;
    const QStringList lines = System::StringUtils::SplitLines(text, Qt::KeepEmptyParts);
    if (lines.size() < 2 || lines[0] != QLatin1String("OK"))
        return reply;
    reply.accepted = true;
    reply.reportId = lines[1];
    const QString option = QStringLiteral("show_report_id=");
    for (int i = 2; i < lines.size(); ++i) {
        if (lines[i].startsWith(option, Qt::CaseInsensitive) && lines[i].mid(option.length()) == QLatin1String("0")) {
            reply.reportId.clear();
            break;
        }
    }
    return reply;
}

QString DiagnosticsUpload::Post(const Target& target, const QString& summary, bool detailed,
    const QMap<QString, QString>& identities, const std::atomic<bool>* cancel)
{
    const QString url = BuildUrl(target, detailed, identities);
    if (url.isEmpty())
        throw System::HttpException(QStringLiteral("The diagnostics address is not allowed"), -1);
    const QByteArray body = Body(summary);
    const CancelCheck check{cancel};
    System::HttpUtils::ProgressDelegate progress;
    if (cancel != nullptr)
        progress = System::HttpUtils::ProgressDelegate(&check, &CancelCheck::GoOn);
    return System::HttpUtils::UploadAndDownloadToString(url, body.constData(), body.size(), target.timeouts, progress);
}

}
}
