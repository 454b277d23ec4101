#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

namespace Tovik {
namespace Security {

// A file that opens only when the process's security configuration trusts it. Opened for reading,
// it serves the very bytes whose signature was checked, so a change made on disk afterwards is
// never read.
class SecureFile : public QFile
{
public:
    explicit SecureFile(const QString& name);
    ~SecureFile() override;

    bool open(OpenMode mode) override;
    void close() override;
    bool seek(qint64 position) override;
    qint64 size() const override;
    bool atEnd() const override;

    // Missing files, links (while security is on) and files no registered folder vouches for are
    // not trusted; with no security configuration registered nothing is.
    static bool IsTrustedFile(const QString& path);

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 readLineData(char* data, qint64 maxSize) override;

private:
    // The one trust decision: on the bytes given, or on the file's current bytes when null.
    static bool Decide(const QString& path, const QByteArray* data);

    bool serving_;
    QByteArray content_;
    qint64 servePosition_;
};

}
}
