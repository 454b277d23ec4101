#pragma once

#include <QString>

namespace Tovik {
namespace Support {

// The kind of a summary report.
enum SUMMARY_KIND : int
{
    SUMMARY_KIND_Notepad = 0,
    SUMMARY_KIND_DiagnosticReport = 1,
    SUMMARY_KIND_Internal = 2
};

}
}
