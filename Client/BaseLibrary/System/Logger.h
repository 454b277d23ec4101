#pragma once

#include "System/CriticalSection.h"
#include "System/LogRepeats.h"
#include "System/StringBuilder.h"

#include <QSharedPointer>
#include <QString>
#include <QtGlobal>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace Tovik {
namespace System {

// The process's one log writer: lines go to a UTF-8 file with CRLF ends, kept under a size limit
// by cutting its oldest part on a background thread.
class Logger
{
public:
    static Logger* GetInstance();

    void SetFilename(const QString& fileName);
    QString GetFilename();
    void SetMaxSize(int bytes);
    void SetLogEnabled(bool enabled);
    bool IsLogEnabled() const { return enabled_.load(std::memory_order_acquire); }

    // StartLogMessage takes the lock and keeps it until EndLogMessage (or AbortLogMessage).
    void StartLogMessage(const char* level);
    StringBuilder& GetBuilder() { return buffer_; }
    void EndLogMessage();
    // Drops the line begun by the last StartLogMessage and releases the lock.
    void AbortLogMessage();

    void StartTruncation();
    // For tests and shutdown: waits until no truncation runs, then writes what is buffered.
    bool Flush(int timeoutMs);

    static void QtMsgHandler(QtMsgType type, const QMessageLogContext& context, const QString& message);

    static CriticalSection singletonLock_;
    static QSharedPointer<Logger> instance_;

    // Lines waiting for an unwritable file are capped at this many characters; the oldest go first.
    static const int kMaxPendingChars = 1 << 20;

    ~Logger();

private:
    Logger();
    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

    void FlushBuffer();
    void StartTruncationLocked();
    void CapPending();
    static void TruncationRoutine(Logger* logger, QString fileName, int maxSize);

    QString fileName_;
    std::atomic<bool> enabled_;
    CriticalSection lock_;
    StringBuilder buffer_;
    bool truncating_;
    bool writeNextRegardless_;
    int maxSize_;
    int lineStart_;
    int truncationsDone_;

    std::mutex idleLock_;
    std::condition_variable idle_;
};

// One log statement: starts the line, and ends it on destruction unless the text threw.
class LogLine
{
public:
    LogLine(Logger* logger, const char* level);
    ~LogLine();
    StringBuilder& Builder() { return logger_->GetBuilder(); }
    void Commit() { committed_ = true; }

private:
    Logger* logger_;
    bool committed_ = false;
};

}
}

#define TOVIK_LOG_LEVEL(level, expr)                                                                                   \
    do {                                                                                                               \
        ::Tovik::System::Logger* tovikLogger_ = ::Tovik::System::Logger::GetInstance();                                \
        if (tovikLogger_->IsLogEnabled() && ::Tovik::System::LogRepeats::Admit()) {                                    \
            try {                                                                                                      \
                ::Tovik::System::LogLine tovikLine_(tovikLogger_, level);                                              \
                tovikLine_.Builder() << expr;                                                                          \
                tovikLine_.Commit();                                                                                   \
            } catch (...) {                                                                                            \
            }                                                                                                          \
        }                                                                                                              \
    } while (0)

#define TOVIK_LOG_INFO(expr) TOVIK_LOG_LEVEL("     ", expr)
#define TOVIK_LOG_WARN(expr) TOVIK_LOG_LEVEL("WARN ", expr)
#define TOVIK_LOG_ERROR(expr) TOVIK_LOG_LEVEL("ERROR", expr)
