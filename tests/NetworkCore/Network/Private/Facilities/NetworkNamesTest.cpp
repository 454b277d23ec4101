#include "Network/Private/Facilities/GsmUtils.h"

#include "SecurityFixture.h"

#include <QTextCodec>

#include <gtest/gtest.h>

using Tovik::Network::Private::Facilities::GsmUtils;
using namespace SigningTool;

namespace {

// The table lives for the whole process and is never cleared: every test uses ids of its own.
class NetworkNamesTest : public SecurityFixture
{
protected:
    // A content folder whose "NetworkConfig/networks.xml" is signed, registered as verifiable.
    QString SignedNetworks(const QString& folderName, const QByteArray& xml)
    {
        SignedFolder folder(root_.File(folderName));
        folder.WriteFile(QStringLiteral("NetworkConfig/networks.xml"), xml);
        folder.AddCertificate(TestPki::Get().signer);
        folder.SignFile(QStringLiteral("NetworkConfig/networks.xml"), TestPki::Get().signer);
        folder.SignManifest(TestPki::Get().signer);
        EXPECT_TRUE(folder.Write());
        Files().RegisterVerifiableDirectory(folder.Root());
        return folder.Root() + QStringLiteral("/NetworkConfig/networks.xml");
    }
};

}

TEST_F(NetworkNamesTest, SignedFileLoadsItsValidEntriesFirstOneWinning)
{
    const QString path = SignedNetworks(QStringLiteral("content"), R"(<?xml version="1.0" encoding="UTF-8"?>
<Root>
 <Networks>
  <Network NetworkId="99901" Name="First" Extra="x"/>
  <Network NetworkId="99901" Name="Second"/>
  <Group><Network NetworkId="99902" Name="Nested &amp; deep"/></Group>
  <Network NetworkId="0" Name="Zero"/>
  <Network NetworkId="99903"/>
  <Network NetworkId="99904" Name=""/>
  <Network NetworkId="x99905" Name="NotANumber"/>
  <Network Name="NoId"/>
 </Networks>
</Root>)");

    GsmUtils::LoadNetworkNames(path);

    EXPECT_EQ(GsmUtils::GetNetworkNameByNetworkId(99901), QStringLiteral("First"));
    EXPECT_EQ(GsmUtils::GetNetworkNameByNetworkId(99902), QStringLiteral("Nested & deep"));
    for (unsigned int id : {0u, 99903u, 99904u, 99905u, 99906u})
        EXPECT_TRUE(GsmUtils::GetNetworkNameByNetworkId(id).isEmpty()) << id;
}

TEST_F(NetworkNamesTest, UntrustedOrMissingFilesLoadNothing)
{
    const QString path =
        SignedNetworks(QStringLiteral("changed"), "<Networks><Network NetworkId=\"99911\" Name=\"A\"/></Networks>");
    Rewrite(path, "<Networks><Network NetworkId=\"99912\" Name=\"B\"/></Networks>");
    GsmUtils::LoadNetworkNames(path);
    EXPECT_TRUE(GsmUtils::GetNetworkNameByNetworkId(99911).isEmpty());
    EXPECT_TRUE(GsmUtils::GetNetworkNameByNetworkId(99912).isEmpty());

    // Well-formed and present, but in no registered folder.
    const QString loose = root_.File(QStringLiteral("networks.xml"));
    Rewrite(loose, "<Networks><Network NetworkId=\"99913\" Name=\"C\"/></Networks>");
    GsmUtils::LoadNetworkNames(loose);
    GsmUtils::LoadNetworkNames(root_.File(QStringLiteral("missing.xml")));
    EXPECT_TRUE(GsmUtils::GetNetworkNameByNetworkId(99913).isEmpty());
}

TEST_F(NetworkNamesTest, ALaterLoadAddsOnlyIdsNotYetKnown)
{
    GsmUtils::LoadNetworkNames(
        SignedNetworks(QStringLiteral("one"), "<Networks><Network NetworkId=\"99921\" Name=\"Old\"/></Networks>"));
    GsmUtils::LoadNetworkNames(SignedNetworks(QStringLiteral("two"),
        "<Networks><Network NetworkId=\"99921\" Name=\"New\"/><Network NetworkId=\"99922\" "
        "Name=\"Added\"/></Networks>"));
    EXPECT_EQ(GsmUtils::GetNetworkNameByNetworkId(99921), QStringLiteral("Old"));
    EXPECT_EQ(GsmUtils::GetNetworkNameByNetworkId(99922), QStringLiteral("Added"));
}

TEST(NetworkNamesRead, RefusesDocumentsThatAreNotOneNetworksList)
{
    const struct
    {
        const char* name;
        QByteArray xml;
    } refused[] = {
        {"two lists", "<R><Networks><Network NetworkId=\"1\" Name=\"A\"/></Networks><Networks/></R>"},
        {"list inside a list", "<Networks><Networks/><Network NetworkId=\"1\" Name=\"A\"/></Networks>"},
        {"no list", "<R><Network NetworkId=\"1\" Name=\"A\"/></R>"},
        {"not well-formed", "<Networks><Network NetworkId=\"1\" Name=\"A\"></Networks>"},
        {"truncated", "<Networks><Network NetworkId=\"1\" Name=\"A\"/>"},
        {"empty", ""},
        {"entity expansion",
            "<!DOCTYPE N [<!ENTITY a \"aaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;\">]>"
            "<Networks><Network NetworkId=\"1\" Name=\"&b;\"/></Networks>"},
        {"too deep",
            QByteArray("<Networks>") + QByteArray("<a>").repeated(100) + "<Network NetworkId=\"1\" Name=\"A\"/>"
                + QByteArray("</a>").repeated(100) + "</Networks>"},
    };
    for (const auto& c : refused)
        EXPECT_TRUE(GsmUtils::ReadNetworkNames(c.xml).isEmpty()) << c.name;
}

TEST(NetworkNamesRead, TakesTheEncodingTheDocumentDeclares)
{
    const QString text = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"?><Networks><Network "
                                        "NetworkId=\"25001\" Name=\"Связь\"/></Networks>");
    const QByteArray utf16 = QTextCodec::codecForName("UTF-16LE")->fromUnicode(text); // with a byte-order mark
    ASSERT_TRUE(utf16.startsWith("\xFF\xFE<"));
    const QByteArray latin1 = QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><Networks><Network "
                                         "NetworkId=\"26201\" Name=\"M\xFCnchen\"/></Networks>");

    EXPECT_EQ(GsmUtils::ReadNetworkNames(utf16).value(25001), QStringLiteral("Связь"));
    EXPECT_EQ(GsmUtils::ReadNetworkNames(latin1).value(26201), QStringLiteral("M\u00FCnchen"));
}
