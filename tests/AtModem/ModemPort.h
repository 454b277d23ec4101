#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSerialPort>
#include <QString>

#include <ostream>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QByteArray& bytes, std::ostream* os)
{
    *os << '"' << QByteArray(bytes).replace("\r", "\\r").replace("\n", "\\n").toStdString() << '"';
}
QT_END_NAMESPACE

// Qt's I/O classes want an application object on the thread that uses them.
inline void EnsureApplication()
{
    static int argc = 1;
    static char name[] = "AtModemTests";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
}

// The client side of a simulated modem: a QSerialPort on its pty that sends a command and
// collects what comes back until an expected text has arrived.
class ModemPort
{
public:
    static constexpr int TimeoutMs = 10000;

    bool Open(const std::string& path)
    {
        port_.setPortName(QString::fromStdString(path));
        return port_.open(QIODevice::ReadWrite);
    }

    void Write(const QByteArray& bytes)
    {
        port_.write(bytes);
        port_.waitForBytesWritten(TimeoutMs);
    }

    // Everything read until `until` is in the buffer; what follows it stays for the next call.
    QByteArray ReadUntil(const QByteArray& until)
    {
        QDeadlineTimer deadline(TimeoutMs);
        while (buffer_.indexOf(until) < 0 && !deadline.hasExpired()) {
            if (port_.bytesAvailable() == 0)
                port_.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
            buffer_ += port_.readAll();
        }
        const int at = buffer_.indexOf(until);
        if (at < 0)
            return QByteArray("<timed out waiting for ") + until + "> " + buffer_;
        const QByteArray result = buffer_.left(at + until.size());
        buffer_.remove(0, at + until.size());
        return result;
    }

    QByteArray Command(const QByteArray& command, const QByteArray& until = "\r\nOK\r\n")
    {
        Write(command + "\r");
        return ReadUntil(until);
    }

    QByteArray Pending() const { return buffer_; }

private:
    QSerialPort port_;
    QByteArray buffer_;
};
