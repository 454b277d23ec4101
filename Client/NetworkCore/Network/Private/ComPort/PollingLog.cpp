#include "Network/Private/ComPort/PollingLog.h"

#include "System/DateTime.h"
#include "System/Environment.h"
#include "System/Lock.h"

#include <QDir>
#include <QFile>

namespace Tovik {
namespace Network {
namespace Private {

PollingLog::PollingLog(const QString& prefix)
    : enabled_(false)
{
    const QString folder = System::Environment::GetGlobalLogsDirectory();
    const QString name = prefix + System::DateTime::Now().Format(true, "_%Y_%m_%d_%H_%M_%S") + QStringLiteral(".log");
    fileName_ = QDir(folder).filePath(name);
    if (QFile::exists(fileName_))
        QFile::remove(fileName_);
}

void PollingLog::SetEnabled(bool enabled) { enabled_.store(enabled); }

bool PollingLog::IsEnabled() const { return enabled_.load(); }

QString PollingLog::GetFileName() const { return fileName_; }

void PollingLog::Write(const QString& text)
{
    if (!enabled_.load())
        return;
    System::Lock lock(lock_);
    QDir().mkpath(QFileInfo(fileName_).absolutePath());
    QFile file(fileName_);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    file.write(System::DateTime::Now().Format(true, "%x %X").toUtf8());
    file.write((QStringLiteral(": ") + text + QLatin1Char('\n')).toUtf8());
}

}
}
}
