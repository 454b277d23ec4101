// Writes who it runs as into the file or pipe given first, then its other arguments, one a line:
//   uid gid
//   DISPLAY=<value or nothing>
//   <argument 2> ...
// Usage: TestIdentityReporter <output> [arguments...]
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    FILE* out = std::fopen(argv[1], "w");
    if (!out)
        return 3;
    const char* display = std::getenv("DISPLAY");
    std::fprintf(out, "%u %u\nDISPLAY=%s\n", static_cast<unsigned>(::getuid()), static_cast<unsigned>(::getgid()), display ? display : "");
    for (int i = 2; i < argc; ++i)
        std::fprintf(out, "%s\n", argv[i]);
    std::fclose(out);
    return 0;
}
