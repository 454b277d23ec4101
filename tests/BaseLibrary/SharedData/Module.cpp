/*
 * Exports its functions unmangled, so a lookup by plain name finds them, and hands out this
 * module's addresses and text.
 */
#include "SharedData.h"

extern "C" __attribute__((visibility("default"))) SharedData::Addresses SharedDataModule()
{
    using namespace SharedData;
    return {&InlineStatic(), &Registry<int>::entries, &variable, &Announcer::staticMetaObject};
}

extern "C" __attribute__((visibility("default"))) void SharedDataModuleText(QString* text)
{
    *text = SharedData::InlineText();
}
