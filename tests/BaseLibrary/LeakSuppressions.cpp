// What Qt keeps for the whole process, made once before the cases of BaseLibraryTests with the leak
// check paused, rather than suppressed at exit.
#include "FirstScriptEngine.h"

static auto* const firstEngine = ::testing::AddGlobalTestEnvironment(new FirstScriptEngine);
