// What Qt keeps for the whole process, made once before the cases of ServiceImplTests with the leak
// check paused, rather than suppressed at exit: the first engine, before the plug-in host makes its.
#include "FirstScriptEngine.h"

static auto* const firstEngine = ::testing::AddGlobalTestEnvironment(new FirstScriptEngine);
