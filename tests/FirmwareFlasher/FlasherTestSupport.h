/*
 * Puts a flasher case on known ground and undoes it afterwards: the base set-up runs first, then
 * the clock, settings and language, and the base tear-down runs last. Log and scenario files go
 * under the fixture's own root. The path returned when a log is started is what the case hands
 * back to read it.
 */
#pragma once

#include "GuiTest.h"
#include "Localization/LocalizationManager.h"
#include "Platform/Clock.h"
#include "Platform/Testing.h"
#include "System/Logger.h"
#include "System/Settings.h"
#include "TestPrograms.h"
#include "TestRoot.h"

#include <QFile>

// A GUI test with its own root, the manual clock, and the flasher's catalogue read anew.
class FlasherTest : public GuiTest
{
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        Platform::Clock::UseSimulated(1000);
        Tovik::System::Settings::InitializeSettings(QStringLiteral("Software\\Lunetra\\Lunetra Internet"));
        // English texts, unless a case chooses otherwise.
        Tovik::System::Settings::SetUserDword(QStringLiteral("Language"), 1);
        // Comes after the language is written, since an instance left by an earlier case could
        // still hold other texts.
        Tovik::Localization::LocalizationManager::DeleteInstance();
    }

    void TearDown() override
    {
        Tovik::Localization::LocalizationManager::DeleteInstance();
        Tovik::System::Logger::GetInstance()->SetLogEnabled(false);
        Platform::Testing::Reset();
        GuiTest::TearDown();
    }

    // The manager logs where the case can read it back.
    QString StartLog()
    {
        const QString path = root_.File(QStringLiteral("flasher.log"));
        Tovik::System::Logger* logger = Tovik::System::Logger::GetInstance();
        logger->SetFilename(path);
        logger->SetLogEnabled(true);
        return path;
    }

    static QString ReadLog(const QString& path)
    {
        // Lines still queued must reach the file before it is read. A file that cannot be opened
        // reads as an empty string, just like an empty log.
        Tovik::System::Logger::GetInstance()->Flush(10000);
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    QString WriteScenario(const QString& name, const QByteArray& text)
    {
        const QString path = root_.File(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        return path;
    }

    TestRoot root_;
};
