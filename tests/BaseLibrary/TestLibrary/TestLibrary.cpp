// A library the dynamic-library tests load by its Windows-style name.
extern "C" __attribute__((visibility("default"))) int TestLibraryAdd(int a, int b) { return a + b; }
