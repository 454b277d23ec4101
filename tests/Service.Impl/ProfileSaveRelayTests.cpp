// A profile a client asks the service to store, on a disk that is full: the client is told.
#include "RelayTestSupport.h"
#include "SmallDisk.h"

using namespace Tovik;

namespace {

// The service's install folder, where the profile store lies, on a disk of its own.
class ProfileSaveRelayTest : public RelayTest
{
protected:
    void SetUp() override
    {
        diskReason_ = disk_.Mount(root_.File(QStringLiteral("install")), 512);
        RelayTest::SetUp();
    }

    // The profile calls a client got after its handshake.
    static QStringList ProfileCalls(const PipeClient& client)
    {
        const QStringList lines = client.Lines();
        QStringList calls;
        for (int i = lines.indexOf(QStringLiteral("RESULT InitializeConnection")) + 1; i > 0 && i < lines.size(); ++i)
            if (lines[i].startsWith(QLatin1String("CALL ")) && lines[i].contains(QLatin1String("NetworkProfile")))
                calls << lines[i].mid(5).section(QLatin1Char(' '), 0, 0);
        return calls;
    }

    SmallDisk disk_;
    QString diskReason_;
};

TEST_F(ProfileSaveRelayTest, AProfileAFullDiskRefusesIsReportedToTheClient)
{
    SMALL_DISK_OR_SKIP(diskReason_);
    qputenv("VOZID_TEST_CLIENT_IDS", "1");
    const struct
    {
        bool full;
        int custom; // profiles of the list the client is sent, besides the operator's default (no id)
        QStringList calls;
    } cases[] = {
        {true, 0,
            {"NotifyNetworkProfileListUpdated", "ProcessNetworkProfileSaveFailed", "NotifyNetworkProfileActivated"}},
        {false, 1, {"NotifyNetworkProfileListUpdated", "NotifyNetworkProfileActivated"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.full ? "a full disk" : "room on the disk");
        if (c.full) {
            ASSERT_TRUE(disk_.Fill());
        } else {
            disk_.Free();
        }
        const std::unique_ptr<PipeClient> client = Connect({QStringLiteral("AddChangeNetworkProfile:p:new")});
        // The handshake's activation, then the one of the change.
        ASSERT_TRUE(client->WaitForCalls(QStringLiteral("NotifyNetworkProfileActivated"), 2))
            << client->Lines().join('\n').toStdString();
        EXPECT_EQ(c.calls, ProfileCalls(*client)) << client->Lines().join('\n').toStdString();
        const QStringList lists = client->Calls(QStringLiteral("NotifyNetworkProfileListUpdated"));
        ASSERT_FALSE(lists.isEmpty());
        // The name, then the ids: the default's is empty.
        EXPECT_EQ(c.custom, lists.last().split(QLatin1Char(' '), Qt::SkipEmptyParts).size() - 1)
            << lists.last().toStdString();
    }
    qunsetenv("VOZID_TEST_CLIENT_IDS");
}

}
