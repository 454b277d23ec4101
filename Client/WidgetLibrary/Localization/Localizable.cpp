/*
 * Holds Localizable's destructor, its one virtual function with a body.
 */
#include "Localization/Localizable.h"

namespace Tovik {
namespace Localization {

Localizable::~Localizable() = default;

}
}
