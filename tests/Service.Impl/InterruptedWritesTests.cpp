// What a killed service leaves beside its stores is removed at start, and the log says what each was.
#include "InterruptedWrites.h"
#include "LoggedTest.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

class InterruptedWritesTest : public LoggedTest
{
protected:
    void Write(const QString& name, const QDateTime& modified)
    {
        QFile file(root_.File(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("store");
        file.flush();
        ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
    }
};

// A replaced store held for a later release is older than the store that replaced it; a write that
// was cut off began after the last one that ended.
TEST_F(InterruptedWritesTest, SaysWhetherACopyWasAHeldOldStoreOrAnUnfinishedWrite)
{
    const QDateTime saved = QDateTime::currentDateTime().addSecs(-60);
    Write(QStringLiteral("Messages.bin"), saved);
    Write(QStringLiteral("Messages.bin.Old123"), saved.addSecs(-30));
    Write(QStringLiteral("Messages.bin.cut456"), saved.addSecs(20));

    Tovik::RemoveInterruptedWrites(root_.File(QStringLiteral("Messages.bin")));

    EXPECT_EQ(QStringList({QStringLiteral("Messages.bin"), QStringLiteral("test.log")}),
        QDir(root_.Path()).entryList(QDir::Files | QDir::Hidden));
    const QString log = Log();
    const QString store = root_.File(QStringLiteral("Messages.bin"));
    EXPECT_TRUE(
        log.contains(QStringLiteral("Removed %1.Old123, the replaced copy of %1 held until its release").arg(store)))
        << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Removed %1.cut456, a write of %1 that did not end").arg(store)))
        << log.toStdString();
}

}
