/*
 * Checks a registry emulation that keeps its keys and values in hive files below a switchable root
 * folder. The tests write through one layer and read back through another: the raw Registry calls,
 * the typed RegistryUtils and Settings calls above them, or child processes that are given the
 * same root. What is shared is the root, the hive files below it and the key Settings is
 * initialised with, so a path has to be asked for after the root is set. Several tests also look
 * at the hive as a plain file, to check its permissions, its leftovers and what happens when its
 * content is foreign or cut short.
 */
#include "System/RegistryUtils.h"
#include "System/Settings.h"

#include "TestPrograms.h"
#include "TestRoot.h"

#include "Platform/Desktop.h"
#include "Platform/Files.h"
#include "Platform/Paths.h"
#include "Platform/Registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using namespace Tovik::System;
using Platform::Registry;

namespace {

// RegistryUtilsTest hands this same path to Settings, so a value stored through Settings can be
// fetched with a raw Registry call on kKey, and the other way round.
const QString kKey = QStringLiteral("Software\\Lunetra\\Lunetra Internet");

// The length is given in 16-bit units and no terminator is added: three units of "abc" become
// exactly six bytes. Zeros inside the text are kept, because the size is explicit.
QByteArray Utf16(const char16_t* text, int units) { return QByteArray(reinterpret_cast<const char*>(text), units * 2); }

// The ASSERT returns from this helper only, so the calling test carries on after a failed open.
// The data is flushed when f is destroyed, hence it is on disk for whoever reads the path after
// the call.
void WriteFile(const QString& path, const QByteArray& data)
{
    Platform::Paths::EnsureDir(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
}

// A copy of a hive file in a second root is parsed afresh there: a true reload.
void ReloadFromCopy(const QString& source, const QString& otherRoot)
{
    // The root has to change before HivePath is asked, or target would name the hive in the old
    // root. The new root stays in force after the return, so the caller's next Registry calls read
    // the copy.
    Platform::Paths::SetRoot(otherRoot);
    const QString target = Registry::HivePath(Registry::LocalMachine);
    Platform::Paths::EnsureDir(QFileInfo(target).path());
    // QFile::copy refuses to replace an existing file, so a hive already at the target has to go
    // first.
    QFile::remove(target);
    ASSERT_TRUE(QFile::copy(source, target));
}

}

class RegistryTest : public RootedTest
{
};

// Results are compared by index, so this also requires that values come back from the file in the
// order they were first written.
TEST_F(RegistryTest, ValuesKeepTypeAndBytesAcrossReload)
{
    // The array holds four units with the literal's own zero; passing 3 below leaves that zero
    // out, so the stored string really has no terminator.
    const char16_t noTerminator[] = u"abc";
    const char16_t embeddedZero[] = {u'a', u'b', 0, u'c', u'd', 0};
    // A high surrogate followed by an ordinary letter is not valid UTF-16. A hive that passed text
    // through a strict Unicode conversion would replace it, and the byte comparison would show
    // that.
    const char16_t loneSurrogate[] = {0xD800, u'x', 0};
    // The type is only a label on the bytes: a dword of two bytes must stay two bytes. The unnamed
    // value and the one named "@" must stay apart, and the text with a line break, brackets and a
    // percent sequence must not disturb the syntax of the file. Binary data is given with an
    // explicit length since its first byte is zero.
    const QList<Registry::Value> values = {
        {QStringLiteral("Dword"), Registry::TypeDword, Registry::EncodeDword(0xDEADBEEF)},
        {QStringLiteral("Qword"), Registry::TypeQword, Registry::EncodeQword(0x0123456789ABCDEFull)},
        {QStringLiteral("Text with spaces"), Registry::TypeString,
            Registry::EncodeString(QStringLiteral("a b%20 [x] @\n\u00e9\u4e2d"))},
        {QStringLiteral("Empty"), Registry::TypeString, Registry::EncodeString(QString())},
        {QString(), Registry::TypeString, Registry::EncodeString(QStringLiteral("default value"))},
        {QStringLiteral("@"), Registry::TypeDword, Registry::EncodeDword(1)},
        {QStringLiteral("NoTerminator"), Registry::TypeString, Utf16(noTerminator, 3)},
        {QStringLiteral("EmbeddedZero"), Registry::TypeString, Utf16(embeddedZero, 6)},
        {QStringLiteral("Surrogate"), Registry::TypeString, Utf16(loneSurrogate, 3)},
        {QStringLiteral("Expand"), Registry::TypeExpandString, Registry::EncodeString(QStringLiteral("%TEMP%"))},
        {QStringLiteral("Binary"), Registry::TypeBinary, QByteArray("\x00\x01\xff\n", 4)},
        {QStringLiteral("EmptyBinary"), Registry::TypeBinary, QByteArray()},
        {QStringLiteral("ShortDword"), Registry::TypeDword, QByteArray("\x01\x02", 2)},
    };
    for (const Registry::Value& v : values)
        ASSERT_TRUE(Registry::SetValue(Registry::LocalMachine, kKey, v.name, v.type, v.data)) << qPrintable(v.name);

    // Taken while the first root is still current; after ReloadFromCopy the same call would name
    // the copy.
    const QString source = Registry::HivePath(Registry::LocalMachine);
    TestRoot other;
    ReloadFromCopy(source, other.Path());
    const QList<Registry::Value> read = Registry::Values(Registry::LocalMachine, kKey);
    ASSERT_EQ(read.size(), values.size());
    for (int i = 0; i < values.size(); ++i) {
        EXPECT_EQ(read[i].name, values[i].name);
        EXPECT_EQ(read[i].type, values[i].type) << qPrintable(values[i].name);
        // Compared as hex so that a mismatch prints readably even when the data holds zeros or
        // unprintable bytes.
        EXPECT_EQ(read[i].data.toHex(), values[i].data.toHex()) << qPrintable(values[i].name);
    }
}

TEST_F(RegistryTest, NamesCompareWithoutCaseAndKeepTheirCase)
{
    // The first write fixes the spelling of key and value. The second, in other case and with a
    // trailing backslash, must land on the same value and change only its data, so the result is
    // one value named "AutoConnect" holding 2.
    ASSERT_TRUE(Registry::SetDword(
        Registry::CurrentUser, QStringLiteral("Software\\Lunetra\\Net"), QStringLiteral("AutoConnect"), 1));
    ASSERT_TRUE(Registry::SetDword(
        Registry::CurrentUser, QStringLiteral("SOFTWARE\\lunetra\\NET\\"), QStringLiteral("AUTOCONNECT"), 2));

    uint32_t v = 0;
    EXPECT_TRUE(Registry::GetDword(
        Registry::CurrentUser, QStringLiteral("software\\LUNETRA\\net"), QStringLiteral("autoconnect"), &v));
    EXPECT_EQ(v, 2u);
    const QList<Registry::Value> values =
        Registry::Values(Registry::CurrentUser, QStringLiteral("Software\\Lunetra\\Net"));
    ASSERT_EQ(values.size(), 1);
    EXPECT_EQ(values[0].name, QStringLiteral("AutoConnect"));
    // One entry in its first spelling shows that the second write made no sibling key differing
    // only in case.
    EXPECT_EQ(
        Registry::SubKeys(Registry::CurrentUser, QStringLiteral("software")), QStringList{QStringLiteral("Lunetra")});
    EXPECT_EQ(Registry::SubKeys(Registry::CurrentUser, QStringLiteral("software\\lunetra")),
        QStringList{QStringLiteral("Net")});
}

// Two names are one value when their lower-case forms are equal, also for letters outside ASCII
// and those whose lower case is longer ("\u0130" is "i\u0307"), as written and as read back.
TEST_F(RegistryTest, ValueNamesAreOneWhenTheirLowerCaseIsEqual)
{
    // Each pair is written as first = 1, then second = 2. If the names are one, the second write
    // replaces the first and one value of 2 remains; if not, there are two values and the first
    // still holds 1.
    const struct
    {
        const char16_t* first;
        const char16_t* second;
        // The false rows catch folds that are too broad. Setting bit 0x20 on any character would
        // turn '@' (0x40) into '`' (0x60) and '[' (0x5B) into '{' (0x7B). Comparing upper-case
        // forms would join the sharp s with "SS", while lower-casing keeps them apart.
        bool same;
    } rows[] = {
        {u"AutoConnect", u"autoCONNECT", true},
        // The ends of the ASCII fold: A and Z are letters, the characters beside them are not.
        {u"Zone", u"zONE", true},
        {u"aZ", u"AZ", true},
        {u"Key@", u"key`", false},
        {u"Key[", u"key{", false},
        {u"AutoConnect", u"AutoConnected", false},
        {u"AutoConnected", u"AutoConnect", false},
        {u"Abc\u00C4", u"abd\u00E4", false},
        {u"\u00C4rger", u"\u00E4RGER", true},
        {u"Name", u"Name\u00C4", false},
        {u"Stra\u00DFe", u"STRASSE", false},
        {u"\u0130", u"i\u0307", true},
    };
    // A key of its own for every row, such as ...\Names3 for row 3, keeps names of different rows
    // from meeting; "AutoConnect" occurs in several of them.
    const auto key = [](int row) { return kKey + QStringLiteral("\\Names%1").arg(row); };
    // Run once on the state left by the writes and once on the state parsed from the copied file,
    // so lookup and parsing have to agree on which names are equal. The trace names the pass and
    // the row.
    const auto check = [&](const char* when) {
        for (int i = 0; i < int(sizeof rows / sizeof rows[0]); ++i) {
            SCOPED_TRACE(std::string(when) + " row " + std::to_string(i));
            EXPECT_EQ(Registry::Values(Registry::LocalMachine, key(i)).size(), rows[i].same ? 1 : 2);
            uint32_t v = 0;
            EXPECT_TRUE(Registry::GetDword(
                Registry::LocalMachine, key(i), QString::fromUtf16(rows[i].first), &v));
            EXPECT_EQ(v, rows[i].same ? 2u : 1u);
        }
    };
    for (int i = 0; i < int(sizeof rows / sizeof rows[0]); ++i) {
        ASSERT_TRUE(Registry::SetDword(Registry::LocalMachine, key(i), QString::fromUtf16(rows[i].first), 1));
        ASSERT_TRUE(Registry::SetDword(Registry::LocalMachine, key(i), QString::fromUtf16(rows[i].second), 2));
    }
    check("written");
    const QString source = Registry::HivePath(Registry::LocalMachine);
    TestRoot other;
    ReloadFromCopy(source, other.Path());
    check("read back");
}

TEST_F(RegistryTest, KeysAreCreatedEnumeratedAndDeletedWithTheirSubKeys)
{
    // Only the deepest key is named; A and A\B have to come into being with it, as the checks
    // below rely on both.
    ASSERT_TRUE(Registry::CreateKey(Registry::LocalMachine, QStringLiteral("A\\B\\C")));
    // B2 begins with the same letters as B. A delete that matched paths by plain text prefix would
    // take A\B2 along with A\B, which the check after DeleteKey rules out.
    ASSERT_TRUE(
        Registry::SetString(Registry::LocalMachine, QStringLiteral("A\\B2"), QStringLiteral("x"), QStringLiteral("y")));
    EXPECT_TRUE(Registry::KeyExists(Registry::LocalMachine, QStringLiteral("a\\b")));
    QStringList subs = Registry::SubKeys(Registry::LocalMachine, QStringLiteral("A"));
    // Sorted so that the comparison does not depend on the order of enumeration.
    subs.sort();
    EXPECT_EQ(subs, (QStringList{QStringLiteral("B"), QStringLiteral("B2")}));

    EXPECT_TRUE(Registry::DeleteKey(Registry::LocalMachine, QStringLiteral("a\\b")));
    EXPECT_FALSE(Registry::KeyExists(Registry::LocalMachine, QStringLiteral("A\\B\\C")));
    EXPECT_TRUE(Registry::KeyExists(Registry::LocalMachine, QStringLiteral("A\\B2")));
    // Deleting a key that is already gone reports false rather than success.
    EXPECT_FALSE(Registry::DeleteKey(Registry::LocalMachine, QStringLiteral("A\\B")));

    // Removing the last value, here by a name in other case, leaves its key in place but empty.
    EXPECT_TRUE(Registry::DeleteValue(Registry::LocalMachine, QStringLiteral("A\\B2"), QStringLiteral("X")));
    EXPECT_TRUE(Registry::Values(Registry::LocalMachine, QStringLiteral("A\\B2")).isEmpty());
    EXPECT_TRUE(Registry::KeyExists(Registry::LocalMachine, QStringLiteral("A\\B2")));
    EXPECT_FALSE(Registry::DeleteValue(Registry::LocalMachine, QStringLiteral("Missing"), QStringLiteral("x")));
}

// Every write has to take in what the other process has stored since. If a writer saved the whole
// hive from an outdated copy, it would drop the other's values, and the final loop would find them
// missing.
TEST_F(RegistryTest, TwoProcessesWritingOneHiveAtOnceLoseNothing)
{
    const int count = 100;
    std::unique_ptr<QProcess> writers[2];
    const char* prefixes[2] = {"first", "second"};
    // Both programs are started and have announced "ready" before either gets "go", so differing
    // start-up times do not make them run one after the other.
    for (int i = 0; i < 2; ++i) {
        writers[i] = std::make_unique<QProcess>();
        writers[i]->start(TestProgramPath(QStringLiteral("TestRegistryWriter")),
            {root_.Path(), QStringLiteral("machine"), QString::fromLatin1(prefixes[i]), QString::number(count)});
        ASSERT_TRUE(writers[i]->waitForReadyRead(10000));
        ASSERT_EQ(writers[i]->readLine().trimmed(), QByteArray("ready"));
    }
    for (auto& w : writers)
        w->write("go\n");
    for (auto& w : writers) {
        ASSERT_TRUE(w->waitForFinished(60000));
        EXPECT_EQ(w->exitCode(), 0);
    }
    // The default 0xFFFFFFFF lies outside the written range 0 to 99, so a lost value cannot pass
    // for a stored one. With 0 as default, the loss of "first0" would go unnoticed.
    for (const char* prefix : prefixes)
        for (int i = 0; i < count; ++i)
            EXPECT_EQ(RegistryUtils::ReadDwordVariable(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Test"),
                          QString::fromLatin1(prefix) + QString::number(i), 0xFFFFFFFF, REGISTRY_REDIRECTION_64),
                static_cast<unsigned>(i))
                << prefix << i;
}

TEST_F(RegistryTest, MachineHiveIsWritableOnlyByItsOwner)
{
    ASSERT_TRUE(Registry::SetDword(Registry::LocalMachine, kKey, QStringLiteral("Value"), 1));
    ASSERT_TRUE(Registry::SetDword(Registry::CurrentUser, kKey, QStringLiteral("Value"), 1));
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(Registry::HivePath(Registry::LocalMachine)).constData(), &st), 0);
    // The mask strips the file type bits and leaves the permissions: the machine hive is readable
    // by everyone, the user hive by its owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    ASSERT_EQ(::stat(QFile::encodeName(Registry::HivePath(Registry::CurrentUser)).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // The permission checks above run for any user; only the part below, which has to change
    // identity, is skipped.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs the superuser to act as another user";
    ::chmod(QFile::encodeName(root_.Path()).constData(), 0755);
    // The chmod before this lets the other user enter the root folder, so that a refused write is
    // due to the hive's protection. Both outcomes are kept in variables and checked only once the
    // superuser is restored, as the identity applies to the whole process.
    ASSERT_EQ(::seteuid(65534), 0);
    const bool written = Registry::SetDword(Registry::LocalMachine, kKey, QStringLiteral("Value"), 2);
    uint32_t seen = 0;
    const bool readable = Registry::GetDword(Registry::LocalMachine, kKey, QStringLiteral("Value"), &seen);
    ASSERT_EQ(::seteuid(0), 0);
    EXPECT_FALSE(written);
    EXPECT_TRUE(readable);
    EXPECT_EQ(seen, 1u);
}

// A write killed between its temporary file and the rename leaves the temporary behind: the next
// write removes it, and nothing else of the folder (a backup of the hive someone made stays).
TEST_F(RegistryTest, TemporariesOfAKilledWriteGoWithTheNextWrite)
{
    ASSERT_TRUE(Registry::SetDword(Registry::LocalMachine, kKey, QStringLiteral("Value"), 1));
    const QString hive = Registry::HivePath(Registry::LocalMachine);
    // Names a write would leave behind: the full hive file name, a fixed tag and six letters or
    // digits.
    const QStringList left{
        hive + QStringLiteral(".~lunetra-write-a1B2c3"), hive + QStringLiteral(".~lunetra-held-Zz9xY8")};
    // Near misses that must survive: no tag at all, seven characters after the tag instead of six,
    // and a correct tag behind another hive's name. The clean-up therefore has to match the whole
    // name, not just its beginning or end.
    const QStringList kept{hive + QStringLiteral(".bad"), hive + QStringLiteral(".backup"),
        hive + QStringLiteral(".a1B2c3"), hive + QStringLiteral(".~lunetra-write-a1B2c3d"),
        QFileInfo(hive).dir().filePath(QStringLiteral("other.hive.~lunetra-write-a1B2c3"))};
    // All of them get the same content, so the name alone can decide which go.
    for (const QString& path : left + kept)
        WriteFile(path, "half a hive");
    ASSERT_TRUE(Registry::SetDword(Registry::LocalMachine, kKey, QStringLiteral("Value"), 2));
    for (const QString& path : left)
        EXPECT_FALSE(QFile::exists(path)) << path.toStdString();
    for (const QString& path : kept)
        EXPECT_TRUE(QFile::exists(path)) << path.toStdString();
    uint32_t seen = 0;
    // Reading 2 shows that the write itself went through and that nothing from the leftovers found
    // its way into the hive.
    EXPECT_TRUE(Registry::GetDword(Registry::LocalMachine, kKey, QStringLiteral("Value"), &seen));
    EXPECT_EQ(seen, 2u);
}

TEST_F(RegistryTest, FileThatIsNotAHiveIsNeverOverwritten)
{
    const QByteArray foreign = "some other program's file\n";
    WriteFile(Registry::HivePath(Registry::LocalMachine), foreign);
    // The write has to fail instead of starting a fresh hive, and the file must afterwards be the
    // same byte for byte.
    EXPECT_FALSE(Registry::SetDword(Registry::LocalMachine, kKey, QStringLiteral("x"), 1));
    QFile f(Registry::HivePath(Registry::LocalMachine));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), foreign);
}

TEST_F(RegistryTest, OperatingSystemKeysComeFromTheSystemAndAreReadOnly)
{
    // These stand in for the system's own files, below the root's "system" folder, so the expected
    // values do not depend on the machine running the test.
    WriteFile(
        root_.File(QStringLiteral("system/etc/os-release")), "NAME=\"Test\"\nPRETTY_NAME=\"Test OS 12 (demo)\"\n");
    // The release is taken apart: "6.3" becomes CurrentVersion, "9600" becomes CurrentBuildNumber,
    // and the "-amd64" ending appears in neither.
    WriteFile(root_.File(QStringLiteral("system/proc/sys/kernel/osrelease")), "6.3.9600-amd64\n");
    const QString currentVersion = QStringLiteral("Software\\Microsoft\\Windows NT\\CurrentVersion");
    const QString policies = QStringLiteral("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Policies\\System");
    const REGISTRY_REDIRECTION view = REGISTRY_REDIRECTION_64;

    EXPECT_EQ(RegistryUtils::ReadStringVariable(
                  HKEY_LOCAL_MACHINE, currentVersion, QStringLiteral("ProductName"), QString(), view),
        QStringLiteral("Test OS 12 (demo)"));
    EXPECT_EQ(RegistryUtils::ReadStringVariable(
                  HKEY_LOCAL_MACHINE, currentVersion, QStringLiteral("CurrentVersion"), QString(), view),
        QStringLiteral("6.3"));
    EXPECT_EQ(RegistryUtils::ReadStringVariable(
                  HKEY_LOCAL_MACHINE, currentVersion, QStringLiteral("CurrentBuildNumber"), QString(), view),
        QStringLiteral("9600"));
    // This name has no system counterpart here, so the caller's default comes back even though the
    // key itself exists.
    EXPECT_EQ(RegistryUtils::ReadStringVariable(
                  HKEY_LOCAL_MACHINE, currentVersion, QStringLiteral("CSDVersion"), QStringLiteral("none"), view),
        QStringLiteral("none"));
    // Getting 0 and not the default 7 shows that the value exists and is off. Once the file
    // appears the same read gives 1, so the answer follows the file's presence at the time of
    // reading; an empty file is enough.
    EXPECT_EQ(RegistryUtils::ReadDwordVariable(HKEY_LOCAL_MACHINE, policies, QStringLiteral("EnableLUA"), 7, view), 0u);
    WriteFile(root_.File(QStringLiteral("system/usr/bin/pkexec")), "");
    EXPECT_EQ(RegistryUtils::ReadDwordVariable(HKEY_LOCAL_MACHINE, policies, QStringLiteral("EnableLUA"), 7, view), 1u);

    EXPECT_FALSE(Registry::SetString(
        Registry::LocalMachine, currentVersion, QStringLiteral("ProductName"), QStringLiteral("x")));
    EXPECT_FALSE(Registry::DeleteValue(Registry::LocalMachine, policies, QStringLiteral("EnableLUA")));
    EXPECT_EQ(RegistryUtils::ReadStringVariable(
                  HKEY_LOCAL_MACHINE, currentVersion, QStringLiteral("ProductName"), QString(), view),
        QStringLiteral("Test OS 12 (demo)"));
    // Their neighbours are ordinary keys.
    const QString uninstall =
        QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tovik Lunetra Internet");
    // This key shares the Software\Microsoft\Windows\CurrentVersion branch with the policies key,
    // so the read-only rule must cover particular keys and not everything below a common parent.
    RegistryUtils::WriteStringVariable(
        HKEY_LOCAL_MACHINE, uninstall, QStringLiteral("DisplayVersion"), QStringLiteral("1.0"), view);
    EXPECT_EQ(RegistryUtils::ReadStringVariable(
                  HKEY_LOCAL_MACHINE, uninstall, QStringLiteral("DisplayVersion"), QString(), view),
        QStringLiteral("1.0"));
}

// Settings keeps its product key for the whole process. It is set to kKey before each test and
// cleared afterwards, so that a later test does not inherit it.
class RegistryUtilsTest : public RootedTest
{
protected:
    void SetUp() override { Settings::InitializeSettings(kKey); }
    void TearDown() override { Settings::InitializeSettings(QString()); }
    // Stores raw bytes under any type, going past the typed setters, so that a test can create
    // values whose type or form the getters do not expect.
    void StoreUser(const QString& name, uint32_t type, const QByteArray& data)
    {
        ASSERT_TRUE(Registry::SetValue(Registry::CurrentUser, kKey, name, type, data));
    }
};

// Getters do not convert. The text "1" is not parsed as a number, a qword of 3 is not narrowed
// although it would fit, a dword is not widened, and even an expandable string does not count as a
// plain one. A missing value and a missing key end the same way, in the default.
TEST_F(RegistryUtilsTest, ReadOfAnotherTypeGivesTheDefault)
{
    StoreUser(QStringLiteral("TextOne"), Registry::TypeString, Registry::EncodeString(QStringLiteral("1")));
    StoreUser(QStringLiteral("Expand"), Registry::TypeExpandString, Registry::EncodeString(QStringLiteral("x")));
    StoreUser(QStringLiteral("Dword"), Registry::TypeDword, Registry::EncodeDword(3));
    StoreUser(QStringLiteral("Qword"), Registry::TypeQword, Registry::EncodeQword(3));

    EXPECT_EQ(Settings::GetUserDword(QStringLiteral("TextOne"), 42), 42u);
    EXPECT_EQ(Settings::GetUserString(QStringLiteral("Expand"), QStringLiteral("def")), QStringLiteral("def"));
    EXPECT_EQ(Settings::GetUserString(QStringLiteral("Dword"), QStringLiteral("def")), QStringLiteral("def"));
    EXPECT_EQ(Settings::GetUserDword(QStringLiteral("Qword"), 42), 42u);
    EXPECT_EQ(
        RegistryUtils::ReadQwordVariable(HKEY_CURRENT_USER, kKey, QStringLiteral("Dword"), 42, REGISTRY_REDIRECTION_64),
        42u);
    EXPECT_EQ(Settings::GetUserDword(QStringLiteral("Missing"), 42), 42u);
    EXPECT_EQ(RegistryUtils::ReadDwordVariable(HKEY_CURRENT_USER, QStringLiteral("No\\Such\\Key"),
                  QStringLiteral("Dword"), 42, REGISTRY_REDIRECTION_64),
        42u);
}

TEST_F(RegistryUtilsTest, StringsAreReadUpToTheFirstZero)
{
    const char16_t noTerminator[] = u"abc";
    const char16_t embeddedZero[] = {u'a', u'b', 0, u'c', u'd', 0};
    StoreUser(QStringLiteral("NoTerminator"), Registry::TypeString, Utf16(noTerminator, 3));
    StoreUser(QStringLiteral("EmbeddedZero"), Registry::TypeString, Utf16(embeddedZero, 6));
    // Without a terminator the whole data is the text. In the next check the read stops at the
    // zero after "ab", although all twelve bytes are stored.
    EXPECT_EQ(Settings::GetUserString(QStringLiteral("NoTerminator"), QString()), QStringLiteral("abc"));
    EXPECT_EQ(Settings::GetUserString(QStringLiteral("EmbeddedZero"), QString()), QStringLiteral("ab"));

    Settings::SetUserString(QStringLiteral("Written"), QStringLiteral("\u043f\u0440\u0438\u0432\u0435\u0442"));
    Registry::Value v;
    ASSERT_TRUE(Registry::GetValue(Registry::CurrentUser, kKey, QStringLiteral("Written"), &v));
    EXPECT_EQ(v.type, static_cast<uint32_t>(Registry::TypeString));
    // Six Cyrillic letters and the terminator at two bytes each make 14 bytes, so the setter
    // stores the closing zero as part of the data.
    EXPECT_EQ(v.data.size(), (6 + 1) * 2);
}

TEST_F(RegistryUtilsTest, BooleansAreDwordsAndAnyNonZeroIsTrue)
{
    Settings::SetUserBoolean(QStringLiteral("Flag"), true);
    Registry::Value v;
    ASSERT_TRUE(Registry::GetValue(Registry::CurrentUser, kKey, QStringLiteral("Flag"), &v));
    EXPECT_EQ(v.type, static_cast<uint32_t>(Registry::TypeDword));
    EXPECT_EQ(v.data, Registry::EncodeDword(1));

    StoreUser(QStringLiteral("Two"), Registry::TypeDword, Registry::EncodeDword(2));
    EXPECT_TRUE(Settings::GetUserBoolean(QStringLiteral("Two"), false));
    Settings::SetUserBoolean(QStringLiteral("Flag"), false);
    // The default is the opposite of the stored value, so a stored false cannot be mistaken for a
    // missing value.
    EXPECT_FALSE(Settings::GetUserBoolean(QStringLiteral("Flag"), true));
    EXPECT_TRUE(Settings::GetUserBoolean(QStringLiteral("Missing"), true));
}

TEST_F(RegistryUtilsTest, UserValueOverridesTheMachineValue)
{
    // The default passed below is 9, which no row stores; a result of 9 therefore means that
    // neither hive had the value.
    struct Case
    {
        const char* what;
        int machine; // -1: none
        int user;
        unsigned expected;
    } cases[] = {
        {"neither", -1, -1, 9},
        {"machine only", 5, -1, 5},
        {"both", 5, 7, 7},
        {"user only", -1, 7, 7},
    };
    for (const Case& c : cases) {
        // All rows use the one name, so the reset has to come before the row's own writes; after
        // them it would remove the user value about to be read.
        Settings::ResetOverridable(QStringLiteral("Level"));
        if (c.machine >= 0)
            Settings::SetGlobalDword(QStringLiteral("Level"), static_cast<unsigned>(c.machine));
        if (c.user >= 0)
            Settings::SetUserDword(QStringLiteral("Level"), static_cast<unsigned>(c.user));
        EXPECT_EQ(Settings::GetOverridableDword(QStringLiteral("Level"), 9), c.expected) << c.what;
        // The stored numbers 5 and 7 are both non-zero and read as true. Only the "neither" row
        // falls back to false, which is why comparing with 9 gives the expected result.
        EXPECT_EQ(Settings::GetOverridableBoolean(QStringLiteral("Level"), false), c.expected != 9) << c.what;
    }
    RegistryUtils::WriteStringVariable(
        HKEY_LOCAL_MACHINE, kKey, QStringLiteral("Name"), QStringLiteral("machine"), REGISTRY_REDIRECTION_64);
    EXPECT_EQ(
        RegistryUtils::ReadOverridableStringVariable(kKey, QStringLiteral("Name"), QString(), REGISTRY_REDIRECTION_64),
        QStringLiteral("machine"));
    // 1 << 40 needs more than 32 bits. Cut to a dword it would become 0, the same as the default,
    // and the check would fail.
    RegistryUtils::WriteQwordVariable(
        HKEY_CURRENT_USER, kKey, QStringLiteral("Big"), 1ull << 40, REGISTRY_REDIRECTION_64);
    EXPECT_EQ(RegistryUtils::ReadOverridableQwordVariable(kKey, QStringLiteral("Big"), 0, REGISTRY_REDIRECTION_64),
        1ull << 40);
}

TEST_F(RegistryUtilsTest, ResetOverridableRemovesAUserOnlyValue)
{
    Settings::SetUserDword(QStringLiteral("Only"), 3);
    // The machine hive holds no such value at this point, and the reset must still remove the
    // user's. The key stays, since only the value is deleted.
    Settings::ResetOverridable(QStringLiteral("Only"));
    EXPECT_EQ(Settings::GetUserDword(QStringLiteral("Only"), 0), 0u);
    EXPECT_TRUE(Registry::KeyExists(Registry::CurrentUser, kKey));

    Settings::SetGlobalBoolean(QStringLiteral("G"), true);
    Settings::ResetGlobal(QStringLiteral("G"));
    EXPECT_FALSE(Settings::GetGlobalBoolean(QStringLiteral("G"), false));
    Settings::SetUserString(QStringLiteral("U"), QStringLiteral("x"));
    Settings::ResetUser(QStringLiteral("U"));
    EXPECT_EQ(Settings::GetUserString(QStringLiteral("U"), QStringLiteral("gone")), QStringLiteral("gone"));
}

TEST_F(RegistryUtilsTest, GlobalSubkeyIsBelowTheProductKey)
{
    // An empty subkey means the product key itself, so "Top" is found below by the getter that
    // takes no subkey.
    Settings::SetGlobalString(QString(), QStringLiteral("Top"), QStringLiteral("t"));
    Settings::SetGlobalString(QStringLiteral("A"), QStringLiteral("Inner"), QStringLiteral("i"));
    // 0x100000000 is one more than a dword can hold, so it comes back intact only if all 64 bits
    // are stored.
    Settings::SetGlobalQword(QStringLiteral("A"), QStringLiteral("Count"), 0x100000000ull);
    EXPECT_EQ(Settings::GetGlobalString(QStringLiteral("Top"), QString()), QStringLiteral("t"));
    // Reading by the full path shows where the value really lies, independently of how Settings
    // puts the path together.
    EXPECT_EQ(RegistryUtils::ReadStringVariable(HKEY_LOCAL_MACHINE, kKey + QStringLiteral("\\A"),
                  QStringLiteral("Inner"), QString(), REGISTRY_REDIRECTION_64),
        QStringLiteral("i"));
    EXPECT_EQ(Settings::GetGlobalString(QStringLiteral("A"), QStringLiteral("Inner"), QString()), QStringLiteral("i"));
    // The getter without a subkey looks in the product key only and does not search below it.
    EXPECT_EQ(Settings::GetGlobalString(QStringLiteral("Inner"), QStringLiteral("none")), QStringLiteral("none"));
    EXPECT_EQ(Settings::GetGlobalQword(QStringLiteral("A"), QStringLiteral("Count"), 0), 0x100000000ull);
    EXPECT_EQ(Settings::GetGlobalQword(QStringLiteral("Count"), 5), 5u);
}

TEST_F(RegistryUtilsTest, UnknownViewIsReportedAndActsAsTheSixtyFourBitView)
{
    QStringList boxes;
    // The sink holds a reference to the local list. It is removed before the assertions, because a
    // failing ASSERT returns at once and would otherwise leave the sink pointing at a list that no
    // longer exists.
    Platform::Desktop::SetSink([&](const QString&, const QString& text, int) { boxes.append(text); });
    RegistryUtils::WriteDwordVariable(
        HKEY_CURRENT_USER, kKey, QStringLiteral("V"), 4, static_cast<REGISTRY_REDIRECTION>(3));
    const unsigned read =
        RegistryUtils::ReadDwordVariable(HKEY_CURRENT_USER, kKey, QStringLiteral("V"), 0, REGISTRY_REDIRECTION_64);
    Platform::Desktop::SetSink(nullptr);
    EXPECT_EQ(read, 4u);
    // Exactly one message: the write with the unknown view reports it, and the read with a valid
    // view adds none.
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].contains(QStringLiteral("Unexpected switch value: 3"))) << qPrintable(boxes[0]);
}

TEST_F(RegistryUtilsTest, WithoutProductKeyValuesSitAtTheHiveRoot)
{
    Settings::InitializeSettings(QString());
    Settings::SetGlobalDword(QStringLiteral("RootValue"), 11);
    uint32_t v = 0;
    // In the raw call an empty path stands for the top of the hive, which is where Settings writes
    // when its product key is empty.
    EXPECT_TRUE(Registry::GetDword(Registry::LocalMachine, QString(), QStringLiteral("RootValue"), &v));
    EXPECT_EQ(v, 11u);
}

TEST_F(RegistryTest, CommandLineToolSetsShowsAndDeletesValues)
{
    // Each call is a separate process working on this test's root, so both sides meet only in the
    // hive files, and Registry calls made here must pick up what the tool has just changed. Exit
    // code and output are read after the process has ended; out may be null.
    auto run = [&](const QStringList& args, QByteArray* out = nullptr) {
        QProcess tool;
        tool.start(
            TestProgramPath(QStringLiteral("lunetra-reg")), QStringList{QStringLiteral("--root"), root_.Path()} + args);
        EXPECT_TRUE(tool.waitForFinished(10000));
        if (out)
            *out = tool.readAllStandardOutput();
        return tool.exitCode();
    };
    const QString key = QStringLiteral("Software\\Lunetra\\Lunetra Internet");
    EXPECT_EQ(run({QStringLiteral("set"), QStringLiteral("machine"), key, QStringLiteral("LogEnabled"),
                  QStringLiteral("dword"), QStringLiteral("0x10")}),
        0);
    EXPECT_EQ(run({QStringLiteral("set"), QStringLiteral("user"), key, QStringLiteral("Name"), QStringLiteral("sz"),
                  QStringLiteral("two words")}),
        0);
    // Exit code 2 marks an argument that cannot be parsed, as opposed to 1, which further down
    // means a missing value or a refused write.
    EXPECT_EQ(run({QStringLiteral("set"), QStringLiteral("user"), key, QStringLiteral("Bad"), QStringLiteral("dword"),
                  QStringLiteral("x")}),
        2);

    uint32_t v = 0;
    EXPECT_TRUE(Registry::GetDword(Registry::LocalMachine, key, QStringLiteral("LogEnabled"), &v));
    // The tool accepts hexadecimal input: 0x10 is stored as 16, and the dump below prints it in
    // decimal.
    EXPECT_EQ(v, 16u);
    QByteArray out;
    // The lookup uses "name", but the output shows the stored spelling "Name".
    EXPECT_EQ(run({QStringLiteral("get"), QStringLiteral("user"), key, QStringLiteral("name")}, &out), 0);
    EXPECT_EQ(out, QByteArray("Name = sz \"two words\"\n"));
    EXPECT_EQ(run({QStringLiteral("dump"), QStringLiteral("machine"), QStringLiteral("Software")}, &out), 0);
    EXPECT_TRUE(out.contains("[Software\\Lunetra\\Lunetra Internet]\nLogEnabled = dword 16\n")) << out.constData();

    EXPECT_EQ(run({QStringLiteral("delete"), QStringLiteral("machine"), QStringLiteral("Software\\Lunetra")}), 0);
    EXPECT_FALSE(Registry::KeyExists(Registry::LocalMachine, key));
    EXPECT_EQ(run({QStringLiteral("get"), QStringLiteral("machine"), key, QStringLiteral("LogEnabled")}), 1);

    // A hive cut short in its last line: what comes before the cut reads, and nothing is written
    // over it, so the rest is not lost for good.
    EXPECT_FALSE(Registry::IsDamaged(Registry::LocalMachine));
    // The order matters: "Third" is written last and so ends the file, leaving "Second" on a
    // complete line ahead of the cut. The endsWith check below confirms this layout before
    // anything is cut.
    for (const char* name : {"First", "Second", "Third"})
        ASSERT_EQ(run({QStringLiteral("set"), QStringLiteral("machine"), key, QLatin1String(name),
                      QStringLiteral("sz"), QStringLiteral("a value of some length")}),
            0);
    const QString hive = Registry::HivePath(Registry::LocalMachine);
    QFile file(hive);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray whole = file.readAll();
    file.close();
    ASSERT_TRUE(whole.endsWith("a value of some length\n")) << whole.constData();
    // Five bytes off the end takes "ngth" and the newline, so the last line stops in the middle of
    // its text.
    const QByteArray cut = whole.left(whole.size() - 5);
    ASSERT_TRUE(Platform::Files::WriteAtomically(hive, cut.constData(), cut.size()));
    EXPECT_TRUE(Registry::IsDamaged(Registry::LocalMachine));
    EXPECT_EQ(run({QStringLiteral("get"), QStringLiteral("machine"), key, QStringLiteral("Second")}, &out), 0);
    EXPECT_EQ(run({QStringLiteral("set"), QStringLiteral("machine"), key, QStringLiteral("Fourth"),
                  QStringLiteral("dword"), QStringLiteral("1")}),
        1);
    // Opened anew by path, so it reads whatever file now bears the hive's name, even if a write
    // had put a new one in its place.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), cut);
}
