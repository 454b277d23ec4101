// Leaks inside libraries we do not build, reported by LeakSanitizer at exit of ScriptingTests.
extern "C" const char* __lsan_default_suppressions()
{
    // The script engine keeps two small per-process allocations until exit; the XML library's
    // text splitting and normalising keep one reference too many on the nodes they make.
    return "leak:libQt5Script.so\n"
           "leak:libQt5Xml.so\n";
}
