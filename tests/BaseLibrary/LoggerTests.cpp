/*
 * Drives the process-wide logger through its macros and settings and judges it by the bytes that
 * reach a log file. The fixture points the logger at a file below the test's own root, and
 * Contents() flushes before it reads. The cases cover line format, Qt messages, throwing
 * statements, cutting at a size limit, buffering while the file cannot be opened, and many writers
 * at once. The logger outlives each case, so a changed setting has to be put back.
 */
#include "System/Logger.h"

#include "TestPrograms.h"
#include "TestRoot.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>

#include <thread>
#include <vector>

using namespace Tovik::System;

namespace {

class LoggerTest : public RootedTest
{
protected:
    void SetUp() override
    {
        logger_ = Logger::GetInstance();
        // The two folders are not made here, so the logger has to create them for its first line.
        file_ = root_.File(QStringLiteral("logs/nested/test.log"));
        logger_->SetFilename(file_);
        logger_->SetMaxSize(0x7FFFFFFF);
        logger_->SetLogEnabled(true);
    }
    void TearDown() override
    {
        logger_->SetLogEnabled(false);
        logger_->Flush(5000);
        // The logger is one per process: the next test's log must not be cut at this test's limit.
        logger_->SetMaxSize(0x7FFFFFFF);
    }
    // Without the flush, lines still pending in memory would be absent from the result. The flush
    // is checked with EXPECT_TRUE because ASSERT_TRUE cannot be used in a function that returns a
    // value.
    QByteArray Contents()
    {
        EXPECT_TRUE(logger_->Flush(10000));
        QFile f(file_);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }
    // Replaces the whole file to set a starting size. A failed ASSERT ends only this helper, not
    // the calling test.
    void WriteRaw(const QByteArray& data)
    {
        ASSERT_TRUE(Platform::Paths::EnsureDir(QFileInfo(file_).absolutePath()));
        QFile f(file_);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(data);
    }

    Logger* logger_;
    QString file_;
};

}

TEST_F(LoggerTest, DisabledWritesNothingEnabledCreatesFoldersAndFormatsLine)
{
    logger_->SetLogEnabled(false);
    TOVIK_LOG_INFO("Nobody: sees this");
    EXPECT_FALSE(QFileInfo::exists(file_));

    logger_->SetLogEnabled(true);
    TOVIK_LOG_WARN("Widget: value " << 42 << " ok " << true);
    const QString line = QString::fromUtf8(Contents());
    // "%x %X" in the English locale, the thread id with at least four hex digits, the level.
    QRegularExpression format(QStringLiteral(
        "^\\d\\d/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d \\[[0-9a-f]{4,}\\] WARN  Widget: value 42 ok True\r\n$"));
    EXPECT_TRUE(format.match(line).hasMatch()) << line.toStdString();
    EXPECT_FALSE(QFile::permissions(file_) & QFile::WriteOther);
}

TEST_F(LoggerTest, QtMessagesOnlyCriticalAreLogged)
{
    qWarning("quiet");
    qDebug("quiet");
    qCritical("boom");
    const QString text = QString::fromUtf8(Contents());
    EXPECT_FALSE(text.contains(QStringLiteral("quiet")));
    EXPECT_TRUE(text.contains(QStringLiteral(" ERROR Qt: boom\r\n")));
}

TEST_F(LoggerTest, ThrowingStatementLeavesNoPartialLine)
{
    // Throws an int, not a std::exception: the logging statement has to swallow whatever is
    // thrown, or the test would end here.
    auto boom = []() -> QString { throw 1; };
    TOVIK_LOG_INFO("Before: " << boom());
    TOVIK_LOG_INFO("After: fine");
    const QString text = QString::fromUtf8(Contents());
    EXPECT_FALSE(text.contains(QStringLiteral("Before")));
    EXPECT_TRUE(text.contains(QStringLiteral("After: fine")));
}

TEST_F(LoggerTest, TruncationCutsAtFirstLineEndAfterThirtyPercent)
{
    logger_->SetMaxSize(1000);
    QByteArray existing;
    // Each line takes 14 bytes, so the loop stops after 70 of them, at 980 bytes. The time and
    // thread id of a log line alone exceed the 20 bytes left under the limit, so the first line
    // logged forces a cut.
    for (int i = 0; existing.size() < 990 - 10; ++i)
        existing += QByteArray("old-line-") + QByteArray::number(i).rightJustified(3, '0') + "\r\n";
    existing = existing.left(990);
    WriteRaw(existing);

    TOVIK_LOG_INFO("New: one");
    TOVIK_LOG_INFO("New: two");
    const QByteArray after = Contents();
    // 300 is thirty percent of the limit. The first line end from there is byte 307, so the file
    // should now begin with old-line-022 and keep 672 old bytes.
    const int lf = existing.indexOf('\n', 300);
    ASSERT_GT(lf, 0);
    EXPECT_TRUE(after.startsWith(existing.mid(lf + 1))) << "the file starts at the first whole line after the cut";
    EXPECT_LT(after.indexOf("New: one"), after.indexOf("New: two"));
    EXPECT_LE(after.size(), 1000);
}

TEST_F(LoggerTest, TruncationWithoutLineEndEmptiesFile)
{
    logger_->SetMaxSize(1000);
    WriteRaw(QByteArray(995, 'x'));
    TOVIK_LOG_INFO("New: line");
    const QByteArray after = Contents();
    EXPECT_FALSE(after.contains('x'));
    EXPECT_TRUE(after.contains("New: line"));
}

// The line does not fit in 200 bytes even in an empty file, so it has to go over the limit rather
// than be dropped.
TEST_F(LoggerTest, LineLongerThanLimitIsWrittenAfterOneTruncation)
{
    logger_->SetMaxSize(200);
    WriteRaw(QByteArray("a\r\n"));
    TOVIK_LOG_INFO("Big: " << QString(500, QLatin1Char('z')));
    EXPECT_TRUE(Contents().contains(QByteArray(500, 'z')));
}

TEST_F(LoggerTest, UnwritableFileKeepsBoundedBufferWithMarker)
{
    // A folder where the file should be: every open fails.
    ASSERT_TRUE(Platform::Paths::EnsureDir(file_));
    const QString chunk(1000, QLatin1Char('q'));
    // Offers about three times what the buffer may hold, so that some lines must be dropped.
    for (int i = 0; i < 3 * Logger::kMaxPendingChars / 1000; ++i)
        TOVIK_LOG_INFO("Pending: " << chunk);
    EXPECT_LE(logger_->GetBuilder().GetLength(), Logger::kMaxPendingChars + 2000);
    EXPECT_TRUE(logger_->GetBuilder().ToString().startsWith(QStringLiteral("Logger: ")));

    // With the folder gone the file can be opened again, and the pending text goes out ahead of
    // the newest line.
    QDir(file_).removeRecursively();
    TOVIK_LOG_INFO("Recovered: yes");
    const QByteArray text = Contents();
    EXPECT_TRUE(text.contains("lines dropped"));
    EXPECT_TRUE(text.endsWith("Recovered: yes\r\n"));
}

TEST_F(LoggerTest, ConcurrentThreadsAndProcessesKeepEveryLineIntact)
{
    const int threads = 8, lines = 200;
    QProcess other;
    other.start(TestProgramPath(QStringLiteral("TestLogWriter")),
        {file_, QStringLiteral("proc"), QString::number(threads), QString::number(lines)});
    ASSERT_TRUE(other.waitForStarted(10000));

    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([=] {
            for (int i = 0; i < lines; ++i)
                TOVIK_LOG_INFO("Writer: self " << t << " " << i << " payload-payload-payload");
        });
    for (auto& w : workers)
        w.join();
    ASSERT_TRUE(other.waitForFinished(60000));
    EXPECT_EQ(0, other.exitCode());

    const QList<QByteArray> all = Contents().split('\n');
    QRegularExpression shape(QStringLiteral("^.* Writer: (self|proc) (\\d+) (\\d+) payload-payload-payload\r$"));
    QSet<QString> seen;
    for (const QByteArray& line : all) {
        // The last line feed leaves an empty piece behind it.
        if (line.isEmpty())
            continue;
        auto m = shape.match(QString::fromUtf8(line));
        ASSERT_TRUE(m.hasMatch()) << line.toStdString();
        seen.insert(m.captured(1) + m.captured(2) + QLatin1Char('/') + m.captured(3));
    }
    EXPECT_EQ(2 * threads * lines, seen.size());
}
