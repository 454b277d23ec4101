#include "System/Logger.h"

#include "System/Lock.h"

#include "Platform/Paths.h"
#include "Platform/Thread.h"

#include <QFileInfo>

#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace Tovik {
namespace System {

CriticalSection Logger::singletonLock_;
QSharedPointer<Logger> Logger::instance_;

namespace {

const mode_t kLogFileMode = 0660; // the product's own user and group
const int kBlock = 8192;
const char* const kNewLine = "\r\n";

bool WriteAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

}

Logger* Logger::GetInstance()
{
    if (Logger* existing = instance_.data())
        return existing;
    Lock guard(singletonLock_);
    if (!instance_)
        instance_ = QSharedPointer<Logger>(new Logger());
    return instance_.data();
}

Logger::Logger()
    : fileName_(QStringLiteral("logfile.log"))
    , enabled_(false)
    , timeLocale_(nullptr)
    , truncating_(false)
    , writeNextRegardless_(false)
    , maxSize_(0x7FFFFFFF)
    , lineStart_(0)
    , truncationsDone_(0)
{
    timeLocale_ = ::newlocale(LC_TIME_MASK, "C", static_cast<locale_t>(nullptr));
    qInstallMessageHandler(&Logger::QtMsgHandler);
}

Logger::~Logger()
{
    if (timeLocale_)
        ::freelocale(static_cast<locale_t>(timeLocale_));
}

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
    if (timeLocale_ && ::localtime_r(&now, &local)) {
        if (::strftime_l(timeText, sizeof timeText, "%x %X", &local, static_cast<locale_t>(timeLocale_)) == 0)
            timeText[0] = 0;
    }
    char threadText[32];
    std::snprintf(threadText, sizeof threadText, " [%04x]", Platform::Thread::CurrentId());
    lineStart_ = buffer_.GetLength();
    buffer_ << timeText << threadText << " " << level << " ";
}

void Logger::EndLogMessage()
{
    buffer_ << kNewLine;
    FlushBuffer();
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
    if (truncating_ || buffer_.GetLength() == 0)
        return;
    const QByteArray path = fileName_.toLocal8Bit();
    struct stat st;
    const bool existed = ::stat(path.constData(), &st) == 0;
    if (!existed) {
        const QString folder = QFileInfo(fileName_).absolutePath();
        Platform::Paths::EnsureDir(folder, 0770);
    }
    int fd = ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, kLogFileMode);
    if (fd < 0)
        return;
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return;
    }
    const qint64 size = static_cast<qint64>(st.st_size);
    if (!writeNextRegardless_ && size + buffer_.GetLength() > static_cast<qint64>(maxSize_)) {
        ::close(fd);
        StartTruncationLocked();
        return;
    }
    const QByteArray utf8 = static_cast<const QString&>(buffer_).toUtf8();
    if (WriteAll(fd, utf8.constData(), static_cast<size_t>(utf8.size()))) {
        buffer_.Clear();
        writeNextRegardless_ = false;
    }
    ::close(fd);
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
    QSharedPointer<Logger> keep = instance_;
    QString fileName = fileName_;
    int maxSize = maxSize_;
    std::thread([keep, fileName, maxSize, this] { TruncationRoutine(this, fileName, maxSize); }).detach();
}

void Logger::TruncationRoutine(Logger* logger, QString fileName, int maxSize)
{
    const QByteArray path = fileName.toLocal8Bit();
    const QByteArray tmpPath = path + ".tmp";
    int in = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (in >= 0) {
        int out = ::open(tmpPath.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, kLogFileMode);
        if (out >= 0) {
            const off_t cut = static_cast<off_t>(static_cast<double>(maxSize) * 0.3);
            bool ok = ::lseek(in, cut, SEEK_SET) == cut;
            bool found = false;
            char block[kBlock];
            while (ok) {
                ssize_t n = ::read(in, block, sizeof block);
                if (n < 0) {
                    if (errno == EINTR)
                        continue;
                    ok = false;
                    break;
                }
                if (n == 0)
                    break;
                const char* start = block;
                if (!found) {
                    const void* lf = ::memchr(block, '\n', static_cast<size_t>(n));
                    if (!lf)
                        continue;
                    found = true;
                    start = static_cast<const char*>(lf) + 1;
                }
                ok = WriteAll(out, start, static_cast<size_t>(block + n - start));
            }
            ok = ok && ::fsync(out) == 0;
            ::close(out);
            // Replace by rename so that a crash mid-way never leaves a half-copied log.
            if (!ok || ::rename(tmpPath.constData(), path.constData()) != 0)
                ::unlink(tmpPath.constData());
        }
        ::close(in);
    }
    {
        Lock guard(logger->lock_);
        logger->truncating_ = false;
        // A line larger than the whole limit must still get out after one truncation.
        logger->writeNextRegardless_ = true;
    }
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
            seen = truncationsDone_;
        }
        {
            Lock guard(lock_);
            if (!truncating_)
                FlushBuffer();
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
    if (committed_)
        logger_->EndLogMessage();
    else
        logger_->AbortLogMessage();
}

}
}
