/*
 * Holds the one installed provider. SetInstance has to run before GetInstance, which otherwise
 * raises the alarm check and returns null.
 */
#include "Plugin/InterfaceProvider.h"

namespace Tovik {
namespace Plugin {

QScopedPointer<InterfaceProvider> InterfaceProvider::instance_;

InterfaceProvider* InterfaceProvider::GetInstance()
{
    TOVIK_ALARM_IF_NOT_EQUAL(instance_.data() != NULL, true);
    return instance_.data();
}

void InterfaceProvider::SetInstance(InterfaceProvider* provider)
{
    TOVIK_ALARM_IF_NOT_EQUAL(instance_.data() == NULL, true);
    if (instance_.data() == provider)
        return;
    instance_.reset(provider);
}

}
}
