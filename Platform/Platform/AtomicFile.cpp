#include "Platform/AtomicFile.h"

#include "lunetra_files.h"

#include <QFile>

#include <cerrno>

namespace Platform {

AtomicFile::AtomicFile(const QString& path)
    : target_(QFile::encodeName(path))
    , writer_(new lunetra_file_writer())
{
}

AtomicFile::~AtomicFile() { Discard(); }

bool AtomicFile::Open(unsigned mode)
{
    Discard();
    open_ = lunetra_file_writer_open(writer_.get(), target_.constData(), mode) == 0;
    return open_;
}

bool AtomicFile::Write(const char* data, qint64 size)
{
    if (!open_ || size < 0) {
        errno = EBADF;
        return false;
    }
    return lunetra_file_writer_write(writer_.get(), data, size_t(size)) == 0;
}

bool AtomicFile::Write(const std::vector<QByteArray>& pieces)
{
    if (!open_) {
        errno = EBADF;
        return false;
    }
    std::vector<lunetra_file_piece> parts;
    parts.reserve(pieces.size());
    for (const QByteArray& piece : pieces)
        parts.push_back(lunetra_file_piece{piece.constData(), size_t(piece.size())});
    return lunetra_file_writer_write_pieces(writer_.get(), parts.data(), parts.size()) == 0;
}

bool AtomicFile::SetMode(unsigned mode) { return open_ && lunetra_file_writer_set_mode(writer_.get(), mode) == 0; }

bool AtomicFile::Commit(bool overwrite)
{
    if (!open_) {
        errno = EBADF;
        return false;
    }
    open_ = false;
    return lunetra_file_writer_commit(writer_.get(), overwrite ? 1 : 0) == 0;
}

bool AtomicFile::CommitReleasingOldLater()
{
    if (!open_) {
        errno = EBADF;
        return false;
    }
    open_ = false;
    return lunetra_file_writer_commit(writer_.get(), LUNETRA_FILE_RELEASE_LATER) == 0;
}

void AtomicFile::WaitForReleasedOldFiles() { lunetra_file_wait_released(); }

AtomicFile::Leftover AtomicFile::LeftoverOf(const QString& fileName, const QString& name)
{
    switch (lunetra_file_leftover_kind(QFile::encodeName(fileName).constData(), QFile::encodeName(name).constData())) {
    case LUNETRA_FILE_UNFINISHED_WRITE:
        return Leftover::UnfinishedWrite;
    case LUNETRA_FILE_HELD_OLD_FILE:
        return Leftover::HeldOldFile;
    case LUNETRA_FILE_NOT_LEFTOVER:
        break;
    }
    return Leftover::None;
}

void AtomicFile::Discard()
{
    if (open_)
        lunetra_file_writer_discard(writer_.get());
    open_ = false;
}

}
