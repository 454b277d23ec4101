/*
 * Checks how UpdateRegistry reads update documents, what it writes back and which documents it
 * refuses. A shared sample index is read field by field in one test, written out and read again in
 * another, and used in the refusal test as content that a failed load must remove. The constant
 * constraints set before each test decide which commands and items of the sample apply. Refusals
 * and warnings give their reason only in the log, so the tests search it for the expected text.
 */
#include "Update/Private/UpdateRegistry.h"

#include "LoggedTest.h"

#include <gtest/gtest.h>

using namespace Tovik::Update::Private;
using Tovik::System::Version;

namespace {

// Written for the machine that SetUp describes, WIN with 64 bits, so the entries limited to MAC
// must drop out. It also mixes upper and lower case, leaves out fields and uses an unknown type
// and an unknown install condition, to show which of these are tolerated.
const char kIndex[] = R"(<?xml version="1.0" encoding="utf-8"?>
<UpdateRegistry>
  <EntryActions>
    <EntryAction><Command>never</Command><Constraints><OsType>MAC</OsType></Constraints></EntryAction>
    <Group><EntryAction><Command>setup.exe /update</Command><Constraints><OsType>WIN</OsType><OsBitness>64</OsBitness></Constraints></EntryAction></Group>
  </EntryActions>
  <Items>
    <Item>
      <Type>package</Type><Id>App</Id><Version>15.8.5.3100</Version><Md5>AA11</Md5>
      <Path>Setup/app.exe&lt;http://cdn.example.net/app.exe</Path>
      <InstallCondition>NoService</InstallCondition><HiddenUpdate>TRUE</HiddenUpdate>
      <Signature id="0a0b0c">c2lnbmF0dXJl</Signature>
    </Item>
    <Item><Type>Content</Type><Id>Operator.Content</Id><Version>1.2</Version><Md5>bb22</Md5><Path>Content/op.zip</Path>
      <InstallCondition>Whenever</InstallCondition><Signature>no id</Signature></Item>
    <Item><Type>Updater</Type><Id>Updater</Id><Md5>cc33</Md5><InstallCondition>Runtime</InstallCondition></Item>
    <Item><Type>Installer</Type></Item>
    <Item><Type>Content</Type><Constraints><OsType>MAC</OsType></Constraints></Item>
    <Item><Type>Content</Type><Id>Wide</Id><Md5>dd44</Md5><Constraints><OsType>MAC</OsType><OsType>WIN</OsType></Constraints></Item>
  </Items>
  <Certs><Cert id="0a0b0c">TUlJQg==</Cert><Cert id="ffee">TUlJQw==</Cert></Certs>
</UpdateRegistry>)";

}

class UpdateRegistryDocument : public LoggedTest
{
protected:
    void SetUp() override
    {
        LoggedTest::SetUp();
        // Static values shared by the whole process, so they are set again for each test and do
        // not depend on what ran before.
        UpdateRegistry::SetConstantConstraints(Version(6, 1, 7601, -1), Version(15, 8, 5, 3034), 64, "WIN");
    }
};

TEST_F(UpdateRegistryDocument, ReadsTheWholeVocabulary)
{
    UpdateRegistry registry;
    ASSERT_TRUE(registry.LoadFromXml(QString::fromUtf8(kIndex), true));
    // The command for MAC fails its constraint. The other one sits inside a Group element and is
    // found there all the same.
    EXPECT_EQ(registry.GetEntryCommand(), "setup.exe /update");
    // Four of the six items remain. Installer is an unknown type, and the item limited to MAC is
    // skipped before its missing id can matter. Wide stays because its two OsType values are
    // alternatives, of which WIN holds.
    EXPECT_EQ(registry.GetAllIds(), QStringList({"App", "Operator.Content", "Updater", "Wide"}));

    // Written as "package" in the sample: type names are read without regard to case, and so is
    // the TRUE of HiddenUpdate.
    EXPECT_EQ(registry.GetItemType("App"), ITEM_TYPE_Package);
    EXPECT_EQ(registry.GetVersion("App"), Version(15, 8, 5, 3100));
    // The digest keeps the case of the document; nothing is normalised on reading.
    EXPECT_EQ(registry.GetMd5("App"), "AA11");
    // The local path and the download location share one field, separated by a "<" that the
    // document has to escape. The getter returns both parts together.
    EXPECT_EQ(registry.GetPath("App"), "Setup/app.exe<http://cdn.example.net/app.exe");
    EXPECT_EQ(registry.GetInstallCondition("App"), INSTALL_CONDITION_NoService);
    EXPECT_TRUE(registry.IsHiddenUpdate("App"));
    EXPECT_EQ(registry.GetSignature("App"), "c2lnbmF0dXJl");
    EXPECT_EQ(registry.GetSignatureCertificateId("App"), "0a0b0c");

    EXPECT_EQ(registry.GetItemType("Operator.Content"), ITEM_TYPE_Content);
    // The sample says "Whenever" here, and an unknown condition is read as Setup.
    EXPECT_EQ(registry.GetInstallCondition("Operator.Content"), INSTALL_CONDITION_Setup);
    // A signature without an id is dropped as a whole, so its text is gone as well.
    EXPECT_FALSE(registry.HasSignatureCertificateId("Operator.Content"));
    EXPECT_TRUE(registry.GetSignature("Operator.Content").isEmpty());
    EXPECT_EQ(registry.GetInstallCondition("Updater"), INSTALL_CONDITION_Runtime);
    EXPECT_EQ(registry.GetItemType("Updater"), ITEM_TYPE_Updater);

    EXPECT_EQ(registry.GetCertificates(), (QMap<QString, QString>{{"0a0b0c", "TUlJQg=="}, {"ffee", "TUlJQw=="}}));
    const QString log = Log();
    EXPECT_TRUE(log.contains("WARN  UpdateRegistry: found item with unknown type: Installer")) << qPrintable(log);
    EXPECT_TRUE(log.contains("UpdateRegistry: Loading an XML with the following constraints: ")) << qPrintable(log);
    // The names come in alphabetical order, and the unset fourth part of the system version is not
    // printed.
    EXPECT_TRUE(log.contains(
        "Constant Constraints: [ApplicationPackageVersionMax(15.8.5.3034), ApplicationPackageVersionMin(15.8.5.3034), "
        "OsBitness(64), OsType(WIN), OsVersionMax(6.1.7601), OsVersionMin(6.1.7601)]"))
        << qPrintable(log);

    // Unknown ids give the defaults.
    EXPECT_EQ(registry.GetItemType("Nope"), ITEM_TYPE_Unknown);
    EXPECT_EQ(registry.GetInstallCondition("Nope"), 0);
    // The parts after the second are unset and left out of the text, which is why the build reads
    // as -1.
    EXPECT_EQ(registry.GetVersion("Nope").ToString(), "0.0");
    EXPECT_EQ(registry.GetVersion("Nope").GetBuild(), -1);
}

TEST_F(UpdateRegistryDocument, WritesItemsOnlyInTheGoldenForm)
{
    UpdateRegistry registry;
    ASSERT_TRUE(registry.LoadFromXml(QString::fromUtf8(kIndex)));
    // The short form keeps type, id, version and digest. The Updater item is left out, the type
    // gets its standard spelling although the sample had "package", and Wide has no Version
    // element because none was read.
    EXPECT_EQ(registry.ToXml(false),
        "<UpdateRegistry>\n"
        "    <Items>\n"
        "        <Item>\n"
        "            <Type>Package</Type>\n"
        "            <Id>App</Id>\n"
        "            <Version>15.8.5.3100</Version>\n"
        "            <Md5>AA11</Md5>\n"
        "        </Item>\n"
        "        <Item>\n"
        "            <Type>Content</Type>\n"
        "            <Id>Operator.Content</Id>\n"
        "            <Version>1.2</Version>\n"
        "            <Md5>bb22</Md5>\n"
        "        </Item>\n"
        "        <Item>\n"
        "            <Type>Content</Type>\n"
        "            <Id>Wide</Id>\n"
        "            <Md5>dd44</Md5>\n"
        "        </Item>\n"
        "    </Items>\n"
        "</UpdateRegistry>\n");

    UpdateRegistry back;
    // With true the path is written too. Its "<" has to be escaped on the way out, or this load
    // would fail.
    ASSERT_TRUE(back.LoadFromXml(registry.ToXml(true)));
    EXPECT_EQ(back.GetAllIds(), QStringList({"App", "Operator.Content", "Wide"}));
    EXPECT_EQ(back.GetPath("App"), "Setup/app.exe<http://cdn.example.net/app.exe");
    // App was read with NoService, but the written form does not carry the condition, so it comes
    // back as the default. The same goes for the hidden flag, signatures, command and certificates
    // checked below.
    EXPECT_EQ(back.GetInstallCondition("App"), INSTALL_CONDITION_Setup);
    EXPECT_FALSE(back.IsHiddenUpdate("App"));
    EXPECT_TRUE(back.GetSignature("App").isEmpty());
    EXPECT_TRUE(back.GetEntryCommand().isEmpty());
    EXPECT_TRUE(back.GetCertificates().isEmpty());

    UpdateRegistry onlyUpdaters;
    ASSERT_TRUE(onlyUpdaters.LoadFromXml(
        "<UpdateRegistry><Items><Item><Type>Updater</Type><Id>U</Id><Md5>1</Md5></Item></Items></UpdateRegistry>"));
    // Leaving out the only item still writes an empty Items element.
    EXPECT_EQ(onlyUpdaters.ToXml(false), "<UpdateRegistry>\n    <Items/>\n</UpdateRegistry>\n");
}

TEST_F(UpdateRegistryDocument, AcceptedEdgeDocuments)
{
    // Oddities that do not spoil a document. Empty text counts as an empty registry and not as a
    // parse error. Two items with the same id and digest become one. An empty command does not
    // count as a match, so the second one is no conflict. When a field is repeated in an item the
    // last value wins, so X followed by B leaves only B.
    const struct
    {
        const char* name;
        const char* xml;
        QStringList ids;
        const char* command;
    } cases[] = {
        {"empty text", "", {}, ""},
        {"bare root", "<UpdateRegistry/>", {}, ""},
        {"same id, same content, other kind",
            "<UpdateRegistry><Items>"
            "<Item><Type>Content</Type><Id>A</Id><Md5>1</Md5></Item><Item><Type>Package</Type><Id>A</Id><Md5>1</Md5></"
            "Item>"
            "</Items></UpdateRegistry>",
            {"A"}, ""},
        {"empty first command lets a second hold",
            "<UpdateRegistry><EntryActions>"
            "<EntryAction><Command></Command></EntryAction><EntryAction><Command>second</Command></EntryAction>"
            "</EntryActions></UpdateRegistry>",
            {}, "second"},
        {"later fields win, later unknown type keeps the kind",
            "<UpdateRegistry><Items><Item><Type>Package</Type><Id>X</Id>"
            "<Md5>1</Md5><Type>bogus</Type><Id>B</Id><Md5>2</Md5></Item></Items></UpdateRegistry>",
            {"B"}, ""},
    };
    for (const auto& c : cases) {
        UpdateRegistry registry;
        EXPECT_TRUE(registry.LoadFromXml(QString::fromUtf8(c.xml))) << c.name;
        EXPECT_EQ(registry.GetAllIds(), c.ids) << c.name;
        EXPECT_EQ(registry.GetEntryCommand(), c.command) << c.name;
    }
    UpdateRegistry registry;
    // Of two items with the same id and digest the first is kept, so the type stays Content.
    ASSERT_TRUE(
        registry.LoadFromXml("<UpdateRegistry><Items><Item><Type>Content</Type><Id>A</Id><Md5>1</Md5></Item>"
                             "<Item><Type>Package</Type><Id>A</Id><Md5>1</Md5></Item></Items></UpdateRegistry>"));
    EXPECT_EQ(registry.GetItemType("A"), ITEM_TYPE_Content);
    // A later unknown type leaves the known one in place, while a later digest replaces the first.
    // This differs from an item whose only type is unknown, which is skipped.
    ASSERT_TRUE(registry.LoadFromXml("<UpdateRegistry><Items><Item><Type>Package</Type><Id>X</Id><Md5>1</Md5>"
                                     "<Type>bogus</Type><Md5>2</Md5></Item></Items></UpdateRegistry>"));
    EXPECT_EQ(registry.GetItemType("X"), ITEM_TYPE_Package);
    EXPECT_EQ(registry.GetMd5("X"), "2");
}

TEST_F(UpdateRegistryDocument, RefusedDocumentsLeaveTheRegistryEmpty)
{
    const QString item = "<Item><Type>Content</Type><Id>%1</Id><Md5>1</Md5><Path>%2</Path></Item>";
    // Builds a valid document around one id and one path, so that only these two can cause the
    // refusal. Escaping the path keeps a "<" in it from breaking the XML.
    auto items = [&](const QString& id, const QString& path) {
        return "<UpdateRegistry><Items>" + item.arg(id, path.toHtmlEscaped()) + "</Items></UpdateRegistry>";
    };
    QString deep = "<UpdateRegistry>";
    for (int i = 0; i < 100; ++i)
        deep += "<a>";
    // One bad entry refuses the whole document. Items elements are counted at any depth, so the
    // one inside x makes two. A repeated id is refused here because the digests 1 and 2 differ. In
    // a path both kinds of slash separate folders, and the part after "<" is checked as well: the
    // sample's http location is accepted, file and ftp are not.
    const struct
    {
        const char* name;
        // A QString, unlike in the table of accepted documents, because some rows are put together
        // at run time.
        QString xml;
        // A part of the expected log text, long enough to tell which rule refused the document.
        const char* message;
    } cases[] = {
        {"not well-formed", "<UpdateRegistry><Items>", "UpdateRegistry: XML contains error ("},
        {"wrong root", "<Registry/>", "XML error: wrong root tag name: Registry"},
        {"two Items", "<UpdateRegistry><Items/><x><Items/></x></UpdateRegistry>", "wrong number of Items elements: 2"},
        {"two Certs", "<UpdateRegistry><Certs/><Certs/></UpdateRegistry>", "wrong number of Certs elements: 2"},
        {"two entry actions hold",
            "<UpdateRegistry><EntryActions><EntryAction><Command>a</Command></EntryAction>"
            "<EntryAction><Command>b</Command></EntryAction></EntryActions></UpdateRegistry>",
            "Multiple entry action for the same constraints"},
        {"no id", "<UpdateRegistry><Items><Item><Type>Content</Type><Md5>1</Md5></Item></Items></UpdateRegistry>",
            "XML contains an item without an id"},
        {"no md5", "<UpdateRegistry><Items><Item><Type>Content</Type><Id>A</Id></Item></Items></UpdateRegistry>",
            "XML contains an item without md5"},
        {"duplicate with other content",
            "<UpdateRegistry><Items><Item><Type>Content</Type><Id>A</Id><Md5>1</Md5></Item>"
            "<Item><Type>Content</Type><Id>A</Id><Md5>2</Md5></Item></Items></UpdateRegistry>",
            "duplicated items (different content) with ID = A"},
        {"cert without id", "<UpdateRegistry><Certs><Cert>x</Cert></Certs></UpdateRegistry>",
            "certificate ID is empty"},
        {"empty cert", "<UpdateRegistry><Certs><Cert id=\"a\"/></Certs></UpdateRegistry>", "certificate is empty"},
        {"cert id twice",
            "<UpdateRegistry><Certs><Cert id=\"a\">x</Cert><Cert id=\"a\">y</Cert></Certs></UpdateRegistry>",
            "multiple certificates with id = a"},
        {"id ..", items("..", "a.zip"), "invalid id: .."},
        {"id with separator", items("a/b", "a.zip"), "invalid id: a/b"},
        {"id with blank", items("a b", "a.zip"), "invalid id"},
        {"absolute path", items("A", "/etc/passwd"), "invalid path, ID = A"},
        {"drive path", items("A", "C:\\Windows\\x.dll"), "invalid path"},
        {"dot-dot path", items("A", "Content/../../x"), "invalid path"},
        {"dot-dot backslash path", items("A", "Content\\..\\x"), "invalid path"},
        {"dot-dot location", items("A", "a.zip<../b.zip"), "invalid path"},
        {"file url", items("A", "a.zip<file:///etc/passwd"), "invalid path"},
        {"ftp url", items("A", "a.zip<ftp://host/a.zip"), "invalid path"},
        {"document type", "<!DOCTYPE r [<!ENTITY a \"aaaa\">]><UpdateRegistry/>", "XML contains error ("},
        {"nested too deeply", deep, "XML contains error ("},
    };
    for (const auto& c : cases) {
        UpdateRegistry registry;
        // Loads a valid document first. The registry then holds ids, certificates and a command,
        // so the empty results below show that the failed load removed them.
        ASSERT_TRUE(registry.LoadFromXml(QString::fromUtf8(kIndex)));
        EXPECT_FALSE(registry.LoadFromXml(c.xml)) << c.name;
        EXPECT_TRUE(registry.GetAllIds().isEmpty()) << c.name;
        EXPECT_TRUE(registry.GetCertificates().isEmpty()) << c.name;
        EXPECT_TRUE(registry.GetEntryCommand().isEmpty()) << c.name;
        EXPECT_TRUE(Log().contains(c.message)) << c.name;
    }
}
