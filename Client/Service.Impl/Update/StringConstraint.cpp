#include "Update/StringConstraint.h"

namespace Tovik {
namespace Update {

StringConstraint::StringConstraint(const QString& value, Qt::CaseSensitivity sensitivity)
    : value_(value)
    , sensitivity_(sensitivity)
{
}

bool StringConstraint::Check(const QString& value) const { return value.compare(value_, sensitivity_) == 0; }

QString StringConstraint::ToString() const { return value_; }

}
}
