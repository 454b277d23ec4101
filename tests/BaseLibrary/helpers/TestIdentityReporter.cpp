// Writes who it runs as into the file or pipe given first, then its other arguments, one a line:
//   uid gid
//   DISPLAY=<value or nothing>
//   fds=<descriptors it was started with beyond the standard streams>
//   <argument 2> ...
// Usage: TestIdentityReporter <output> [arguments...]
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <string>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    std::string fds;
    if (DIR* dir = ::opendir("/proc/self/fd")) {
        while (struct dirent* e = ::readdir(dir)) {
            const int fd = std::atoi(e->d_name);
            if (e->d_name[0] != '.' && fd > 2 && fd != ::dirfd(dir))
                fds += (fds.empty() ? "" : ",") + std::to_string(fd);
        }
        ::closedir(dir);
    }
    FILE* out = std::fopen(argv[1], "w");
    if (!out)
        return 3;
    const char* display = std::getenv("DISPLAY");
    std::fprintf(out, "%u %u\nDISPLAY=%s\nfds=%s\n", static_cast<unsigned>(::getuid()),
        static_cast<unsigned>(::getgid()), display ? display : "", fds.c_str());
    for (int i = 2; i < argc; ++i)
        std::fprintf(out, "%s\n", argv[i]);
    std::fclose(out);
    return 0;
}
