#pragma once

#include "System/Assert.h"

#include <QVector>

#include <cstdlib>

namespace Tovik {
namespace System {

class MathUtils
{
public:
    MathUtils() = delete;

    // Relative comparison; two values near zero are equal. A NaN equals nothing.
    static bool IsEqualFuzzy(float a, float b);
    static bool IsEqualFuzzy(double a, double b);

    // The position of an element whose value is a median of the vector, -1 for an empty one.
    // The search narrows the value range around the middle of the least and greatest values.
    template <typename T> static int FindMedianIndex(const QVector<T>& values);
};

template <typename T> int MathUtils::FindMedianIndex(const QVector<T>& values)
{
    if (values.isEmpty())
        return -1;
    long long lo = values[0], hi = values[0];
    for (const T& v : values) {
        lo = qMin<long long>(lo, v);
        hi = qMax<long long>(hi, v);
    }
    bool lesser = true;
    bool equalAllowed = true;
    for (;;) {
        const long long middle = (lo + hi) / 2;
        int candidateIndex = -1;
        for (int i = 0; i < values.size(); ++i) {
            const long long v = values[i];
            const bool closer =
                candidateIndex == -1 || std::llabs(v - middle) < std::llabs(values[candidateIndex] - middle);
            if (v < middle ? (lesser && closer) : v > middle ? (!lesser && closer) : equalAllowed)
                candidateIndex = i;
        }
        // A search that found nothing stops here rather than reading before the vector.
        if (TOVIK_ALARM_IF_NOT_EQUAL(candidateIndex != -1, true))
            return -1;

        const long long candidate = values[candidateIndex];
        int less = 0, greater = 0, equal = 1;
        for (int i = 0; i < values.size(); ++i) {
            if (i == candidateIndex)
                continue;
            if (values[i] < candidate)
                ++less;
            else if (values[i] > candidate)
                ++greater;
            else
                ++equal;
        }
        if (std::abs(less - greater) <= equal)
            return candidateIndex;

        if (greater < less) {
            const bool chooseLesserCandidate = lesser;
            const bool newAllowEqualCandidate = !(candidate == hi && chooseLesserCandidate);
            if (TOVIK_ALARM_IF(
                    candidate == hi && chooseLesserCandidate == true && newAllowEqualCandidate == equalAllowed))
                return candidateIndex;
            hi = candidate;
            equalAllowed = newAllowEqualCandidate;
            lesser = true;
        } else {
            const bool chooseLesserCandidate = lesser;
            const bool newAllowEqualCandidate = !(candidate == lo && !chooseLesserCandidate);
            if (TOVIK_ALARM_IF(
                    candidate == lo && chooseLesserCandidate == false && newAllowEqualCandidate == equalAllowed))
                return candidateIndex;
            lo = candidate;
            equalAllowed = newAllowEqualCandidate;
            lesser = false;
        }
    }
}

}
}
