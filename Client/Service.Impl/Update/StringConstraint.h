#pragma once

#include "Update/Constraint.h"

namespace Tovik {
namespace Update {

// Holds when the document's value equals the stored text.
class StringConstraint : public Constraint
{
public:
    StringConstraint(const QString& value, Qt::CaseSensitivity sensitivity);

    bool Check(const QString& value) const override;
    QString ToString() const override;

private:
    QString value_;
    Qt::CaseSensitivity sensitivity_;
};

}
}
