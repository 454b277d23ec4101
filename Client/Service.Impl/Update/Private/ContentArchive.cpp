#include "Update/Private/ContentArchive.h"

#include "System/Settings.h"

#include <QFile>
#include <QStringList>

#include <archive.h>
#include <archive_entry.h>

#include <memory>

namespace Tovik {
namespace Update {
namespace Private {

namespace {

// Content is pages and pictures: far below these.
const unsigned kDefaultMaxEntries = 10000;
const unsigned kDefaultMaxEntrySize = 128u << 20;
const unsigned kDefaultMaxSize = 512u << 20;

struct ReaderCloser
{
    void operator()(archive* a) const { archive_read_free(a); }
};

// A relative name that stays below its folder: no root, no drive, no ".." and no backslash.
bool IsSafeEntryName(const QString& name)
{
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.contains(QLatin1Char('\\'))
        || name.contains(QLatin1Char(':')) || name.contains(QChar(0)))
        return false;
    const QStringList segments = name.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (segments.isEmpty())
        return false;
    for (const QString& segment : segments)
        if (segment == QLatin1String(".."))
            return false;
    return true;
}

QString EntryName(archive_entry* entry)
{
    const char* utf8 = archive_entry_pathname_utf8(entry);
    const char* raw = utf8 ? utf8 : archive_entry_pathname(entry);
    return QString::fromUtf8(raw ? raw : "");
}

}

ContentArchive::Limits ContentArchive::GetLimits()
{
    return {System::Settings::GetGlobalDword(QStringLiteral("ContentArchiveMaxEntries"), kDefaultMaxEntries),
        System::Settings::GetGlobalDword(QStringLiteral("ContentArchiveMaxEntrySize"), kDefaultMaxEntrySize),
        System::Settings::GetGlobalDword(QStringLiteral("ContentArchiveMaxSize"), kDefaultMaxSize)};
}

archive* ContentArchive::NewReader()
{
    archive* reader = archive_read_new();
    if (!reader)
        return nullptr;
    archive_read_support_format_zip(reader);
    archive_read_support_format_tar(reader);
    archive_read_support_filter_gzip(reader);
    return reader;
}

QString ContentArchive::AcceptedName(archive_entry* entry)
{
    const QString name = EntryName(entry);
    const mode_t type = archive_entry_filetype(entry);
    if (!IsSafeEntryName(name) || archive_entry_hardlink(entry) != nullptr || archive_entry_symlink(entry) != nullptr
        || (type != AE_IFREG && type != AE_IFDIR))
        return QString();
    return name;
}

ContentArchive::Walk ContentArchive::WalkFile(const QString& path, const Limits& limits)
{
    std::unique_ptr<archive, ReaderCloser> reader(NewReader());
    if (!reader
        || archive_read_open_filename(reader.get(), QFile::encodeName(path).constData(), 64 * 1024) != ARCHIVE_OK) {
        Walk walk;
        walk.error = QString::fromUtf8(reader ? archive_error_string(reader.get()) : "");
        return walk;
    }
    return WalkOpened(reader.get(), limits);
}

ContentArchive::Walk ContentArchive::WalkBytes(const QByteArray& bytes, const Limits& limits)
{
    std::unique_ptr<archive, ReaderCloser> reader(NewReader());
    if (!reader || archive_read_open_memory(reader.get(), bytes.constData(), size_t(bytes.size())) != ARCHIVE_OK) {
        Walk walk;
        walk.error = QString::fromUtf8(reader ? archive_error_string(reader.get()) : "");
        return walk;
    }
    return WalkOpened(reader.get(), limits);
}

ContentArchive::Walk ContentArchive::WalkOpened(archive* reader, const Limits& limits)
{
    Walk walk;
    archive_entry* entry = nullptr;
    int status;
    while ((status = archive_read_next_header(reader, &entry)) == ARCHIVE_OK) {
        walk.entry = EntryName(entry);
        if (++walk.entries > limits.entries) {
            walk.verdict = TooManyEntries;
            return walk;
        }
        if (AcceptedName(entry).isEmpty()) {
            walk.verdict = RefusedEntry;
            return walk;
        }
        // Counted as the bytes come, not as the headers claim: a small archive may unpack to far
        // more. An entry's size is where its last block ends, holes included.
        const qint64 before = walk.totalSize;
        qint64 entrySize = 0;
        const void* block = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;
        int read;
        while ((read = archive_read_data_block(reader, &block, &size, &offset)) == ARCHIVE_OK) {
            if (offset < 0 || qint64(size) > limits.entrySize || offset > limits.entrySize - qint64(size)) {
                walk.verdict = EntryTooLarge;
                return walk;
            }
            entrySize = qMax(entrySize, qint64(offset) + qint64(size));
            walk.totalSize = before + entrySize;
            if (walk.totalSize > limits.totalSize) {
                walk.verdict = TooLarge;
                return walk;
            }
        }
        if (read != ARCHIVE_EOF) {
            walk.error = QString::fromUtf8(archive_error_string(reader) ? archive_error_string(reader) : "");
            return walk;
        }
    }
    if (status != ARCHIVE_EOF) {
        walk.entry.clear();
        walk.error = QString::fromUtf8(archive_error_string(reader) ? archive_error_string(reader) : "");
        return walk;
    }
    walk.entry.clear();
    walk.verdict = Accepted;
    return walk;
}

QString ContentArchive::Describe(const Walk& walk, const Limits& limits)
{
    switch (walk.verdict) {
    case Accepted:
        return QString();
    case RefusedEntry:
        return QStringLiteral("refused archive entry: ") + walk.entry;
    case TooManyEntries:
        return QStringLiteral("the archive has more than %1 entries").arg(limits.entries);
    case EntryTooLarge:
        return QStringLiteral("archive entry %1 unpacks to more than %2 bytes").arg(walk.entry).arg(limits.entrySize);
    case TooLarge:
        return QStringLiteral("the archive unpacks to more than %1 bytes").arg(limits.totalSize);
    case Damaged:
        break;
    }
    return walk.entry.isEmpty() ? QStringLiteral("damaged archive: ") + walk.error
                                : QStringLiteral("damaged archive entry: ") + walk.entry;
}

}
}
}
