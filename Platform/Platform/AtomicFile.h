#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <vector>

struct lunetra_file_writer;

namespace Platform {

// A new content for path, written under a temporary name of the writer's own beside it and put in
// place on Commit only when every write, the data sync and the size on disk check out, the folder
// synced after: a crash, a power cut, a full disk or a failed write never leaves a short file at
// path, and the old file stays. Without Commit the temporary file is removed. A call that fails leaves errno for the caller to report;
// after a failed write every later call fails.
class AtomicFile
{
public:
    explicit AtomicFile(const QString& path);
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Creates the temporary file with mode (less the process's umask).
    bool Open(unsigned mode = 0666);
    bool Write(const char* data, qint64 size);
    bool Write(const QByteArray& data) { return Write(data.constData(), data.size()); }
    // The arrays one after the other, written where they lie.
    bool Write(const std::vector<QByteArray>& pieces);
    // Exact permission bits, umask not applied.
    bool SetMode(unsigned mode);
    // Syncs, checks and puts the file in place. Without overwrite an existing path is kept and
    // Commit fails.
    bool Commit(bool overwrite = true);
    // Commit over the old file, whose blocks (freed synchronously when the last name goes) are
    // freed after Commit returns: the old file is held under a temporary name and removed on a
    // thread of its own. Only for paths whose leftovers are removed at start, as a crash can leave
    // the held copy.
    bool CommitReleasingOldLater();
    // Until every old file held so far is removed.
    static void WaitForReleasedOldFiles();
    // What a file named name beside one named fileName is to the writer: a write that did not end,
    // an old file held for release that a crash kept, or somebody's file (anything not named as the
    // writer names its own).
    enum class Leftover { None, UnfinishedWrite, HeldOldFile };
    static Leftover LeftoverOf(const QString& fileName, const QString& name);
    void Discard();

private:
    QByteArray target_;
    std::unique_ptr<lunetra_file_writer> writer_;
    bool open_ = false;
};

}
