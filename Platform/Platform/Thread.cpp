#include "Platform/Thread.h"

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace Platform {

namespace {
thread_local QString currentName;
}

uint32_t Thread::CurrentId() { return static_cast<uint32_t>(::syscall(SYS_gettid)); }

void Thread::SetCurrentName(const QString& name)
{
    currentName = name;
    QByteArray shortName = name.toUtf8().left(15);
    ::pthread_setname_np(::pthread_self(), shortName.constData());
}

QString Thread::CurrentName() { return currentName; }

}
