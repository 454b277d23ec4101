#include "Support/SummarySettings.h"

#include "System/Settings.h"

namespace Tovik {
namespace Support {

QString SummarySettings::OperatorWebSiteHost()
{
    return System::Settings::GetGlobalString(QStringLiteral("OperatorWebSiteHost"), QStringLiteral("www.lunetra.ru"));
}

QString SummarySettings::OperatorWebSiteUrl()
{
    return System::Settings::GetGlobalString(
        QStringLiteral("OperatorWebSiteUrl"), QStringLiteral("https://www.lunetra.ru/"));
}

QString SummarySettings::DiagnosticsBaseUrl()
{
    return System::Settings::GetGlobalString(
        QStringLiteral("DiagnosticsBaseUrl"), QStringLiteral("https://diag.lunetra.ru/diag/"));
}

bool SummarySettings::DiagnosticsAllowHttp()
{
    return System::Settings::GetGlobalBoolean(QStringLiteral("DiagnosticsAllowHttp"), false);
}

}
}
