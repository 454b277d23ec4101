#pragma once

#include "Platform/FileHandle.h"

#include <QByteArray>
#include <QString>

namespace Platform {

// A new content for path, written under a temporary name in the same folder, flushed and renamed
// over path on Commit: a crash or a failed write never leaves a half-written file at path. Without
// Commit the temporary file is removed.
class AtomicFile
{
public:
    explicit AtomicFile(const QString& path);
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Creates the temporary file with mode (less the process's umask).
    bool Open(unsigned mode = 0666);
    const FileHandle& Handle() const { return file_; }
    bool Write(const char* data, qint64 size);
    // Exact permission bits, umask not applied.
    bool SetMode(unsigned mode);
    // Flushes and puts the file in place. Without overwrite an existing path is kept and Commit fails.
    bool Commit(bool overwrite = true);
    void Discard();

private:
    QByteArray target_;
    QByteArray temp_;
    FileHandle file_;
};

}
