/*
 * Loads copies of one small shared library through DynamicLibrary and then asks the dynamic loader
 * itself whether each file is in the process, so that the class's own answer is not the only
 * proof. Copy puts the library under fresh names in folders of the test's root, which lets a test
 * decide where a file can be found. The tests follow a library from name translation through
 * function lookup, a failed load and a second load to its release.
 */
#include "System/DynamicLibrary.h"

#include "LoggedTest.h"
#include "TestPrograms.h"

#include <QDir>
#include <QFile>

#include <dlfcn.h>
#include <unistd.h>

using namespace Tovik::System;

namespace {

const QString kName = QStringLiteral("Tovik.TestLibrary.dll");

QString BuiltLibrary() { return TestProgramPath(QStringLiteral("Tovik.TestLibrary.so")); }

// Whether the file is mapped in this process, without loading it.
bool IsMapped(const QString& file)
{
    // RTLD_NOLOAD yields a handle only for a file that is already loaded. That handle counts as
    // one more reference, so it is closed again; otherwise the probe itself would keep the library
    // mapped.
    void* handle = ::dlopen(QFile::encodeName(file).constData(), RTLD_NOW | RTLD_NOLOAD);
    if (handle)
        ::dlclose(handle);
    return handle != nullptr;
}

// Non-null start values for the function pointers: a null afterwards proves that a failed lookup
// cleared the pointer.
int Placeholder(int, int) { return 0; }
void PlaceholderVoid() { }

class DynamicLibraryTest : public LoggedTest
{
protected:
    // A copy of the test library under another name, in a folder of the root.
    QString Copy(const QString& folder, const QString& fileName)
    {
        QDir().mkpath(root_.File(folder));
        const QString target = root_.File(folder + QLatin1Char('/') + fileName);
        EXPECT_TRUE(QFile::copy(BuiltLibrary(), target));
        return target;
    }
};

}

TEST_F(DynamicLibraryTest, WindowsStyleNameLoadsFromTheProgramFolderAndResolvesFunctions)
{
    // The name ends in .dll while the built file ends in .so, so loading works only if the
    // extension is translated.
    DynamicLibrary library(kName);
    ASSERT_TRUE(library.IsLoaded());
    EXPECT_TRUE(IsMapped(BuiltLibrary()));

    int (*add)(int, int) = nullptr;
    ASSERT_TRUE(library.TryGetFunction("TestLibraryAdd", add));
    EXPECT_EQ(add(2, 3), 5);

    void (*missing)() = &PlaceholderVoid;
    EXPECT_FALSE(library.TryGetFunction(QStringLiteral("NoSuchFunction"), missing));
    EXPECT_EQ(missing, nullptr);

    library.Unload();
    EXPECT_FALSE(library.IsLoaded());
    add = &Placeholder;
    EXPECT_FALSE(library.TryGetFunction("TestLibraryAdd", add));
    EXPECT_EQ(add, nullptr);
}

TEST_F(DynamicLibraryTest, GivenFolderIsUsedAndCurrentFolderNever)
{
    const QString inFolder = Copy(QStringLiteral("vendor"), QStringLiteral("Vendor.Sdk.so"));
    // Only the last extension may change: Vendor.Sdk.dll has to become Vendor.Sdk.so, not
    // Vendor.so.
    DynamicLibrary byPath(root_.File(QStringLiteral("vendor/Vendor.Sdk.dll")));
    EXPECT_TRUE(byPath.IsLoaded());
    EXPECT_TRUE(IsMapped(inFolder));

    Copy(QStringLiteral("cwd"), QStringLiteral("Only.InCurrentFolder.so"));
    const QString saved = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(root_.File(QStringLiteral("cwd"))));
    DynamicLibrary bare(QStringLiteral("Only.InCurrentFolder.dll"));
    DynamicLibrary relative(QStringLiteral("./Only.InCurrentFolder.dll"));
    // Restored before the checks, because the current folder belongs to the whole process.
    QDir::setCurrent(saved);
    EXPECT_FALSE(bare.IsLoaded());
    EXPECT_FALSE(relative.IsLoaded());
}

TEST_F(DynamicLibraryTest, MissingLibraryIsLoggedAndLeavesNothingLoaded)
{
    DynamicLibrary library;
    EXPECT_FALSE(library.Load(QStringLiteral("NoSuchLibrary.dll")));
    EXPECT_FALSE(library.IsLoaded());
    EXPECT_TRUE(Log().contains(QStringLiteral("ERROR Failed to load: NoSuchLibrary.so ("))) << qPrintable(Log());
}

TEST_F(DynamicLibraryTest, SecondLoadFreesTheFirstOnlyWithAutoUnload)
{
    // Separate copies are needed, since the loader treats one file opened twice as a single
    // library.
    const QString first = Copy(QStringLiteral("a"), QStringLiteral("First.so"));
    const QString second = Copy(QStringLiteral("a"), QStringLiteral("Second.so"));
    const QString third = Copy(QStringLiteral("a"), QStringLiteral("Third.so"));

    DynamicLibrary library(first);
    ASSERT_TRUE(library.Load(second));
    EXPECT_FALSE(IsMapped(first));
    EXPECT_TRUE(IsMapped(second));

    library.SetAutoUnload(false);
    ASSERT_TRUE(library.Load(third));
    EXPECT_TRUE(IsMapped(second)); // kept: its handle is dropped, not freed
    {
        DynamicLibrary kept(first);
        // The destructor obeys the switch too, so First.so outlives the block.
        kept.SetAutoUnload(false);
    }
    EXPECT_TRUE(IsMapped(first));
    // An explicit Unload frees the current library even with automatic unloading off.
    library.Unload();
    EXPECT_FALSE(IsMapped(third));
}
