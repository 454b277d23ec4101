/*
 * Reports the same set of addresses as compiled into another library.
 */
#include "SharedData.h"

namespace SharedData {

Addresses Second()
{
    return {&InlineStatic(), &Registry<int>::entries, &variable, &Announcer::staticMetaObject};
}

}
