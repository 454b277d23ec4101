// The platform's programs answer --help with their usage and an unknown option with an error.
#include "TestPrograms.h"

#include <QProcess>

#include <gtest/gtest.h>

namespace {

TEST(ProgramHelpTest, HelpPrintsTheUsageAndUnknownOptionsFail)
{
    for (const char* program : {"lunetra-service-host", "lunetra-reg"}) {
        SCOPED_TRACE(program);
        QProcess help;
        // waitForFinished also returns false when the program could not be started, so a missing
        // binary ends the test here instead of leaving the later checks to judge an exit that
        // never happened.
        help.start(TestProgramPath(program), {"--help"});
        ASSERT_TRUE(help.waitForFinished(30000));
        EXPECT_EQ(help.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(help.exitCode(), 0);
        EXPECT_TRUE(help.readAllStandardOutput().startsWith("usage: ")) << program;

        QProcess wrong;
        wrong.start(TestProgramPath(program), {"--no-such-option"});
        ASSERT_TRUE(wrong.waitForFinished(30000));
        EXPECT_NE(wrong.exitCode(), 0);
        // The message has to repeat the option as typed, and on standard error only.
        EXPECT_TRUE(wrong.readAllStandardError().contains("unknown option --no-such-option"));
        EXPECT_TRUE(wrong.readAllStandardOutput().isEmpty());
    }
}

}
