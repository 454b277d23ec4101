#pragma once

#include "System/Logger.h"

#include "TestRoot.h"

#include <QFile>

// A rooted test whose log goes to a file of its root, read back with Log().
class LoggedTest : public RootedTest
{
protected:
    void SetUp() override
    {
        logFile_ = root_.File(QStringLiteral("test.log"));
        Tovik::System::Logger::GetInstance()->SetFilename(logFile_);
        Tovik::System::Logger::GetInstance()->SetLogEnabled(true);
    }
    void TearDown() override { Tovik::System::Logger::GetInstance()->SetLogEnabled(false); }
    QString Log()
    {
        Tovik::System::Logger::GetInstance()->Flush(5000);
        QFile f(logFile_);
        f.open(QIODevice::ReadOnly);
        return QString::fromUtf8(f.readAll());
    }

    QString logFile_;
};
