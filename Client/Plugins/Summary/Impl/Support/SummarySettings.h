#pragma once

#include <QString>

namespace Tovik {
namespace Support {

// The summary plug-in's named settings, machine-wide values of the product key with defaults.
class SummarySettings
{
public:
    // "OperatorWebSiteHost": the host the detailed script tests (a plain host name).
    static QString OperatorWebSiteHost();
    // "OperatorWebSiteUrl": the page the summary window's link opens.
    static QString OperatorWebSiteUrl();
    // "DiagnosticsBaseUrl": where reports are posted; ends with "/" so the query follows it.
    static QString DiagnosticsBaseUrl();
    // "DiagnosticsAllowHttp": a developer setting that lets the base URL use plain http.
    static bool DiagnosticsAllowHttp();
};

}
}
