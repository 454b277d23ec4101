// One load of the message store as the service makes it at start, in a process of its own, so that
// the load finds no memory an earlier one left: the thread's processor time of Load and the heap
// the loaded store holds per message. store-load-turns.sh runs two builds' loads in turn on one file.
//   MessageStoreLoadBench make PATH COUNT [KINDS]   writes a store of COUNT messages of mixed kinds
//                                                   (the first KINDS of the five, in turn)
//   MessageStoreLoadBench load PATH         loads it once: "messages=N cpu_ms=T heap_bytes_per_message=B"
#include "helpers/MessageStoreFill.h"

#include "Network/MessageManager.h"

#include <QString>

#include <malloc.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

double ThreadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// The heap in use, whether or not the process took it from the system for it.
double HeapBytes()
{
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks + info.hblkhd);
}

int Usage()
{
    std::fprintf(stderr, "usage: MessageStoreLoadBench make PATH COUNT [KINDS] | load PATH\n");
    return 2;
}

}

int main(int argc, char** argv)
{
    if (argc < 3)
        return Usage();
    const QString path = QString::fromLocal8Bit(argv[2]);
    if (std::strcmp(argv[1], "make") == 0 && (argc == 4 || argc == 5)) {
        const int count = std::atoi(argv[3]);
        const int kinds = argc == 5 ? std::atoi(argv[4]) : 5;
        if (count <= 0 || kinds < 1 || kinds > 5)
            return Usage();
        StoreFill::WriteStore(path, count, kinds);
        return 0;
    }
    if (std::strcmp(argv[1], "load") != 0 || argc != 3)
        return Usage();
    const double heapBefore = HeapBytes();
    std::unique_ptr<Tovik::Network::MessageManager> manager(new Tovik::Network::MessageManager());
    const double cpuBefore = ThreadCpuMs();
    manager->Load(path);
    const double cpu = ThreadCpuMs() - cpuBefore;
    const double heap = HeapBytes() - heapBefore;
    const size_t messages = manager->GetMessages().size();
    if (messages == 0) {
        std::fprintf(stderr, "MessageStoreLoadBench: %s holds no messages\n", argv[2]);
        return 1;
    }
    std::printf("messages=%zu cpu_ms=%.1f heap_bytes_per_message=%.1f\n", messages, cpu, heap / double(messages));
    // The store goes with the process: freeing it is no part of a start.
    std::fflush(stdout);
    std::_Exit(0);
}
