#include "Network/Private/NetworkProfileStoreFormat.h"

#include "Communication/ProtocolMessage.h"

#include <gtest/gtest.h>

using namespace Tovik::Network;
using namespace Tovik::Network::Private;

namespace {

NetworkProfile Profile(const QString& id, const QString& name, const QString& apn = QString(),
    const QString& number = QString(), const QString& user = QString(), const QString& password = QString())
{
    NetworkProfile profile(id);
    profile.SetName(name);
    profile.SetApn(apn);
    profile.SetNumber(number);
    profile.SetUserName(user);
    profile.SetPassword(password);
    return profile;
}

QMap<QString, NetworkProfile> ById(const QList<NetworkProfile>& profiles)
{
    QMap<QString, NetworkProfile> map;
    for (const NetworkProfile& profile : profiles)
        map.insert(profile.GetId(), profile);
    return map;
}

QByteArray Legacy(const QString& activeId, const QList<QPair<QString, NetworkProfile>>& entries)
{
    Tovik::Communication::ProtocolMessage message;
    message << activeId << quint32(entries.size());
    for (const auto& entry : entries)
        message << entry.first << entry.second;
    return QByteArray(message.GetBuffer(), message.GetBufferLen());
}

}

TEST(NetworkProfileStoreFormat, WritesIndentedXmlWithOnlyTheFieldsThatAreSet)
{
    const QByteArray text = WriteUserStore(QStringLiteral("b"),
        ById({Profile("b", "Work", "work.apn", "*99***1#", "user", "secret"), Profile("a", "Home", "home.apn")}));
    EXPECT_EQ(text.toStdString(),
        "<NetworkProfiles>\n"
        " <ActiveProfileId>b</ActiveProfileId>\n"
        " <CustomProfiles>\n"
        "  <CustomProfile Id=\"a\" Name=\"Home\" AccessString=\"home.apn\"/>\n"
        "  <CustomProfile Id=\"b\" Name=\"Work\" AccessString=\"work.apn\" Number=\"*99***1#\" UserName=\"user\" "
        "Password=\"secret\"/>\n"
        " </CustomProfiles>\n"
        "</NetworkProfiles>\n");
    EXPECT_EQ(WriteUserStore(QString(), {}).toStdString(),
        "<NetworkProfiles>\n <ActiveProfileId/>\n <CustomProfiles/>\n</NetworkProfiles>\n");
}

TEST(NetworkProfileStoreFormat, AnyTextReadsBackAndCharactersXmlCannotCarryAreLeftOut)
{
    const QString awkward = QStringLiteral("a&b <c> \"d\" 'e'\n\tf\r g \u00e9\u0416 \U0001F600");
    const auto profiles =
        ById({Profile("id-1", awkward, awkward, awkward, awkward, awkward), Profile("id-2", "", "", "", "", "")});
    const auto read = ReadUserStore(WriteUserStore(QStringLiteral("id-1"), profiles));
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->hasActiveProfileId);
    EXPECT_EQ(read->activeProfileId, QStringLiteral("id-1"));
    EXPECT_EQ(read->customProfiles, profiles);

    // A control character or a lone surrogate in one name must not cost the whole store.
    const QString broken = QStringLiteral("bad") + QChar(0x01) + QChar(0xD800) + QStringLiteral("name");
    const auto kept = ReadUserStore(WriteUserStore(QString(), ById({Profile("id-3", broken)})));
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->customProfiles.value("id-3").GetName(), QStringLiteral("badname"));
}

TEST(NetworkProfileStoreFormat, ReadsUpToTheFirstZeroByteAndTakesLaterDuplicates)
{
    QByteArray padded = "<NetworkProfiles><ActiveProfileId>x</ActiveProfileId><CustomProfiles>"
                        "<CustomProfile Id=\"x\" Name=\"first\"/><CustomProfile Id=\"x\" Name=\"second\"/>"
                        "</CustomProfiles></NetworkProfiles>";
    padded.append(QByteArray(11, '\0')).append("garbage after the padding");
    const auto read = ReadUserStore(padded);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->activeProfileId, QStringLiteral("x"));
    ASSERT_EQ(read->customProfiles.size(), 1);
    EXPECT_EQ(read->customProfiles.value("x").GetName(), QStringLiteral("second"));
    EXPECT_EQ(read->customProfiles.value("x").GetApn(), QString());
}

TEST(NetworkProfileStoreFormat, PartsThatAreNotSingleAreSkippedAndAWrongDocumentIsRefused)
{
    const auto twoActive =
        ReadUserStore("<NetworkProfiles><ActiveProfileId>a</ActiveProfileId><ActiveProfileId>b</ActiveProfileId>"
                      "<CustomProfiles><CustomProfile Id=\"a\"/></CustomProfiles></NetworkProfiles>");
    ASSERT_TRUE(twoActive);
    EXPECT_FALSE(twoActive->hasActiveProfileId);
    EXPECT_EQ(twoActive->customProfiles.keys(), QStringList{"a"});

    const auto twoLists =
        ReadUserStore("<NetworkProfiles><ActiveProfileId/><CustomProfiles><CustomProfile Id=\"a\"/></CustomProfiles>"
                      "<CustomProfiles/></NetworkProfiles>");
    ASSERT_TRUE(twoLists);
    EXPECT_TRUE(twoLists->hasActiveProfileId);
    EXPECT_TRUE(twoLists->customProfiles.isEmpty());

    for (const char* refused : {"", "<Other/>", "<NetworkProfiles>", "\x8f\x13\xa0\xff random bytes"})
        EXPECT_FALSE(ReadUserStore(refused)) << refused;
}

TEST(NetworkProfileStoreFormat, OperatorDefaultsFillTheTemplateWithTheFieldsGiven)
{
    NetworkProfile builtIn{QString()};
    builtIn.SetApn("internet");
    builtIn.SetNumber("*99#");
    const auto read = ReadOperatorProfiles(R"(<Profiles>
        <Profile NetworkId="25001" Name="Alpha" AccessString="alpha.apn" Number="*99***1#" UserName="u" Password="p"/>
        <Profile NetworkId="25001" Name="Alpha again" AccessString="other"/>
        <Profile NetworkId="25002" Name="Beta" AccessString=""/>
        <Profile NetworkId="0" Name="Zero" AccessString="zero"/>
        <Profile NetworkId="25003" AccessString="unnamed"/>
        <Profile NetworkId="-25004" Name="Negative"/>
        </Profiles>)",
        builtIn);
    EXPECT_EQ(read.keys(), (QList<unsigned int>{25001, 25002}));
    EXPECT_EQ(read.value(25001), Profile("", "Alpha", "alpha.apn", "*99***1#", "u", "p"));
    EXPECT_EQ(read.value(25002), Profile("", "Beta", "internet", "*99#"));
    EXPECT_TRUE(read.value(25002).IsAuto());

    EXPECT_TRUE(
        ReadOperatorProfiles("<R><Profiles><Profile NetworkId=\"1\" Name=\"A\"/></Profiles><Profiles/></R>", builtIn)
            .isEmpty());
}

TEST(NetworkProfileStoreFormat, LegacyStoreDropsTheFirstAutomaticProfileAndAnActiveIdWithoutProfile)
{
    const NetworkProfile work = Profile("w", "Work", "work.apn");
    const NetworkProfile firstAuto = Profile("", "Auto one");
    const NetworkProfile secondAuto = Profile("", "Auto two");
    const auto read = ReadLegacyStore(Legacy("w", {{"a1", firstAuto}, {"a2", secondAuto}, {"w", work}}));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->activeProfileId, QStringLiteral("w"));
    EXPECT_EQ(read->customProfiles.keys(), (QStringList{"a2", "w"}));
    EXPECT_EQ(read->customProfiles.value("w"), work);

    const auto orphan = ReadLegacyStore(Legacy("a1", {{"a1", firstAuto}, {"w", work}}));
    ASSERT_TRUE(orphan);
    EXPECT_TRUE(orphan->activeProfileId.isEmpty());
    EXPECT_EQ(orphan->customProfiles.keys(), QStringList{"w"});
}

TEST(NetworkProfileStoreFormat, LegacyStoreCutAnywhereIsRefused)
{
    const QByteArray whole =
        Legacy("w", {{"w", Profile("w", "Work", "apn", "*99#", "user", "pw")}, {"x", Profile("x", "X")}});
    ASSERT_TRUE(ReadLegacyStore(whole));
    for (int size = 0; size < whole.size(); ++size)
        EXPECT_FALSE(ReadLegacyStore(whole.left(size))) << size;
    // A count far beyond the bytes present costs nothing before the read fails.
    EXPECT_FALSE(ReadLegacyStore(Legacy("", {}).left(4) + QByteArray("\xff\xff\xff\x7f", 4)));
}
