/*
 * Counts samples into ranges and moves the result through a ProtocolMessage. A new histogram has
 * no bounds and one counter, so every value lands there until SetBounds sizes both vectors; Add
 * then fills them. The stream operators write and read Bounds before Counts, and that order must
 * match on both sides.
 */
#pragma once

#include "Communication/ProtocolMessage.h"
#include "System/Assert.h"
#include "System/StringBuilder.h"

#include <QVector>

namespace Tovik {
namespace Statistics {

// Counts values into buckets: counter 0 below the first bound, counter k in [bound k-1, bound k),
// the last counter at or above the last bound.
template <typename T> class Histogram
{
public:
    Histogram()
        : Counts(1, 0)
    {
    }

    void SetBounds(const QVector<T>& bounds)
    {
        // The bounds are installed before the check, which only reports: unordered bounds stay in
        // use. Earlier counts are dropped, as they belong to the old ranges.
        Bounds = bounds;
        Counts = QVector<qint32>(bounds.size() + 1, 0);
        for (int i = 1; i < bounds.size(); ++i) {
            // Needs only operator< from T. Equal neighbours also fail, so {10, 10, 20} is reported
            // at index 1.
            if (!(bounds[i - 1] < bounds[i])) {
                System::StringBuilder text;
                text << "Incorrect bounds at " << i << " in Histogram. Values: ";
                for (const T& bound : bounds)
                    text << static_cast<double>(bound) << "; ";
                System::Assert::AlarmIfHelperFunction(true, text, TOVIK_SOURCE_FILE_NAME, __LINE__);
                break;
            }
        }
    }

    void Add(const T& value)
    {
        int bucket = 0;
        // With bounds {10, 20}, 9 stops at counter 0, 10 moves on to 1, and 20 passes both bounds
        // to reach 2.
        while (bucket < Bounds.size() && !(value < Bounds[bucket]))
            ++bucket;
        // Both vectors are public and are read separately from a message, so their sizes may
        // disagree; a value without a counter is dropped.
        if (bucket < Counts.size())
            ++Counts[bucket];
    }

    bool operator==(const Histogram& other) const { return Bounds == other.Bounds && Counts == other.Counts; }

    QVector<T> Bounds;
    QVector<qint32> Counts;
};

template <typename T>
Communication::ProtocolMessage& operator<<(Communication::ProtocolMessage& m, const Histogram<T>& h)
{
    return m << h.Bounds << h.Counts;
}

template <typename T> Communication::ProtocolMessage& operator>>(Communication::ProtocolMessage& m, Histogram<T>& h)
{
    return m >> h.Bounds >> h.Counts;
}

}
}
