// What the system reads back of the files it keeps: a plain file only, whatever stands in its place.
#include "Platform/Files.h"

#include "TestRoot.h"

#include "lunetra_files.h"

#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <functional>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

using Platform::Files;

namespace {

// One thing that may stand at the path, with the answer ReadRegular owes for it. The path is still
// free when make runs.
struct Case
{
    const char* name;
    std::function<void(const QByteArray& path)> make;
    Files::ReadResult result;
    // Stays empty for a missing file too: only a refusal gives a reason.
    const char* why;
};

// Returns void because gtest's ASSERT macros need it. A failure leaves only this helper, not the
// test that called it. The file is closed on return, so the bytes are there for the next reader.
void Write(const QByteArray& path, const QByteArray& bytes)
{
    QFile file(QFile::decodeName(path));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(bytes.size(), file.write(bytes));
}

}

// A named pipe nobody writes to, or a device behind a link, never holds the reader up or fills it.
TEST(RegularReadTest, OnlyAPlainFileWithinTheBoundIsRead)
{
    const TestRoot root;
    const QByteArray other = QFile::encodeName(root.File(QStringLiteral("other")));
    // The same eight bytes as the plain file case, so the link alone can be the ground for
    // refusing it.
    Write(other, "12345678");
    const Case cases[] = {
        {"plain file", [](const QByteArray& path) { Write(path, "12345678"); }, Files::ReadResult::Read, ""},
        {"missing", [](const QByteArray&) {}, Files::ReadResult::Missing, ""},
        {"named pipe", [](const QByteArray& path) { ASSERT_EQ(0, ::mkfifo(path.constData(), 0600)); },
            Files::ReadResult::Refused, "not a regular file"},
        {"link to a device", [](const QByteArray& path) { ASSERT_EQ(0, ::symlink("/dev/zero", path.constData())); },
            Files::ReadResult::Refused, "a symbolic link"},
        {"link to a plain file",
            [&](const QByteArray& path) { ASSERT_EQ(0, ::symlink(other.constData(), path.constData())); },
            Files::ReadResult::Refused, "a symbolic link"},
        {"folder", [](const QByteArray& path) { ASSERT_EQ(0, ::mkdir(path.constData(), 0700)); },
            Files::ReadResult::Refused, "not a regular file"},
        {"one byte too long", [](const QByteArray& path) { Write(path, "123456789"); }, Files::ReadResult::Refused,
            "longer than 8 bytes"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh name each time, store0, store1 and so on, because mkfifo, symlink and mkdir fail
        // where something already exists.
        const QString path = root.File(QStringLiteral("store%1").arg(n++));
        c.make(QFile::encodeName(path));
        // Starts filled so that the check below proves a missing or refused file empties the
        // buffer.
        QByteArray data("left over");
        QString why;
        // The bound is inclusive: 12345678 is read at 8 bytes, 123456789 is refused.
        EXPECT_EQ(c.result, Files::ReadRegular(path, 8, &data, &why));
        EXPECT_EQ(QLatin1String(c.why), why);
        EXPECT_EQ(c.result == Files::ReadResult::Read ? QByteArray("12345678") : QByteArray(), data);
        // The core's own reader refuses the same.
        char* text = nullptr;
        size_t length = 0;
        // The core returns -1 for a missing file as well as for a refused one.
        const int read = lunetra_file_read(QFile::encodeName(path).constData(), 8, &text, &length, nullptr);
        EXPECT_EQ(c.result == Files::ReadResult::Read ? 0 : -1, read);
        std::free(text);
    }
}
