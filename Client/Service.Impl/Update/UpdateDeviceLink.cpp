#include "Update/UpdateDeviceLink.h"

namespace Tovik {
namespace Update {

UpdateDeviceLink::~UpdateDeviceLink() = default;

}
}
