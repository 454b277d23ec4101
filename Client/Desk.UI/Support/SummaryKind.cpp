#include "Support/SummaryKind.h"

#include "System/Assert.h"

namespace Tovik {
namespace Support {

QString SUMMARY_KIND_ToString(SUMMARY_KIND kind)
{
    switch (kind) {
    case SUMMARY_KIND_Notepad:
        return QStringLiteral("SUMMARY_KIND_Notepad");
    case SUMMARY_KIND_DiagnosticReport:
        return QStringLiteral("SUMMARY_KIND_DiagnosticReport");
    case SUMMARY_KIND_Internal:
        break;
    default:
        TOVIK_UNEXPECTED_SWITCH_VALUE(kind);
        break;
    }
    return QStringLiteral("SUMMARY_KIND_Internal");
}

}
}
