#pragma once

#include "System/Logger.h"

#include <QFile>
#include <QString>

// Sends the process's log to a file for the life of the object and reads it back.
class LogCapture
{
public:
    explicit LogCapture(const QString& file)
        : file_(file)
    {
        auto* logger = Tovik::System::Logger::GetInstance();
        logger->SetFilename(file_);
        logger->SetMaxSize(0x7FFFFFFF);
        logger->SetLogEnabled(true);
    }
    ~LogCapture()
    {
        auto* logger = Tovik::System::Logger::GetInstance();
        logger->SetLogEnabled(false);
        logger->Flush(5000);
    }
    QString Text() const
    {
        Tovik::System::Logger::GetInstance()->Flush(10000);
        QFile f(file_);
        if (!f.open(QIODevice::ReadOnly))
            return QString();
        return QString::fromUtf8(f.readAll());
    }

private:
    QString file_;
};
