// Takes a named machine-wide mutex and holds it until its standard input closes or says "release".
// Usage: TestLockHolder <root> <name>
#include "System/GlobalCriticalSection.h"

#include "Platform/Paths.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    Platform::Paths::SetRoot(QString::fromLocal8Bit(argv[1]));
    Tovik::System::GlobalCriticalSection mutex(QString::fromLocal8Bit(argv[2]));
    mutex.Lock();
    std::printf("locked\n");
    std::fflush(stdout);
    char line[64];
    while (std::fgets(line, sizeof line, stdin)) {
        if (std::strncmp(line, "release", 7) == 0) {
            mutex.Unlock();
            std::printf("released\n");
            std::fflush(stdout);
        }
    }
    return 0;
}
