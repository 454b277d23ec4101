#include "Update/SecondsTillNowConstraint.h"

#include "Statistics/ServiceStatisticsManager.h"
#include "Update/OrderConstraint.h"

namespace Tovik {
namespace Update {

SecondsTillNowConstraint::SecondsTillNowConstraint(const System::DateTime& reference, ORDER_OPERATOR order)
    : reference_(reference)
    , order_(order)
{
}

bool SecondsTillNowConstraint::Check(const QString& value) const
{
    // The service's wall clock, which tests set.
    const long long elapsed = (Statistics::ServiceStatisticsManager::Now() - reference_).GetTotalSeconds();
    return OrderConstraint<long long>(elapsed, order_).Check(value);
}

QString SecondsTillNowConstraint::ToString() const { return reference_.Format(true, "%d.%m.%Y, %H:%M:%S"); }

}
}
