#include "Security/SecurityConfiguration.h"

namespace Tovik {
namespace Security {

SecurityConfiguration::SecurityConfiguration()
    : securityEnabled_(false)
{
}

SecurityConfiguration::~SecurityConfiguration() = default;

}
}
