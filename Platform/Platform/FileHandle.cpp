#include "Platform/FileHandle.h"

#include <cerrno>
#include <unistd.h>

namespace Platform {

FileHandle::~FileHandle() { Reset(); }

FileHandle::FileHandle(FileHandle&& other) noexcept
    : fd_(other.Release())
{
}

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept
{
    if (this != &other)
        Reset(other.Release());
    return *this;
}

int FileHandle::Release()
{
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

void FileHandle::Reset(int fd)
{
    if (fd_ >= 0) {
        // A failed close must not hide the error of the call that came before it.
        const int saved = errno;
        ::close(fd_);
        errno = saved;
    }
    fd_ = fd;
}

}
