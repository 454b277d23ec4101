#pragma once

#include "Platform/Paths.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

// Gives a test its own root folder, so tests never touch the machine and run in parallel.
class TestRoot
{
public:
    TestRoot()
    {
        EXPECT_TRUE(dir_.isValid());
        Platform::Paths::SetRoot(dir_.path());
        qputenv("LUNETRA_ROOT", dir_.path().toLocal8Bit());
    }
    ~TestRoot()
    {
        Platform::Paths::SetRoot(QString());
        qunsetenv("LUNETRA_ROOT");
    }
    QString Path() const { return dir_.path(); }
    QString File(const QString& name) const { return dir_.filePath(name); }

private:
    QTemporaryDir dir_;
};

class RootedTest : public ::testing::Test
{
protected:
    TestRoot root_;
};
