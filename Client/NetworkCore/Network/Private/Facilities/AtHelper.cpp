#include "Network/Private/Facilities/AtHelper.h"

#include "Network/Private/Facilities/AtLineFraming.h"
#include "Network/Private/Facilities/AtPortText.h"
#include "Network/Private/Facilities/AtResponsePatterns.h"
#include "System/Environment.h"
#include "System/Logger.h"

#include <QElapsedTimer>

namespace Tovik {
namespace Network {
namespace Private {
namespace Facilities {

namespace {

const int InitialReadBufferSize = 1024;
const int WriteWaitMs = 3000;

QRegExp finalResultPattern() { return AtFinalResultPattern(); }

bool endsWithOk(const QStringList& lines)
{
    return !lines.isEmpty() && AtResponsePatterns::Matches(QStringLiteral("^\\s*OK\\s*$"), lines.last());
}

bool matches(const QRegExp& pattern, const QString& line)
{
    if (pattern.isEmpty())
        return false;
    QRegExp copy = pattern;
    return copy.indexIn(line) >= 0;
}

}

AtHelper::QextSerialPortExt::QextSerialPortExt() = default;

AtHelper::QextSerialPortExt::~QextSerialPortExt() = default;

AtHelper::AtHelperLogger::AtHelperLogger(const QString& message, int logLevel)
    : startTime_(System::Environment::GetTickCount())
    , message_(MaskAtCodes(message))
    , logLevel_(logLevel)
{
}

AtHelper::AtHelperLogger::~AtHelperLogger()
{
    if (logLevel_ == AT_LOG_LEVEL_None)
        return;
    const unsigned int elapsed = System::Environment::GetTickCount() - startTime_;
    if (failed_)
        TOVIK_LOG_WARN("AtHelperLogger: " << message_ << " (invocation time: " << elapsed << " ms)");
    else if (logLevel_ == AT_LOG_LEVEL_All)
        TOVIK_LOG_INFO("AtHelperLogger: " << message_ << " (invocation time: " << elapsed << " ms)");
}

void AtHelper::AtHelperLogger::SetResult(const QString& message, bool failed)
{
    message_ = MaskAtCodes(message);
    failed_ = failed;
}

AtHelper::AtHelper(const QString& portName, const System::Delegate<bool()>& isOperationPermitted,
    const System::Delegate<void(QString)>& comLogger)
    : port_(new QextSerialPortExt)
    , isOperationPermitted_(isOperationPermitted)
    , comLogger_(comLogger)
    , readBuffer_(InitialReadBufferSize, '\0')
{
    port_->setPortName(portName);
    TOVIK_LOG_INFO("AtHelper: Opening port: " << portName);
    if (port_->isOpen())
        port_->close();
    // The serial library refuses unbuffered mode; its buffer is handed out line by line as it fills.
    if (!port_->open(QIODevice::ReadWrite)) {
        TOVIK_LOG_ERROR("AtHelper: Opening port: " << portName << " failed, error: " << int(port_->error()));
        return;
    }
    // Every line parameter is set here, so nothing depends on the serial library's defaults.
    port_->setBaudRate(QSerialPort::Baud115200);
    port_->setDataBits(QSerialPort::Data8);
    port_->setParity(QSerialPort::NoParity);
    port_->setStopBits(QSerialPort::OneStop);
    port_->setFlowControl(QSerialPort::HardwareControl);
    port_->setReadBufferSize(0);
}

AtHelper::~AtHelper()
{
    if (port_ && port_->isOpen())
        port_->close();
}

bool AtHelper::IsPortOpen() const { return port_->isOpen(); }

void AtHelper::SetReadTimeout(int milliseconds) { readTimeoutMs_ = qMax(1, milliseconds); }

void AtHelper::TakeStalePiece()
{
    if (piece_.isEmpty() || System::Environment::GetTickCount() - pieceAt_ < unsigned(PieceLifeMs))
        return;
    const QString line = QString::fromLatin1(piece_).trimmed();
    piece_.clear();
    if (line.isEmpty())
        return;
    LogComString(QStringLiteral("    READ: %0").arg(MaskAtCodes(line)));
    TOVIK_LOG_WARN("AtHelper: a line the modem left unfinished is taken as it stands: " << MaskAtCodes(line));
    OnUnsolicitedStringRead(line);
}

void AtHelper::TakeStaleText()
{
    if (!joiner_.IsOpen() || System::Environment::GetTickCount() - textAt_ < unsigned(OpenTextLifeMs))
        return;
    for (const QString& line : joiner_.Flush()) {
        TOVIK_LOG_WARN("AtHelper: a text the modem left open is taken as it stands: " << MaskAtCodes(line));
        OnUnsolicitedStringRead(line);
    }
}

bool AtHelper::IsOperationPermitted()
{
    if (isOperationPermitted_.IsEmpty())
        return true;
    return isOperationPermitted_();
}

void AtHelper::LogComString(const QString& text)
{
    if (!comLogger_.IsEmpty())
        comLogger_(text);
}

void AtHelper::OnUnsolicitedStringRead(const QString& line)
{
    if (!UnsolicitedStringRead.IsEmpty())
        UnsolicitedStringRead.Raise(line);
    else
        TOVIK_LOG_WARN("Skipping response from COM: " << MaskAtCodes(line));
}

void AtHelper::OnReadFailed()
{
    if (!ReadFailed.IsEmpty())
        ReadFailed.Raise();
    else
        TOVIK_LOG_WARN("AtHelper: ReadFailed event is empty");
}

void AtHelper::OnWriteFailed()
{
    if (!WriteFailed.IsEmpty())
        WriteFailed.Raise();
    else
        TOVIK_LOG_WARN("AtHelper: WriteFailed event is empty");
}

void AtHelper::OnDataAvailable() { TOVIK_LOG_INFO("AtHelper::OnDataAvailable()"); }

bool AtHelper::WriteData(const QString& data, bool appendLineEnd)
{
    if (!IsOperationPermitted()) {
        TOVIK_LOG_WARN("AtHelper: stopping current write action: operation not permitted");
        return false;
    }
    if (!port_->isOpen()) {
        TOVIK_LOG_WARN("AtHelper: writing data to a closed port");
        return false;
    }
    QByteArray bytes = data.toUtf8();
    if (appendLineEnd)
        bytes += "\r\n";
    bool failed = port_->write(bytes) < 0;
    while (!failed && port_->bytesToWrite() > 0) {
        if (!port_->waitForBytesWritten(WriteWaitMs))
            failed = port_->error() != QSerialPort::TimeoutError;
        if (port_->error() == QSerialPort::TimeoutError)
            break;
    }
    if (failed) {
        TOVIK_LOG_WARN("AtHelper: Error writing to COM port");
        OnWriteFailed();
        port_->close();
        return false;
    }
    written_ = data;
    LogComString(QStringLiteral("    WRITE: %0").arg(MaskAtCodes(data)));
    return true;
}

qint64 AtHelper::WaitingBytes()
{
    if (port_->bytesAvailable() > 0)
        return port_->bytesAvailable();
    port_->clearError();
    if (!port_->waitForReadyRead(0)) {
        const QSerialPort::SerialPortError error = port_->error();
        if (error != QSerialPort::NoError && error != QSerialPort::TimeoutError)
            return -1;
    }
    return port_->bytesAvailable();
}

bool AtHelper::WaitForMore(int milliseconds)
{
    if (port_->bytesAvailable() > 0)
        return true;
    port_->clearError();
    return port_->waitForReadyRead(milliseconds) && port_->bytesAvailable() > 0;
}

int AtHelper::ReadLine(QByteArray* line)
{
    QElapsedTimer idle;
    idle.start();
    while (!port_->canReadLine() && port_->bytesAvailable() < readBuffer_.size()) {
        const qint64 left = readTimeoutMs_ - idle.elapsed();
        if (left <= 0)
            break;
        port_->clearError();
        if (!port_->waitForReadyRead(int(left))) {
            const QSerialPort::SerialPortError error = port_->error();
            if (error != QSerialPort::NoError && error != QSerialPort::TimeoutError)
                return -1;
            break;
        }
        idle.restart();
    }
    if (port_->canReadLine())
        *line = port_->readLine(readBuffer_.size() + 1);
    else
        *line = port_->read(readBuffer_.size());
    return line->size();
}

QStringList AtHelper::ReadPortData(
    const QRegExp& finalPattern, const QRegExp& responsePattern, int timeout, int followOnLines)
{
    QStringList collected;
    if (!IsOperationPermitted()) {
        TOVIK_LOG_WARN("AtHelper: stopping current read action: operation not permitted");
        return collected;
    }
    TakeStalePiece();
    TakeStaleText();
    const unsigned int start = System::Environment::GetTickCount();
    const unsigned int timeoutMs = static_cast<unsigned int>(qMax(timeout, 0)) * 1000u;
    // The wait for the rest of an open text is part of the read's own time; a read that waits for
    // nothing of its own gives it the usual while.
    const unsigned int textWaitMs = timeout > 0 ? timeoutMs : unsigned(OpenTextWaitMs);
    bool finalSeen = false;
    // The lines still owed to the last response line: a modem may write a header and the line it
    // announces in separate transfers, however long apart, so only the read's end or a final
    // result, after which nothing belongs to the response, gives up on them.
    int followOn = 0;
    const auto classify = [&](const QString& line) {
        if (matches(finalPattern, line)) {
            finalSeen = true;
            followOn = 0;
            collected.append(line);
        } else if (matches(responsePattern, line)) {
            collected.append(line);
            followOn = followOnLines;
        } else if (followOn > 0) {
            collected.append(line);
            --followOn;
        } else {
            OnUnsolicitedStringRead(line);
        }
    };
    // Whether the open text is what this read waits for: it began in this read as its answer.
    bool ownText = false;
    const auto takeLine = [&](const QByteArray& bytes) {
        const QString line = QString::fromLatin1(bytes).trimmed();
        if (!line.isEmpty())
            LogComString(QStringLiteral("    READ: %0").arg(MaskAtCodes(line)));
        // A text the modem broke over several lines is classified once it is whole. It goes to
        // this read as it stands once its life is over, or when the echo of the command follows
        // it, or a line this read waits for follows a text that is not this read's answer (begun
        // before this read, or unasked just before the command reached the modem): the modem has
        // moved on.
        const unsigned int now = System::Environment::GetTickCount();
        const bool waitedFor = matches(finalPattern, line) || matches(responsePattern, line);
        const bool movedOn = joiner_.IsOpen() && !line.isEmpty() && (line == written_ || (waitedFor && !ownText));
        if (movedOn || now - textAt_ >= unsigned(OpenTextLifeMs)) {
            for (const QString& logical : joiner_.Flush())
                classify(logical);
        }
        const bool opening = !joiner_.IsOpen();
        for (const QString& logical : joiner_.Add(line))
            classify(logical);
        if (opening && joiner_.IsOpen())
            ownText = waitedFor;
        textAt_ = now;
    };
    for (;;) {
        if (!IsOperationPermitted()) {
            TOVIK_LOG_WARN("AtHelper: stopping current read action: operation not permitted");
            break;
        }
        if (!port_->isOpen()) {
            TOVIK_LOG_WARN("AtHelper: reading data from a closed port");
            break;
        }
        const qint64 waiting = WaitingBytes();
        if (waiting < 0) {
            TOVIK_LOG_WARN("AtHelper: bytesAvailable returned error");
            port_->close();
            OnReadFailed();
            break;
        }
        if (waiting > readBuffer_.size())
            readBuffer_.resize(int(waiting));

        bool failed = false;
        for (;;) {
            QByteArray bytes;
            const int count = ReadLine(&bytes);
            if (count < 0) {
                TOVIK_LOG_WARN("AtHelper: Error reading from COM port");
                piece_.clear();
                OnReadFailed();
                port_->close();
                failed = true;
                break;
            }
            if (count == 0)
                break;
            // The port gives what arrived when the line went quiet, and a piece of a line is no
            // line: it waits, across reads, for the rest.
            TakeStalePiece();
            piece_ += bytes;
            pieceAt_ = System::Environment::GetTickCount();
            if (IsWholeAtLine(piece_) || piece_.size() >= MaxPieceBytes) {
                const QByteArray line = piece_;
                piece_.clear();
                takeLine(line);
            }
            const qint64 more = WaitingBytes();
            if (more == 0)
                break;
            if (more > readBuffer_.size())
                readBuffer_.resize(int(more));
        }
        if (failed)
            break;
        // After a final result the rest of an open text is left to the text's life across reads.
        if (finalSeen)
            break;
        // A modem may pause between the lines of a text it breaks over several: the read waits
        // for the rest within its time.
        const unsigned int spent = System::Environment::GetTickCount() - start;
        if (joiner_.IsOpen() && spent < textWaitMs
            && WaitForMore(int(qMin(unsigned(OpenTextWaitMs), textWaitMs - spent))))
            continue;
        if (System::Environment::GetTickCount() - start >= timeoutMs)
            break;
    }
    // An open text outlives the read, up to its life: the modem may go on with it after a pause
    // longer than any read waits.
    if (!port_->isOpen() || System::Environment::GetTickCount() - textAt_ >= unsigned(OpenTextLifeMs)) {
        for (const QString& logical : joiner_.Flush())
            classify(logical);
    }
    return collected;
}

void AtHelper::ReadPortData() { ReadPortData(QRegExp(), QRegExp(), 0, 0); }

void AtHelper::DrainLateLines()
{
    // Lines that came in since the last exchange (a reply after its time-out, an unsolicited
    // report) belong to no reply of the command about to be written.
    if (port_->isOpen() && port_->bytesAvailable() == 0 && WaitingBytes() <= 0)
        return;
    ReadPortData();
}

bool AtHelper::DoSimpleCmd(const QString& command, int timeout, int logLevel)
{
    AtHelperLogger logger(command, logLevel);
    const QString masked = MaskAtCodes(command);
    LogComString(QStringLiteral(">>>DoSimpleCmd: %0").arg(masked));
    DrainLateLines();
    if (!WriteData(command, true)) {
        logger.SetResult(command + QStringLiteral(": writing to COM port failed"), true);
        LogComString(QStringLiteral("<<<DoSimpleCmd: %0").arg(masked));
        return false;
    }
    QStringList lines = ReadPortData(finalResultPattern(), QRegExp(), timeout, 0);
    lines.removeOne(command);
    LogComString(QStringLiteral("<<<DoSimpleCmd: %0").arg(masked));
    if (endsWithOk(lines)) {
        logger.SetResult(command + QStringLiteral(": returned OK"), false);
        return true;
    }
    logger.SetResult(command + QStringLiteral(": no OK reply, returned: ") + lines.join(QStringLiteral("; ")), true);
    return false;
}

QStringList AtHelper::RetrieveAllStrings(
    const QString& command, const QRegExp& pattern, int timeout, int logLevel, int* errorCode, bool takeFollowOnLine)
{
    AtHelperLogger logger(command, logLevel);
    const QString masked = MaskAtCodes(command);
    LogComString(QStringLiteral(">>>RetrieveAllStrings: %0").arg(masked));
    DrainLateLines();
    if (errorCode)
        *errorCode = 0;
    if (!WriteData(command, true)) {
        logger.SetResult(command + QStringLiteral(": writing to COM port failed"), true);
        LogComString(QStringLiteral("<<<RetrieveAllStrings: %0").arg(masked));
        return QStringList();
    }
    QStringList lines = ReadPortData(finalResultPattern(), pattern, timeout, takeFollowOnLine ? 1 : 0);
    lines.removeOne(command);
    if (errorCode && !lines.isEmpty())
        *errorCode = ParseAtErrorCode(lines.last());
    LogComString(QStringLiteral("<<<RetrieveAllStrings: %0").arg(masked));
    if (endsWithOk(lines))
        logger.SetResult(command + QStringLiteral(": returned: ") + lines.join(QStringLiteral("; ")), false);
    else
        logger.SetResult(
            command + QStringLiteral(": no OK reply, returned: ") + lines.join(QStringLiteral("; ")), true);
    return lines;
}

QStringList AtHelper::RetrieveAllStrings(
    const QString& command, const QString& pattern, int timeout, int logLevel, int* errorCode, bool takeFollowOnLine)
{
    return RetrieveAllStrings(
        command, AtResponsePatterns::Get(pattern), timeout, logLevel, errorCode, takeFollowOnLine);
}

QString AtHelper::RetrieveSingleString(
    const QString& command, const QRegExp& pattern, int timeout, int logLevel, int* errorCode)
{
    const QStringList lines = RetrieveAllStrings(command, pattern, timeout, logLevel, errorCode, false);
    for (const QString& line : lines) {
        if (matches(pattern, line))
            return line;
    }
    if (logLevel != AT_LOG_LEVEL_None)
        TOVIK_LOG_ERROR("AtHelper: pattern: " << pattern.pattern() << " is missing in data: "
                                              << MaskAtCodes(lines).join(QStringLiteral("; ")));
    return QString();
}

QString AtHelper::RetrieveSingleString(
    const QString& command, const QString& pattern, int timeout, int logLevel, int* errorCode)
{
    return RetrieveSingleString(command, AtResponsePatterns::Get(pattern), timeout, logLevel, errorCode);
}

}
}
}
}
