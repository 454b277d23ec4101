#include "Update/UpdateClientLink.h"

namespace Tovik {
namespace Update {

UpdateClientLink::~UpdateClientLink() = default;

}
}
