#pragma once

namespace Platform {

// An open file or folder, closed when its handle goes.
class FileHandle
{
public:
    FileHandle() = default;
    explicit FileHandle(int fd)
        : fd_(fd)
    {
    }
    ~FileHandle();
    FileHandle(FileHandle&& other) noexcept;
    FileHandle& operator=(FileHandle&& other) noexcept;
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    bool IsValid() const { return fd_ >= 0; }
    int Get() const { return fd_; }
    // Gives up ownership: the caller closes what is returned.
    int Release();
    void Reset(int fd = -1);

private:
    int fd_ = -1;
};

}
