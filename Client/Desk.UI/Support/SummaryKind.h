#pragma once

#include <QString>

namespace Tovik {
namespace Support {

enum SUMMARY_KIND : int
{
    SUMMARY_KIND_Notepad = 0,
    SUMMARY_KIND_DiagnosticReport = 1,
    SUMMARY_KIND_Internal = 2,
};

// The enumerator's name; an unknown value is reported and gives "SUMMARY_KIND_Internal".
QString SUMMARY_KIND_ToString(SUMMARY_KIND kind);

}
}
