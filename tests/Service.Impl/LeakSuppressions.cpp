// Leaks inside libraries we do not build, reported by LeakSanitizer at exit of ServiceImplTests.
// One definition per program: add further patterns here, one a line.
extern "C" const char* __lsan_default_suppressions()
{
    // The script engine of the service's plug-in host keeps two small per-process allocations until
    // exit. Qt's D-Bus connection thread (the sleep and wake-up watch) now and then still holds one
    // 4 KB block when the program ends; its stack stops inside the library, so no frame can be named.
    return "leak:libQt5Script.so\n"
           "leak:libQt5DBus.so\n";
}
