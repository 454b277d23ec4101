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

// The writer's own names say what each copy was; a file of the store's name with any other ending
// is somebody's (a backup an administrator made, a copy an older version left) and stays.
TEST_F(InterruptedWritesTest, RemovesOnlyTheWritersCopiesAndSaysWhatEachWas)
{
    const QDateTime saved = QDateTime::currentDateTime().addSecs(-60);
    Write(QStringLiteral("Messages.bin"), saved);
    Write(QStringLiteral("Messages.bin.~lunetra-held-Old123"), saved.addSecs(-30));
    Write(QStringLiteral("Messages.bin.~lunetra-write-cut456"), saved.addSecs(20));
    const QStringList users = {QStringLiteral("Messages.bin.backup"), QStringLiteral("Messages.bin.Old123"),
        QStringLiteral("Messages.bin.~lunetra-write-cut45"), QStringLiteral("NetworkProfiles.key.backup")};
    for (const QString& name : users)
        Write(name, saved);

    Tovik::RemoveInterruptedWrites(root_.File(QStringLiteral("Messages.bin")));

    QStringList expected = users;
    expected << QStringLiteral("Messages.bin") << QStringLiteral("test.log");
    expected.sort();
    QStringList found = QDir(root_.Path()).entryList(QDir::Files | QDir::Hidden);
    found.sort();
    EXPECT_EQ(expected, found);
    const QString log = Log();
    const QString store = root_.File(QStringLiteral("Messages.bin"));
    EXPECT_TRUE(log.contains(
        QStringLiteral("Removed %1.~lunetra-held-Old123, the replaced copy of %1 held until its release").arg(store)))
        << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Removed %1.~lunetra-write-cut456, a write of %1 that did not end").arg(store)))
        << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("backup"))) << log.toStdString();
}

}
