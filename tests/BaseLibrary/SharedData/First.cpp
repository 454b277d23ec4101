/*
 * Defines the shared variable and reports where this library sees the shared objects.
 */
#include "SharedData.h"

namespace SharedData {

int variable = 0;

Addresses First()
{
    return {&InlineStatic(), &Registry<int>::entries, &variable, &Announcer::staticMetaObject};
}

QString FirstText() { return InlineText(); }

}
