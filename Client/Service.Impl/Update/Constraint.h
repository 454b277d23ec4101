#pragma once

#include <QString>

namespace Tovik {
namespace Update {

// Whether a value written in an update document fits this machine.
class Constraint
{
public:
    virtual ~Constraint();
    virtual bool Check(const QString& value) const = 0;
    // The constraint's own value, for logs.
    virtual QString ToString() const = 0;
};

}
}
