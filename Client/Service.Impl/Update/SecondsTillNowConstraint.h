#pragma once

#include "Update/Constraint.h"
#include "Update/OrderOperator.h"

#include "System/DateTime.h"

namespace Tovik {
namespace Update {

// Measures the seconds from a reference time to now against the document's number of seconds; with
// the default operator it holds while fewer than that many seconds have passed.
class SecondsTillNowConstraint : public Constraint
{
public:
    explicit SecondsTillNowConstraint(const System::DateTime& reference, ORDER_OPERATOR order = ORDER_OPERATOR_Less);

    bool Check(const QString& value) const override;
    // The reference time in local time, "dd.mm.yyyy, HH:MM:SS".
    QString ToString() const override;

private:
    System::DateTime reference_;
    ORDER_OPERATOR order_;
};

}
}
