/*
 * Both overloads share one template and differ only in tolerance: 1e-5 for float, 1e-12 for
 * double.
 */
#include "System/MathUtils.h"

#include <algorithm>
#include <cmath>

namespace Tovik {
namespace System {

namespace {

template <typename F> bool IsEqualFuzzyWith(F a, F b, F epsilon)
{
    const F absA = std::fabs(a);
    const F absB = std::fabs(b);
    if (absA <= epsilon && absB <= epsilon)
        return true;
    // The smaller magnitude scales the tolerance: floats 1000 and 1000.005 are equal, 1000 and
    // 1000.02 are not.
    return std::fabs(a - b) <= epsilon * std::min(absA, absB);
}

}

bool MathUtils::IsEqualFuzzy(float a, float b) { return IsEqualFuzzyWith(a, b, 1e-5f); }

bool MathUtils::IsEqualFuzzy(double a, double b) { return IsEqualFuzzyWith(a, b, 1e-12); }

}
}
