#pragma once

#include "Update/Constraint.h"
#include "Update/OrderOperator.h"

#include "System/Assert.h"
#include "System/Version.h"

#include <QString>

namespace Tovik {
namespace Update {

namespace Detail {

inline int ConvertConstraintValue(const QString& text, int*) { return text.toInt(nullptr, 10); }
inline long long ConvertConstraintValue(const QString& text, long long*) { return text.toLongLong(nullptr, 10); }
inline System::Version ConvertConstraintValue(const QString& text, System::Version*) { return System::Version(text); }

inline QString ConstraintValueText(int value) { return QString::number(value); }
inline QString ConstraintValueText(long long value) { return QString::number(value); }
inline QString ConstraintValueText(const System::Version& value) { return value.ToString(); }

}

// Compares the document's value, converted to T (a text that does not convert counts as 0), with
// the stored one.
template <typename T> class OrderConstraint : public Constraint
{
public:
    OrderConstraint(const T& value, ORDER_OPERATOR order)
        : value_(value)
        , order_(order)
    {
    }

    bool Check(const QString& value) const override
    {
        return Compare(value_, Detail::ConvertConstraintValue(value, static_cast<T*>(nullptr)), order_);
    }

    QString ToString() const override { return Detail::ConstraintValueText(value_); }

    static bool Compare(const T& stored, const T& given, ORDER_OPERATOR order)
    {
        switch (order) {
        case ORDER_OPERATOR_Less:
            return stored < given;
        case ORDER_OPERATOR_LessOrEqual:
            return stored <= given;
        case ORDER_OPERATOR_Greater:
            return stored > given;
        case ORDER_OPERATOR_GreaterOrEqual:
            return stored >= given;
        case ORDER_OPERATOR_Equal:
            return stored == given;
        }
        TOVIK_UNEXPECTED_SWITCH_VALUE(static_cast<int>(order));
        return false;
    }

private:
    T value_;
    ORDER_OPERATOR order_;
};

}
}
