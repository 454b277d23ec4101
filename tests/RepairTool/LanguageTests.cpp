/*
 * Stores a machine value, a user value, both or neither, and checks which language GetLanguage
 * picks. Each row gets its own TestRoot and newly initialised settings before anything is written.
 */
#include "TestRoot.h"
#include "TroubleshooterApplication.h"

#include "System/Settings.h"

using Tovik::TroubleshooterApplication;
using Tovik::Localization::LANGUAGE;
using Tovik::Localization::LANGUAGE_English;
using Tovik::Localization::LANGUAGE_Russian;
using Tovik::System::Settings;

namespace {

struct LanguageCase
{
    int machine; // -1: no value
    int user;
    LANGUAGE expected;
};

// With no choice stored the program speaks the client's first language, Russian.
TEST(TroubleshooterLanguage, UserValueOverridesMachineAndNoChoiceGivesTheClientsLanguage)
{
    const LanguageCase cases[] = {
        {-1, -1, LANGUAGE_Russian},
        {2, -1, LANGUAGE_Russian},
        {1, -1, LANGUAGE_English},
        {2, 1, LANGUAGE_English},
        {1, 2, LANGUAGE_Russian},
        {-1, 3, LANGUAGE_Russian},
        {1, 0, LANGUAGE_Russian},
    };
    for (const LanguageCase& c : cases) {
        TestRoot root;
        Settings::InitializeSettings(QStringLiteral("Software\\Lunetra\\Lunetra Internet"));
        // A negative number skips the write, so -1 tests a value that is absent, while 0 is stored
        // like any other. Row {1, 0} shows the difference: the user's 0 still hides the machine's
        // 1, and Russian comes out instead of English.
        if (c.machine >= 0)
            Settings::SetGlobalDword(QStringLiteral("Language"), unsigned(c.machine));
        if (c.user >= 0)
            Settings::SetUserDword(QStringLiteral("Language"), unsigned(c.user));
        EXPECT_EQ(TroubleshooterApplication::GetLanguage(), c.expected) << c.machine << " " << c.user;
    }
}

}
