#include "RepairToolFixture.h"

#include "Support/TroubleshootAction.h"

using Tovik::Localization::LANGUAGE;
using Tovik::Localization::LANGUAGE_English;
using Tovik::Localization::LANGUAGE_Russian;
using Tovik::Support::TroubleshootAction;
using Tovik::Support::TroubleshootCmdAction;
using Tovik::Support::TroubleshootUpdateSamsungAction;

namespace {

// Sections out of id order, both kinds, a section of an unknown type, sections that lack what
// they need, a flag written as a word, a name only in English and two broken lines.
const char kActions[] = "[b]\n"
                        "type=cmd\n"
                        "id=2\n"
                        "name_en_US=Flush DNS\n"
                        "name_ru_RU=Сбросить DNS\n"
                        "command=true\n"
                        "show_console=true\n"
                        "run_as_admin=1\n"
                        "this line is broken\n"
                        "[a]\n"
                        "type=cmd\n"
                        "id=1\n"
                        "name_en_US=Renew address\n"
                        "command=echo renew\n"
                        "use_context=1\n"
                        "force_32bit_mode=0\n"
                        "[modem]\n"
                        "type=update_samsung_firmware\n"
                        "id=3\n"
                        "name_en_US=Update modem\n"
                        "device_name=U200\n"
                        "=orphan value\n"
                        "[other]\n"
                        "type=reboot\n"
                        "id=0\n"
                        "name_en_US=Reboot\n"
                        "[noname]\n"
                        "type=cmd\n"
                        "id=4\n"
                        "command=true\n"
                        "[nocommand]\n"
                        "type=cmd\n"
                        "id=5\n"
                        "name_en_US=Nothing\n"
                        "[nodevice]\n"
                        "type=update_samsung_firmware\n"
                        "id=6\n"
                        "name_en_US=No device\n";

struct FileCase
{
    const char* label;
    LANGUAGE language;
    bool byteOrderMark;
    const char* firstName;
    const char* secondName;
};

class ActionsFileTest : public RepairToolTest, public ::testing::WithParamInterface<FileCase>
{
};

TEST_P(ActionsFileTest, LoadsSortedActionsOfBothKindsAndSkipsBadSections)
{
    const FileCase& c = GetParam();
    WriteActions((c.byteOrderMark ? QByteArray("\xEF\xBB\xBF") : QByteArray()) + QByteArray(kActions));
    MakeManager(c.language);

    EXPECT_TRUE(manager_->GetContentFolder().endsWith(QLatin1String("/Content.10")));
    EXPECT_TRUE(QFile::exists(manager_->GetContentUsageMarker()));
    const auto actions = manager_->GetActionList();
    ASSERT_TRUE(actions) << Log().toStdString();
    ASSERT_EQ(actions->size(), 3);
    EXPECT_EQ(actions->at(0)->GetId(), 1);
    EXPECT_EQ(actions->at(1)->GetId(), 2);
    EXPECT_EQ(actions->at(2)->GetId(), 3);
    EXPECT_EQ(actions->at(0)->GetName(), QString::fromUtf8(c.firstName));
    EXPECT_EQ(actions->at(1)->GetName(), QString::fromUtf8(c.secondName));
    EXPECT_EQ(actions->at(0)->GetGroup(), QStringLiteral("a"));

    auto* renew = dynamic_cast<TroubleshootCmdAction*>(actions->at(0).data());
    auto* flush = dynamic_cast<TroubleshootCmdAction*>(actions->at(1).data());
    auto* modem = dynamic_cast<TroubleshootUpdateSamsungAction*>(actions->at(2).data());
    ASSERT_TRUE(renew && flush && modem);
    EXPECT_EQ(renew->GetCommand(), QStringLiteral("echo renew"));
    EXPECT_TRUE(renew->GetUseContext());
    EXPECT_FALSE(renew->GetRunAsAdmin());
    EXPECT_FALSE(renew->GetForce32BitMode());
    EXPECT_FALSE(flush->GetShowConsole()) << "only a number switches a flag on";
    EXPECT_TRUE(flush->GetRunAsAdmin());
    EXPECT_EQ(modem->GetDeviceName(), QStringLiteral("U200"));
    EXPECT_TRUE(modem->BuildCommand().endsWith(QLatin1String(
        c.language == LANGUAGE_English ? " '/device=U200' /lnt_lang=English" : " '/device=U200' /lnt_lang=Russian")));

    const QString log = Log();
    for (const char* group : {"noname", "nocommand", "nodevice"})
        EXPECT_TRUE(log.contains(QStringLiteral("Invalid settings group '%1'").arg(QLatin1String(group)))) << group;
    EXPECT_FALSE(log.contains(QStringLiteral("'other'")));
    EXPECT_TRUE(log.contains(QStringLiteral("Line 9 of")) && log.contains(QStringLiteral("Line 22 of")));
}

INSTANTIATE_TEST_SUITE_P(Files, ActionsFileTest,
    ::testing::Values(FileCase{"English", LANGUAGE_English, false, "Renew address", "Flush DNS"},
        FileCase{"RussianFallsBackToEnglish", LANGUAGE_Russian, false, "Renew address", "Сбросить DNS"},
        FileCase{"ByteOrderMark", LANGUAGE_English, true, "Renew address", "Flush DNS"}),
    [](const ::testing::TestParamInfo<FileCase>& param) { return std::string(param.param.label); });

TEST_F(RepairToolTest, ActionsFileChangedAfterSigningIsNotLoaded)
{
    WriteActions(kActions);
    AppendToActions("[evil]\ntype=cmd\nid=0\nname_en_US=Evil\ncommand=rm -rf ~\n");
    MakeManager();

    EXPECT_TRUE(manager_->IsActionsFileRefused());
    EXPECT_TRUE(Log().contains(QStringLiteral("Can not open file")));
    const auto actions = manager_->GetActionList();
    EXPECT_TRUE(!actions || actions->isEmpty());
}

TEST_F(RepairToolTest, UnsignedFolderGivesNoList)
{
    QDir().mkpath(DataFolder());
    QFile file(DataFolder() + QStringLiteral("/actions.ini"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(kActions);
    file.close();
    MakeManager();

    EXPECT_TRUE(manager_->IsActionsFileRefused());
    EXPECT_FALSE(manager_->GetActionList());
    EXPECT_TRUE(Log().contains(QStringLiteral("The RepairToolData directory is not trusted")));
}

TEST_F(RepairToolTest, MissingFileAndMarkerLifetime)
{
    MakeManager();
    EXPECT_FALSE(manager_->IsActionsFileRefused());
    EXPECT_TRUE(Log().contains(QStringLiteral("does not exist")));
    const QString marker = manager_->GetContentUsageMarker();
    EXPECT_TRUE(marker.contains(QStringLiteral("ContentUsage/Content.10/RepairTool_")));
    ASSERT_TRUE(QFile::exists(marker));
    manager_.reset();
    EXPECT_FALSE(QFile::exists(marker));
}

}
