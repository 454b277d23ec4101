/*
 * Packs small archives in memory and runs ContentArchive::WalkBytes over them under tight limits.
 * The first test is a table in which each row gives the verdict, the entry the walk stopped at and
 * the totals counted up to there. The second feeds a highly compressible file to show that the
 * bound applies to the unpacked bytes.
 */
#include "UpdateSite.h"

#include "Update/Private/ContentArchive.h"

#include <gtest/gtest.h>

using Tovik::Update::Private::ContentArchive;
using Entry = UpdateSite::ArchiveEntry;

TEST(ContentArchive, WalkStopsAtTheFirstFault)
{
    // The limits are, in order, the number of entries, the bytes of one entry and the bytes of all
    // entries. The archive "two" fits them all: 2 entries, 700 bytes at most, 1300 in total.
    const ContentArchive::Limits limits = {2, 1000, 1500};
    const QByteArray two = UpdateSite::MakeArchive({{"a.txt", QByteArray(600, 'a')}, {"b.txt", QByteArray(700, 'b')}});
    const struct
    {
        const char* name;
        QByteArray archive;
        ContentArchive::Verdict verdict;
        const char* entry;
        qint64 entries;
        qint64 totalSize;
    } cases[] = {
        {"within the bounds", two, ContentArchive::Accepted, "", 2, 1300},
        {"within the bounds, tar", UpdateSite::MakeArchive({{"a.txt", QByteArray(600, 'a')}}, true),
            ContentArchive::Accepted, "", 1, 600},
        {"a third entry", UpdateSite::MakeArchive({{"a", "1"}, {"b", "2"}, {"c", "3"}}), ContentArchive::TooManyEntries,
            "c", 3, 2},
        {"an entry too large", UpdateSite::MakeArchive({{"big.txt", QByteArray(1001, 'x')}}),
            ContentArchive::EntryTooLarge, "big.txt", 1, 0},
        {"too large in all",
            UpdateSite::MakeArchive({{"a.txt", QByteArray(800, 'a')}, {"b.txt", QByteArray(800, 'b')}}),
            ContentArchive::TooLarge, "b.txt", 2, 1600},
        {"traversal", UpdateSite::MakeArchive({{"../x", "1"}}), ContentArchive::RefusedEntry, "../x", 1, 0},
        {"cut inside its first entry", two.left(40), ContentArchive::Damaged, "", 0, 0},
    };
    for (const auto& c : cases) {
        const ContentArchive::Walk walk = ContentArchive::WalkBytes(c.archive, limits);
        EXPECT_EQ(c.verdict, walk.verdict) << c.name;
        // A damaged archive is judged by its verdict alone, so the entry and the counts in its row
        // are not compared.
        if (c.verdict != ContentArchive::Damaged) {
            EXPECT_EQ(QString::fromLatin1(c.entry), walk.entry) << c.name;
            EXPECT_EQ(c.entries, walk.entries) << c.name;
        }
        // A refused third entry is counted as an entry but adds no bytes: 3 entries, 1 + 1 = 2
        // bytes. The entry that breaks the total is added first: 800 + 800 = 1600, above 1500.
        if (c.verdict != ContentArchive::EntryTooLarge && c.verdict != ContentArchive::Damaged) {
            EXPECT_EQ(c.totalSize, walk.totalSize) << c.name;
        }
    }
}

// Sixteen MiB of zeros pack into a few KiB: the walk stops as soon as the bound is passed, with no
// more than a block of it unpacked.
TEST(ContentArchive, WalkStopsUnpackingAtTheBound)
{
    const ContentArchive::Limits limits = {10, 1 << 20, 1 << 20};
    const QByteArray archive = UpdateSite::MakeArchive({{"zeros.bin", QByteArray(16 << 20, '\0')}});
    // The packed archive has to be smaller than the bound, or the verdict could come from its
    // packed size.
    ASSERT_LT(archive.size(), 1 << 20);
    const ContentArchive::Walk walk = ContentArchive::WalkBytes(archive, limits);
    EXPECT_EQ(ContentArchive::EntryTooLarge, walk.verdict);
    EXPECT_LE(walk.totalSize, limits.totalSize);
}
