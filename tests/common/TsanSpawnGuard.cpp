// Built into every test program. Under ThreadSanitizer, QProcess must start its children with
// fork(), not with the raw clone(CLONE_PIDFD) system call it prefers where the kernel has pidfds.
// The sanitizer prepares its own locks for a child only in its fork() wrapper; a raw clone copies
// them as they are, and the child's first intercepted call before exec (QProcess resets SIGPIPE)
// then spins for ever on a lock another thread held at that moment. The test sees a child that
// never runs its program. Refusing the pidfd probe makes Qt take its fork() path, as on a kernel
// without pidfds.
#if defined(__SANITIZE_THREAD__)

#include <cerrno>
#include <cstdarg>
#include <dlfcn.h>
#include <sched.h>
#include <sys/syscall.h>
#include <sys/wait.h>

#ifndef CLONE_PIDFD
#define CLONE_PIDFD 0x00001000
#endif
#ifndef P_PIDFD
#define P_PIDFD 3
#endif

namespace {

using SyscallFunction = long (*)(long, ...);

SyscallFunction RealSyscall()
{
    static const SyscallFunction real = reinterpret_cast<SyscallFunction>(dlsym(RTLD_NEXT, "syscall"));
    return real;
}

bool Refused(long number, const long* args)
{
    if (number == SYS_waitid)
        return args[0] == P_PIDFD;
    if (number == SYS_clone)
        return (args[0] & CLONE_PIDFD) != 0;
#ifdef SYS_clone3
    if (number == SYS_clone3)
        return true;
#endif
    return false;
}

}

extern "C" long syscall(long number, ...)
{
    long args[6];
    va_list list;
    va_start(list, number);
    for (long& arg : args)
        arg = va_arg(list, long);
    va_end(list);
    if (Refused(number, args)) {
        errno = ENOSYS;
        return -1;
    }
    return RealSyscall()(number, args[0], args[1], args[2], args[3], args[4], args[5]);
}

#endif
