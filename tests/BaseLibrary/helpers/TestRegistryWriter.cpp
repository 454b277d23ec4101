// Writes <count> DWORD values named <prefix><i> = i into one hive, one locked read-modify-write
// each, after "go" arrives on standard input. Usage: TestRegistryWriter <root> <machine|user> <prefix> <count>
#include "System/RegistryUtils.h"

#include "Platform/Paths.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc < 5)
        return 2;
    Platform::Paths::SetRoot(QString::fromLocal8Bit(argv[1]));
    const HKEY hive = std::strcmp(argv[2], "machine") == 0 ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
    const QString prefix = QString::fromLocal8Bit(argv[3]);
    const int count = std::atoi(argv[4]);
    std::printf("ready\n");
    std::fflush(stdout);
    char line[16];
    if (!std::fgets(line, sizeof line, stdin))
        return 3;
    for (int i = 0; i < count; ++i)
        Tovik::System::RegistryUtils::WriteDwordVariable(hive, QStringLiteral("Software\\Test"),
            prefix + QString::number(i), static_cast<unsigned>(i), Tovik::System::REGISTRY_REDIRECTION_64);
    std::printf("done\n");
    std::fflush(stdout);
    return 0;
}
