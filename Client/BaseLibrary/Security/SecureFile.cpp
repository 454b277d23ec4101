/*
 * A QFile that opens only when the security configuration accepts the file. For reading, open
 * takes the whole content into memory, has Decide judge those bytes and then serves them, so a
 * later change on disk doesn't reach the reader. While serving_ is set, size, seek and the read
 * methods work on content_ and servePosition_ instead of the file. Opening for writing is decided
 * by path and then uses the plain QFile.
 */
#include "Security/SecureFile.h"

#include "Plugin/InterfaceProvider.h"
#include "Security/SecurityConfiguration.h"
#include "System/Assert.h"
#include "System/Lock.h"
#include "System/Logger.h"
#include "System/StringBuilder.h"
#include "System/Type.h"

#include "Platform/Files.h"

#include <QDir>
#include <QFileInfo>

#include <cstring>

namespace Tovik {
namespace Security {

namespace {

// Signed content files are texts and small pictures; a read stops short of anything far larger.
const qint64 kMaxContentBytes = qint64(64) << 20;

void Report(const QString& text, int line)
{
    if (!System::Assert::IsEnabled())
        return;
    System::StringBuilder message;
    message << TOVIK_SOURCE_FILE_NAME << "(" << line << "):";
    message.WriteLine();
    message << text;
    System::Assert::ShowAssertMessage(message);
}

}

SecureFile::SecureFile(const QString& name)
    : QFile(name)
    , serving_(false)
    , servePosition_(0)
{
}

SecureFile::~SecureFile() = default;

// With data the verdict is on those bytes, without it on the file at the path. A missing
// configuration means refusal.
bool SecureFile::Decide(const QString& path, const QByteArray* data)
{
    SecurityConfiguration* configuration = Plugin::InterfaceProvider::GetInterface<SecurityConfiguration>();
    if (configuration == nullptr)
        return false;
    System::Lock lock(*configuration);
    const QFileInfo info(path);
    // QFileInfo::exists follows links, so a dangling link counts as missing there; the second test
    // lets it go on to the trust check. This comes before the security switch, so a missing file
    // is refused even with security off.
    if (!info.exists() && !info.isSymLink()) {
        Report(QStringLiteral("File doesn't exist: ") + QDir::toNativeSeparators(path), __LINE__);
        return false;
    }
    if (!configuration->IsSecurityEnabled())
        return true;
    const SecureFileSystemConfiguration& fileSystem = configuration->GetFileSystemConfiguration();
    const bool trusted = data ? SecureFileSystemConfiguration::IsTrustedData(
                             path, *data, fileSystem.authorizedCertificates_, fileSystem.trustedFiles_)
                              : fileSystem.IsTrustedFile(path);
    if (!trusted)
        Report(QStringLiteral("File is non-trusted: ") + QDir::toNativeSeparators(path), __LINE__);
    return trusted;
}

bool SecureFile::IsTrustedFile(const QString& path) { return Decide(path, nullptr); }

bool SecureFile::open(OpenMode mode)
{
    // Reset first, so that a failed reopen can't go on serving the earlier content.
    serving_ = false;
    content_.clear();
    servePosition_ = 0;
    bool trusted = false;
    // Only a plain file is read: a named pipe or a device in its place would hold the reader up.
    Platform::Files::ReadResult opened = Platform::Files::ReadResult::Refused;
    Platform::FileHandle handle;
    QString why;
    if (!(mode & WriteOnly))
        opened = Platform::Files::OpenRegular(fileName(), kMaxContentBytes, &handle, &why);
    // ReadWrite contains the WriteOnly bit, so it takes this path too and isn't served from
    // memory.
    if (mode & WriteOnly) {
        trusted = Decide(fileName(), nullptr) && QFile::open(mode);
    } else if (opened == Platform::Files::ReadResult::Read) {
        // Read through the descriptor just opened and decide on exactly those bytes, which are
        // what the file then serves.
        QByteArray bytes;
        // The order matters: the bytes must be complete before they are judged, and the device
        // opens only after approval. Unbuffered keeps QIODevice from reading ahead, so
        // servePosition_ stays in step with the device's position.
        trusted = Platform::Files::ReadAll(handle, &bytes) && Decide(fileName(), &bytes)
            && QFile::open(mode | Unbuffered);
        if (trusted) {
            content_ = bytes;
            serving_ = true;
        }
    } else if (opened == Platform::Files::ReadResult::Missing) {
        // A missing file is not an untrusted one: the open fails as for any missing file.
        Decide(fileName(), nullptr);
        return false;
    } else {
        TOVIK_LOG_WARN(System::Type::GetShortName(*this) << ": " << fileName() << " not read (" << why << ")");
        return false;
    }
    if (!trusted)
        TOVIK_LOG_WARN(System::Type::GetShortName(*this) << ": Cannot open " << fileName() << ". File is not trusted");
    return trusted;
}

void SecureFile::close()
{
    QFile::close();
    serving_ = false;
    content_.clear();
    servePosition_ = 0;
}

bool SecureFile::seek(qint64 position)
{
    if (!serving_)
        return QFile::seek(position);
    // The end itself is a valid position: with 10 bytes, 10 is accepted and 11 refused.
    if (position < 0 || position > content_.size())
        return false;
    servePosition_ = position;
    // Calls QIODevice directly, passing over QFile, to update the position that bytesAvailable and
    // so atEnd depend on.
    return QIODevice::seek(position);
}

qint64 SecureFile::size() const { return serving_ ? content_.size() : QFile::size(); }

bool SecureFile::atEnd() const { return serving_ ? bytesAvailable() == 0 : QFile::atEnd(); }

qint64 SecureFile::readData(char* data, qint64 maxSize)
{
    if (!serving_)
        return QFile::readData(data, maxSize);
    // With 10 bytes held and the position at 8, a request for 4 copies 2, and the next one returns
    // 0.
    const qint64 count = qMin(maxSize, content_.size() - servePosition_);
    if (count <= 0)
        return 0;
    memcpy(data, content_.constData() + servePosition_, static_cast<size_t>(count));
    servePosition_ += count;
    return count;
}

qint64 SecureFile::readLineData(char* data, qint64 maxSize)
{
    if (!serving_)
        return QFile::readLineData(data, maxSize);
    // The QIODevice version fetches its characters through readData and so from content_; QFile's
    // would read the file itself.
    return QIODevice::readLineData(data, maxSize);
}

}
}
