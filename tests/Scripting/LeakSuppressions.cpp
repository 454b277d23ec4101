// What Qt keeps for the whole process, made once before the cases of ScriptingTests with the leak
// check paused, rather than suppressed at exit.
#include "FirstScriptEngine.h"

static auto* const firstEngine = ::testing::AddGlobalTestEnvironment(new FirstScriptEngine);

// The XML library loses nodes that its text splitting and node cloning make, when scripts call
// them. It has no frame pointers, so the default unwinder stops inside it before any named
// function: only the library can name those nodes. One definition per program.
extern "C" const char* __lsan_default_suppressions() { return "leak:libQt5Xml.so\n"; }
