// Leaks inside libraries we do not build, reported by LeakSanitizer at exit of ServiceImplTests.
// One definition per program: add further patterns here, one a line.
extern "C" const char* __lsan_default_suppressions()
{
    // The script engine of the service's plug-in host keeps two small per-process allocations until
    // exit.
    return "leak:libQt5Script.so\n";
}
