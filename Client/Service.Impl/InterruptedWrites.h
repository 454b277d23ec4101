#pragma once

#include <QString>

namespace Tovik {

// A file written through Platform::AtomicFile by a process that was killed during the write leaves its
// unfinished copy beside it, under a name the writer marks as its own, with no one to finish or
// remove it; so does one killed before it released a replaced file it held
// (AtomicFile::CommitReleasingOldLater). Removes those of the file at path, saying which each was,
// and nothing else; for the service's start, before it reads and writes its stores again.
void RemoveInterruptedWrites(const QString& path);

}
