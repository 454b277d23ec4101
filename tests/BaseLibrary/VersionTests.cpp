#include "Communication/ProtocolMessage.h"
#include "System/Guid.h"
#include "System/StringBuilder.h"
#include "System/Version.h"

#include "TestRoot.h"

#include <QCoreApplication>
#include <QFile>
#include <QSet>

#include <gtest/gtest.h>

using namespace Tovik::System;
using Tovik::Communication::ProtocolMessage;

namespace {

void ExpectParts(const Version& v, int major, int minor, int build, int revision, const QString& text)
{
    EXPECT_EQ(v.GetMajor(), major) << text.toStdString();
    EXPECT_EQ(v.GetMinor(), minor) << text.toStdString();
    EXPECT_EQ(v.GetBuild(), build) << text.toStdString();
    EXPECT_EQ(v.GetRevision(), revision) << text.toStdString();
    EXPECT_EQ(v.ToString(), text);
}

TEST(VersionTest, TextFromNumbers)
{
    ExpectParts(Version(), 0, 0, -1, -1, "0.0");
    ExpectParts(Version(1, 2, -1, -1), 1, 2, -1, -1, "1.2");
    ExpectParts(Version(1, 2, 3, -1), 1, 2, 3, -1, "1.2.3");
    ExpectParts(Version(1, 2, 3, 4), 1, 2, 3, 4, "1.2.3.4");
    ExpectParts(Version(1, 2, -1, 4), 1, 2, -1, 4, "1.2.-1.4");
}

TEST(VersionTest, FromTextKeepsTextAndReadsNumbers)
{
    struct
    {
        const char* text;
        int major, minor, build, revision;
    } cases[] = {
        {"6.3.9600", 6, 3, 9600, -1},
        {"1.x.3", 1, 0, 3, -1},
        {"", 0, 0, -1, -1},
        {"1.2.3.4.5", 1, 2, 3, 4},
        {"1.02", 1, 2, -1, -1},
        {"1..3", 1, 0, 3, -1},
        {" 7 .8", 7, 8, -1, -1},
        {"1. .3", 1, 0, 3, -1},
        {"-2.5", -2, 5, -1, -1},
    };
    for (const auto& c : cases)
        ExpectParts(Version(QString(c.text)), c.major, c.minor, c.build, c.revision, c.text);

    // Callers pass text where a version is expected.
    const auto compare = [](const Version& a, const Version& b) { return a < b; };
    EXPECT_TRUE(compare(QStringLiteral("1.9"), QStringLiteral("1.10")));
}

TEST(VersionTest, OrderIgnoresTextAndPutsMissingPartsFirst)
{
    EXPECT_EQ(Version(QString("1.02")), Version(QString("1.2")));
    EXPECT_LT(Version(), Version(QString("0.0.0")));
    EXPECT_LT(Version(QString("1.2")), Version(QString("1.2.0")));
    EXPECT_LT(Version(QString("1.2.0")), Version(QString("1.2.0.0")));
    EXPECT_GT(Version(2, 0, 0, 0), Version(1, 99, 99, 99));
    EXPECT_LT(Version(1, 2, 3, 4), Version(1, 2, 3, 5));
    EXPECT_EQ(Version(1, 2, 3, 4).CompareTo(Version(1, 2, 3, 4)), 0);
    EXPECT_EQ(Version(1, 3, 0, 0).CompareTo(Version(1, 2, 9, 9)), 1);
    EXPECT_EQ(Version(1, 2, 9, 9).CompareTo(Version(1, 3, 0, 0)), -1);
    EXPECT_TRUE(Version(1, 2, 3, 4) <= Version(1, 2, 3, 4));
    EXPECT_TRUE(Version(1, 2, 3, 4) >= Version(1, 2, 3, 4));
    EXPECT_TRUE(Version(1, 2, 3, 4) != Version(1, 2, 3, -1));
}

TEST(VersionTest, CopyKeepsTextAndMessageRebuildsIt)
{
    Version copy;
    copy = Version(QString("1.02"));
    EXPECT_EQ(copy.ToString(), QString("1.02"));
    copy = copy;
    EXPECT_EQ(copy.ToString(), QString("1.02"));

    ProtocolMessage message;
    message << copy;
    Version read(9, 9, 9, 9);
    message >> read;
    ExpectParts(read, 1, 2, -1, -1, "1.2");

    StringBuilder builder;
    builder << "v" << Version(QString("1.02")) << "/" << Version(5, 1, 2600, 5512);
    EXPECT_EQ(builder.ToString(), QString("v1.02/5.1.2600.5512"));
}

TEST(VersionTest, FileVersionComesFromVersionFileNextToProgram)
{
    TestRoot root;
    const QString program = root.File("tool");
    auto writeVersion = [&](const QByteArray& text) {
        QFile file(program + ".version");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    };
    ExpectParts(Version::RetrieveApplicationVersion(program), 0, 0, -1, -1, "0.0");
    ExpectParts(Version::RetrieveApplicationVersion(QString()), 0, 0, -1, -1, "0.0");

    writeVersion("5.1.2600.5512\n");
    ExpectParts(Version::RetrieveApplicationVersion(program), 5, 1, 2600, 5512, "5.1.2600.5512");

    for (const char* bad : {"5.1.2600", "5.1.2600.65536", "a.b.c.d", "1.2.3.4.5", ""}) {
        writeVersion(bad);
        ExpectParts(Version::RetrieveApplicationVersion(program), 0, 0, -1, -1, "0.0");
    }
}

TEST(VersionTest, CurrentProgramFallsBackToProductVersion)
{
    const Version current = Version::RetrieveCurrentApplicationVersion();
    EXPECT_GE(current, Version(1, 0, 0, 0));
    EXPECT_NE(current.GetRevision(), -1);
}

TEST(GuidTest, TextFormsAndBracesRejected)
{
    const QString lower("6b29fc40-ca47-1067-b31d-00dd010662da");
    const Guid fromLower(lower);
    const Guid fromUpper(lower.toUpper());
    EXPECT_NE(fromLower, Guid());
    EXPECT_EQ(fromLower, fromUpper);
    EXPECT_EQ(fromUpper.ToString(), lower);
    const _GUID raw = fromLower;
    EXPECT_EQ(raw.Data1, 0x6b29fc40u);
    EXPECT_EQ(raw.Data2, 0xca47);
    EXPECT_EQ(raw.Data3, 0x1067);
    EXPECT_EQ(raw.Data4[0], 0xb3);
    EXPECT_EQ(raw.Data4[7], 0xda);
    EXPECT_EQ(Guid(raw), fromLower);

    for (const char* bad : {"{6B29FC40-CA47-1067-B31D-00DD010662DA}", "{6b29fc40-ca47-1067-b31d-00dd010662da}",
             "6b29fc40-ca47-1067-b31d-00dd010662d", "6b29fc40-ca47-1067-b31d-00dd010662dax",
             "6b29fc40ca47-1067-b31d-00dd010662da0", "6b29fc40-ca47-1067-b31d-00dd010662dg", "", "not a guid"}) {
        EXPECT_EQ(Guid(QString(bad)), Guid()) << bad;
    }
    EXPECT_EQ(Guid().ToString(), QString("00000000-0000-0000-0000-000000000000"));
}

TEST(GuidTest, GeneratedValuesDifferAndRoundTrip)
{
    QSet<QString> seen;
    for (int i = 0; i < 100; ++i) {
        const Guid g = Guid::Generate();
        EXPECT_NE(g, Guid());
        EXPECT_EQ(Guid(g.ToString()), g);
        seen.insert(g.ToString());
    }
    EXPECT_EQ(seen.size(), 100);
    EXPECT_TRUE(Guid() == Guid());
}

}
