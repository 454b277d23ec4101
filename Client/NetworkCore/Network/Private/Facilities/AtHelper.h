#pragma once

#include "Network/Private/Facilities/AtLineFraming.h"
#include "Network/Private/Facilities/AtUssdReplies.h"
#include "System/Delegate.h"
#include "System/Event.h"

#include <QByteArray>
#include <QObject>
#include <QRegExp>
#include <QSerialPort>
#include <QString>
#include <QStringList>

#include <memory>

namespace Tovik {
namespace Network {
namespace Private {
namespace Facilities {

// The line-oriented AT port of a modem: writes commands, collects reply lines up to a final
// result line, and hands every other line to its owner as unsolicited. Polled: it has no thread of
// its own and is created, used and destroyed on its owner's worker thread only.
class AtHelper : public QObject
{
    Q_OBJECT

public:
    enum AT_LOG_LEVEL
    {
        AT_LOG_LEVEL_None = 0,
        AT_LOG_LEVEL_Failures = 1,
        AT_LOG_LEVEL_All = 2
    };

    class QextSerialPortExt : public QSerialPort
    {
    public:
        QextSerialPortExt();
        ~QextSerialPortExt() override;
    };

    // Times one exchange and writes its log line when it goes out of scope.
    class AtHelperLogger
    {
    public:
        AtHelperLogger(const QString& message, int logLevel);
        ~AtHelperLogger();
        void SetResult(const QString& message, bool failed);

    private:
        unsigned int startTime_;
        QString message_;
        bool failed_ = false;
        int logLevel_;
    };

    AtHelper(const QString& portName, const System::Delegate<bool()>& isOperationPermitted,
        const System::Delegate<void(QString)>& comLogger);
    ~AtHelper() override;

    bool IsPortOpen() const;

    bool WriteData(const QString& data, bool appendLineEnd);
    QStringList ReadPortData(
        const QRegExp& finalPattern, const QRegExp& responsePattern, int timeout, int followOnLines);
    void ReadPortData();

    bool DoSimpleCmd(const QString& command, int timeout, int logLevel);
    QStringList RetrieveAllStrings(const QString& command, const QRegExp& pattern, int timeout, int logLevel,
        int* errorCode = nullptr, bool takeFollowOnLine = false);
    QStringList RetrieveAllStrings(const QString& command, const QString& pattern, int timeout, int logLevel,
        int* errorCode = nullptr, bool takeFollowOnLine = false);
    QString RetrieveSingleString(
        const QString& command, const QRegExp& pattern, int timeout, int logLevel, int* errorCode = nullptr);
    QString RetrieveSingleString(
        const QString& command, const QString& pattern, int timeout, int logLevel, int* errorCode = nullptr);

    System::Event<void(QString)> UnsolicitedStringRead;
    System::Event<void()> ReadFailed;
    System::Event<void()> WriteFailed;

    // The serial library's read time-out on an idle line.
    static const int ReadTimeoutMs = 500;
    // How long a read waits for the next line of a text left open.
    static const int OpenTextWaitMs = 3000;
    // A piece of a line waits this long after its last byte, and up to this size, for the rest of
    // its line; then it is taken as it stands.
    static const int PieceLifeMs = 10000;
    static const int MaxPieceBytes = 4096;
    // A text left open waits this long after its last line, across reads, for its next line: a
    // modem may pause between the lines of a USSD answer as long as the answer may take to come.
    static const int OpenTextLifeMs = UssdAnswerTimeoutSeconds * 1000;

    // Whether a text the modem broke over several lines waits for its next line.
    bool HasOpenText() const { return joiner_.IsOpen(); }

    // How long a read waits on a quiet line before it hands out what came (ReadTimeoutMs unless set).
    void SetReadTimeout(int milliseconds);

private slots:
    void OnDataAvailable();

private:
    bool IsOperationPermitted();
    void LogComString(const QString& text);
    void OnUnsolicitedStringRead(const QString& line);
    void OnReadFailed();
    void OnWriteFailed();
    // One line (or what arrived before the line went idle); -1 on a read error.
    int ReadLine(QByteArray* line);
    // A piece whose line never ended, past its life, goes out as an unsolicited line: it belongs
    // to no exchange begun since.
    void TakeStalePiece();
    // The same for an open text past its life: its lines that come later are lines of their own.
    void TakeStaleText();
    void DrainLateLines();
    // Whether bytes came within the time.
    bool WaitForMore(int milliseconds);
    // Bytes waiting in the port, -1 when the line has failed.
    qint64 WaitingBytes();

    std::unique_ptr<QextSerialPortExt> port_;
    System::Delegate<bool()> isOperationPermitted_;
    System::Delegate<void(QString)> comLogger_;
    QByteArray readBuffer_;
    int readTimeoutMs_ = ReadTimeoutMs;
    // The start of a line whose end has not come yet: a modem may stop inside a line for longer
    // than a read lasts, after a final result or while the port is idle.
    QByteArray piece_;
    unsigned int pieceAt_ = 0; // tick count of its last byte
    // A text the modem broke over several lines, whose next line has not come yet.
    AtLineJoiner joiner_;
    unsigned int textAt_ = 0; // tick count of its last line
    QString written_;         // the last command, as its echo comes back
};

}
}
}
}
