#pragma once

#include <QByteArray>
#include <QString>

struct archive;
struct archive_entry;

namespace Tovik {
namespace Update {
namespace Private {

// The checks a downloaded content archive passes before anything of it is unpacked: every entry a
// plain file or folder whose name stays below the target, and bounds on the count of entries, the
// bytes of one entry and the bytes of all (the bytes as they unpack, not as the headers claim).
class ContentArchive
{
public:
    struct Limits
    {
        qint64 entries;
        qint64 entrySize;
        qint64 totalSize;
    };
    // From the settings "ContentArchiveMaxEntries", "ContentArchiveMaxEntrySize" and
    // "ContentArchiveMaxSize".
    static Limits GetLimits();

    enum Verdict
    {
        Accepted,
        Damaged,
        RefusedEntry,
        TooManyEntries,
        EntryTooLarge,
        TooLarge
    };
    struct Walk
    {
        Verdict verdict = Damaged;
        QString entry; // the entry refused, too large or damaged
        QString error; // the archive reader's text, when damaged
        qint64 entries = 0;
        qint64 totalSize = 0;
    };

    // Reads the archive (zip, or tar, gzipped or not) to its end, writing nothing; stops at the
    // first fault.
    static Walk WalkFile(const QString& path, const Limits& limits);
    static Walk WalkBytes(const QByteArray& bytes, const Limits& limits);
    // The text for the log of a walk that was not accepted, with the limit that was passed.
    static QString Describe(const Walk& walk, const Limits& limits);

    // A reader for the formats above; archive_read_free releases it.
    static archive* NewReader();
    // The entry's name when it may be unpacked; empty otherwise.
    static QString AcceptedName(archive_entry* entry);

private:
    static Walk WalkOpened(archive* reader, const Limits& limits);
};

}
}
}
