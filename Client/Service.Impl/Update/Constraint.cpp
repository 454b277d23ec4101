#include "Update/Constraint.h"

namespace Tovik {
namespace Update {

Constraint::~Constraint() = default;

}
}
