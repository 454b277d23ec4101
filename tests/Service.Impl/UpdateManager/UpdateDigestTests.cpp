/*
 * Checks the two parsers that package verification rests on: PackageDigest compares bytes with a
 * hex digest, and IndexMeta splits the text beside an index into digests, a signature and a
 * signature id. Both tests are tables of input and expected result and need no server or files.
 */
#include "Update/Private/IndexMeta.h"
#include "Update/Private/PackageDigest.h"

#include <gtest/gtest.h>

using Tovik::Update::Private::IndexMeta;
using Tovik::Update::Private::PackageDigest;

// Digests of "abc" from RFC 1321 (MD5) and FIPS 180-2 (SHA-256).
TEST(PackageDigest, MatchesByLengthInAnyLetterCase)
{
    // The length of the expected text picks the algorithm: 32 digits are compared as MD5, 64 as
    // SHA-256. A text of any other length in the table matches nothing, nor does an empty one.
    const struct
    {
        const char* expected;
        bool matches;
    } cases[] = {
        {"900150983cd24fb0d6963f7d28e17f72", true},
        {"900150983CD24FB0D6963F7D28E17F72", true},
        {"ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad", true},
        {"BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD", true},
        {"ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ae", false},
        // The SHA-256 digest less a digit is read as MD5.
        {"ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015a", false},
        {"900150983cd24fb0d6963f7d28e17f7", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.matches, PackageDigest::Matches("abc", QString::fromLatin1(c.expected))) << c.expected;
}

TEST(IndexMeta, ReadsDigestsAndSignatureLines)
{
    // Keys match in any letter case, while values are trimmed and keep theirs: "MD5= 00FF \r\n"
    // gives "00FF". Repeated md5 lines add up in order, and "md5=" with no value still adds one
    // empty digest.
    const struct
    {
        const char* text;
        QStringList digests;
        const char* signature;
        const char* signatureId;
    } cases[] = {
        {"md5=00ff\nsignature=c2ln\nsignature-id=AB12\n", {"00ff"}, "c2ln", "AB12"},
        {"MD5= 00FF \r\nSignature-ID= ab12\r\n", {"00FF"}, "", "ab12"},
        {"md5=1\n\n\nmd5=2\n", {"1", "2"}, "", ""},
        // Only a line that begins with it is a digest; the signature lines may be indented.
        {" md5=1\n  signature=x\n", {}, "x", ""},
        {"signature=\nsignature-id=\nmd5=\n", {""}, "", ""},
        {"", {}, "", ""},
    };
    for (const auto& c : cases) {
        const IndexMeta meta = IndexMeta::Parse(QString::fromLatin1(c.text));
        EXPECT_EQ(c.digests, meta.digests) << c.text;
        EXPECT_EQ(QString::fromLatin1(c.signature), meta.signature) << c.text;
        EXPECT_EQ(QString::fromLatin1(c.signatureId), meta.signatureId) << c.text;
    }
}
