// A stand-in operator extension: the six exports of one plug-in (PLUGIN_NAME) that record their
// calls, less the one named by OMIT_ENTRY when that is set.
#include "ExtensionFixtureState.h"

#define FIXTURE_CAT2(a, b, c) a##b##c
#define FIXTURE_CAT(a, b, c) FIXTURE_CAT2(a, b, c)
#define FIXTURE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
ExtensionFixtureState state;
char resourceManager;
char localizationManager;
}

FIXTURE_EXPORT ExtensionFixtureState* FixtureState() { return &state; }

#if OMIT_ENTRY != 0
FIXTURE_EXPORT void FIXTURE_CAT(Create, PLUGIN_NAME, ResourceManager)(int language)
{
    ++state.created;
    state.createLanguage = language;
}
#endif
#if OMIT_ENTRY != 1
FIXTURE_EXPORT void* FIXTURE_CAT(Get, PLUGIN_NAME, ResourceManager)() { return &resourceManager; }
#endif
#if OMIT_ENTRY != 2
FIXTURE_EXPORT void FIXTURE_CAT(Reset, PLUGIN_NAME, LocalizationManager)(int language)
{
    ++state.reset;
    state.resetLanguage = language;
}
#endif
#if OMIT_ENTRY != 3
FIXTURE_EXPORT void* FIXTURE_CAT(Get, PLUGIN_NAME, LocalizationManager)() { return &localizationManager; }
#endif
#if OMIT_ENTRY != 4
FIXTURE_EXPORT void FIXTURE_CAT(Initialize, PLUGIN_NAME, Extension)() { ++state.initialized; }
#endif
#if OMIT_ENTRY != 5
FIXTURE_EXPORT void FIXTURE_CAT(Deinitialize, PLUGIN_NAME, Extension)() { ++state.deinitialized; }
#endif

FIXTURE_EXPORT void* FixtureResourceManager() { return &resourceManager; }
FIXTURE_EXPORT void* FixtureLocalizationManager() { return &localizationManager; }
