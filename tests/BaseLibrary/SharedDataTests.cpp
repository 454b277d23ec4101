#include "SharedData/SharedData.h"

#include "System/DynamicLibrary.h"

#include <gtest/gtest.h>

// Each library binds its own functions and type descriptions to itself; a variable must still be
// the one object wherever it is used.
TEST(SharedDataTest, VariablesAreOneObjectInTheProgramItsLibrariesAndAModuleLoadedByName)
{
    Tovik::System::DynamicLibrary module(QStringLiteral("Tovik.SharedDataModule.dll"));
    ASSERT_TRUE(module.IsLoaded());
    SharedDataModuleAddresses fromModule = nullptr;
    ASSERT_TRUE(module.TryGetFunction("SharedDataModule", fromModule));

    const SharedData::Addresses program{&SharedData::InlineStatic(), &SharedData::Registry<int>::entries,
        &SharedData::variable, &SharedData::Announcer::staticMetaObject};
    const struct
    {
        const char* where;
        SharedData::Addresses seen;
    } cases[] = {{"first library", SharedData::First()}, {"second library", SharedData::Second()},
        {"module", fromModule()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        EXPECT_EQ(c.seen.inlineStatic, program.inlineStatic);
        EXPECT_EQ(c.seen.templateStatic, program.templateStatic);
        EXPECT_EQ(c.seen.variable, program.variable);
        EXPECT_EQ(c.seen.metaObject, program.metaObject);
    }
    // A write through one library is what the others read.
    ++*SharedData::First().inlineStatic;
    EXPECT_EQ(*SharedData::Second().inlineStatic, SharedData::InlineStatic());
}

// A text the module made from a constant it shares with a library stays readable once the module
// is unloaded.
TEST(SharedDataTest, ConstantTextOfAnInlineFunctionOutlivesTheModuleThatUsedIt)
{
    QString text;
    {
        Tovik::System::DynamicLibrary module(QStringLiteral("Tovik.SharedDataModule.dll"));
        ASSERT_TRUE(module.IsLoaded());
        SharedDataModuleTextFunction fromModule = nullptr;
        ASSERT_TRUE(module.TryGetFunction("SharedDataModuleText", fromModule));
        fromModule(&text);
    }
    EXPECT_EQ(text, SharedData::FirstText());
}
