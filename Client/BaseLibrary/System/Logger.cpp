/*
 * Builds each line in one shared buffer and appends it to the log file under lock_, which stays
 * held from the start of a line to its end. Text that could not be written waits in the buffer for
 * a later line or Flush, and CapPending bounds it. When a write would pass the size limit, a
 * detached thread copies the newer part of the file into a replacement while new lines gather in
 * the buffer. The idle lock and condition only tell Flush that a truncation has ended.
 */
#include "System/Logger.h"

#include "System/Lock.h"

#include "Platform/AtomicFile.h"
#include "Platform/Files.h"
#include "Platform/Paths.h"
#include "Platform/Thread.h"

#include <QFileInfo>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <thread>

namespace Tovik {
namespace System {

CriticalSection Logger::singletonLock_;
QSharedPointer<Logger> Logger::instance_;

namespace {

using Platform::Files;

const unsigned kLogFileMode = 0660; // the product's own user and group
const int kBlock = 8192;
const char* const kNewLine = "\r\n";

}

Logger* Logger::GetInstance()
{
    if (Logger* existing = instance_.data())
        return existing;
    Lock guard(singletonLock_);
    // Checked again because another thread may have created the logger while this one waited for
    // the lock.
    if (!instance_)
        instance_ = QSharedPointer<Logger>(new Logger());
    return instance_.data();
}

Logger::Logger()
    : fileName_(QStringLiteral("logfile.log"))
    , enabled_(false)
    , truncating_(false)
    , writeNextRegardless_(false)
    , maxSize_(0x7FFFFFFF)
    , lineStart_(0)
    , truncationsDone_(0)
{
    qInstallMessageHandler(&Logger::QtMsgHandler);
}

Logger::~Logger() { }

void Logger::SetFilename(const QString& fileName)
{
    Lock guard(lock_);
    fileName_ = fileName;
}

QString Logger::GetFilename()
{
    Lock guard(lock_);
    return fileName_;
}

void Logger::SetMaxSize(int bytes)
{
    Lock guard(lock_);
    maxSize_ = bytes;
}

void Logger::SetLogEnabled(bool enabled)
{
    Lock guard(lock_);
    enabled_.store(enabled, std::memory_order_release);
}

void Logger::StartLogMessage(const char* level)
{
    lock_.Lock();
    char timeText[128] = {0};
    std::time_t now = std::time(nullptr);
    std::tm local;
    // The C locale's "%x %X", whatever locale the program runs in.
    if (::localtime_r(&now, &local)) {
        // On a zero return strftime leaves the array's contents unspecified, so the text is
        // emptied.
        if (std::strftime(timeText, sizeof timeText, "%m/%d/%y %H:%M:%S", &local) == 0)
            timeText[0] = 0;
    }
    char threadText[32];
    std::snprintf(threadText, sizeof threadText, " [%04x]", Platform::Thread::CurrentId());
    // Unwritten lines may already stand in the buffer; AbortLogMessage cuts back to this point and
    // leaves them.
    lineStart_ = buffer_.GetLength();
    buffer_ << timeText << threadText << " " << level << " ";
}

void Logger::EndLogMessage()
{
    buffer_ << kNewLine;
    FlushBuffer();
    // Comes after the flush, because only then is it known what stays behind.
    CapPending();
    lock_.Unlock();
}

void Logger::AbortLogMessage()
{
    if (lineStart_ == 0)
        buffer_.Clear();
    else
        buffer_.Remove(lineStart_, buffer_.GetLength() - lineStart_);
    lock_.Unlock();
}

void Logger::CapPending()
{
    if (buffer_.GetLength() <= kMaxPendingChars)
        return;
    const QString& text = buffer_;
    // Keep the newest half, starting at a line boundary.
    int cut = text.indexOf(QLatin1Char('\n'), text.length() - kMaxPendingChars / 2);
    // No line end in the newest half means one very long line, which is then cut in the middle.
    if (cut < 0)
        cut = text.length() - kMaxPendingChars / 2;
    const QString dropped = text.left(cut + 1);
    const int lines = dropped.count(QLatin1Char('\n'));
    QString kept = text.mid(cut + 1);
    buffer_.Clear();
    buffer_ << "Logger: " << lines << " lines dropped: the log file could not be written" << kNewLine << kept;
}

void Logger::FlushBuffer()
{
    // During a truncation lines only gather: text appended to the old file would be lost when the
    // replacement is renamed over it.
    if (truncating_ || buffer_.GetLength() == 0)
        return;
    Files::Info info;
    if (!Files::Status(fileName_, &info)) {
        const QString folder = QFileInfo(fileName_).absolutePath();
        Platform::Paths::EnsureDir(folder, 0770);
    }
    const Platform::FileHandle file =
        Files::Open(fileName_, Files::WriteOnly | Files::Append | Files::Create | Files::NoFollow, kLogFileMode);
    // Asks the open handle, so the size belongs to the very file about to be written, including
    // one just created.
    if (!file.IsValid() || !Files::Status(file, &info))
        return;
    // The buffer stays as it is; the first line or Flush after the truncation writes it.
    if (!writeNextRegardless_ && info.size + buffer_.GetLength() > static_cast<qint64>(maxSize_)) {
        StartTruncationLocked();
        return;
    }
    const QByteArray utf8 = static_cast<const QString&>(buffer_).toUtf8();
    // A failed write keeps the whole text for the next attempt.
    if (Files::WriteAll(file, utf8.constData(), utf8.size())) {
        buffer_.Clear();
        writeNextRegardless_ = false;
    }
}

void Logger::StartTruncation()
{
    Lock guard(lock_);
    if (!truncating_)
        StartTruncationLocked();
}

void Logger::StartTruncationLocked()
{
    truncating_ = true;
    // The copied pointer keeps the logger alive until the detached thread is done. Name and limit
    // are copied as well, since the thread reads them without the lock.
    QSharedPointer<Logger> keep = instance_;
    QString fileName = fileName_;
    int maxSize = maxSize_;
    std::thread([keep, fileName, maxSize, this] { TruncationRoutine(this, fileName, maxSize); }).detach();
}

void Logger::TruncationRoutine(Logger* logger, QString fileName, int maxSize)
{
    const Platform::FileHandle in = Files::Open(fileName, Files::ReadOnly | Files::NoFollow);
    // The kept part goes to a new file renamed over the log, so a crash mid-way never leaves a
    // half-copied log.
    Platform::AtomicFile out(fileName);
    if (in.IsValid() && out.Open(kLogFileMode)) {
        // A limit of 1000000 drops about the first 300000 bytes, and then the rest of the line
        // that the cut falls in.
        const qint64 cut = static_cast<qint64>(static_cast<double>(maxSize) * 0.3);
        bool ok = Files::Seek(in, cut);
        bool found = false;
        char block[kBlock];
        while (ok) {
            const qint64 n = Files::Read(in, block, sizeof block);
            // Zero is the end of the file. A negative result is a read error, which skips the
            // commit and leaves the old log in place.
            if (n <= 0) {
                ok = n == 0;
                break;
            }
            const char* start = block;
            if (!found) {
                // Blocks before the first line end are skipped whole, so the kept part begins with
                // a complete line.
                const void* lf = std::memchr(block, '\n', static_cast<size_t>(n));
                if (!lf)
                    continue;
                found = true;
                start = static_cast<const char*>(lf) + 1;
            }
            ok = out.Write(start, block + n - start);
        }
        if (ok)
            out.Commit();
    }
    {
        Lock guard(logger->lock_);
        logger->truncating_ = false;
        // A line larger than the whole limit must still get out after one truncation.
        logger->writeNextRegardless_ = true;
    }
    // Counted after truncating_ is cleared, so a Flush woken here can go on to write.
    std::lock_guard<std::mutex> idleGuard(logger->idleLock_);
    ++logger->truncationsDone_;
    logger->idle_.notify_all();
}

bool Logger::Flush(int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        int seen;
        {
            std::lock_guard<std::mutex> idleGuard(idleLock_);
            // Read before truncating_ is checked: if the truncation ends in between, the number
            // already differs and the wait below returns at once.
            seen = truncationsDone_;
        }
        {
            Lock guard(lock_);
            if (!truncating_)
                FlushBuffer();
            // Checked a second time because FlushBuffer may itself have started a truncation.
            if (!truncating_)
                return buffer_.GetLength() == 0;
        }
        std::unique_lock<std::mutex> idleGuard(idleLock_);
        if (!idle_.wait_until(idleGuard, deadline, [&] { return truncationsDone_ != seen; }))
            return false;
    }
}

void Logger::QtMsgHandler(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    // Lesser Qt messages are dropped. After a fatal one Qt aborts the program once this handler
    // returns.
    if (type != QtCriticalMsg && type != QtFatalMsg)
        return;
    TOVIK_LOG_ERROR("Qt: " << message);
}

LogLine::LogLine(Logger* logger, const char* level)
    : logger_(logger)
{
    logger_->StartLogMessage(level);
}

LogLine::~LogLine()
{
    // Both branches release the lock taken by the constructor, so the logger is held for exactly
    // this object's lifetime.
    if (committed_)
        logger_->EndLogMessage();
    else
        logger_->AbortLogMessage();
}

}
}
