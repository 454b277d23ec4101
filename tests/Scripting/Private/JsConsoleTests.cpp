/*
 * Runs console calls as script and checks the text they leave in the log. The cases cover the
 * level column, the call stack that follows an error, and the silence while logging is off.
 */
#include "System/Assert.h"
#include "System/Logger.h"

#include "ScriptingFixture.h"

#include <QRegularExpression>
#include <QStringList>

namespace {

using JsConsoleTest = ScriptingFixture;

TEST_F(JsConsoleTest, LevelsAndPrefix)
{
    // Only warn fills the level column here; the other three leave it blank at the same width, so
    // the category stays aligned.
    Eval("console.log('l'); console.debug('d'); console.info('i'); console.warn('careful');");
    const QString log = Log();
    for (const char* line :
        {"      SCRIPTING: l\r\n", "      SCRIPTING: d\r\n", "      SCRIPTING: i\r\n", "WARN  SCRIPTING: careful\r\n"})
        EXPECT_TRUE(log.contains(QLatin1String(line))) << line << "\n" << log.toStdString();
}

TEST_F(JsConsoleTest, ErrorWritesTheLineThenTheCallersStack)
{
    Eval("function f() { console.error('bad'); }\nf();");
    const QStringList lines = Log().split("\r\n", Qt::SkipEmptyParts);
    int at = -1;
    for (int i = 0; i < lines.size(); ++i) {
        if (lines.at(i).endsWith("ERROR SCRIPTING: bad"))
            at = i;
    }
    ASSERT_GE(at, 0) << lines.join("\n").toStdString();
    ASSERT_GT(lines.size(), at + 1);
    // The stack starts at f, the function that called console.error, not at the console function
    // itself.
    EXPECT_TRUE(lines.at(at + 1).contains(QRegularExpression("      SCRIPTING:         f\\(\\) at")))
        << lines.at(at + 1).toStdString();
    // Everything after the message up to the end of the log must be a stack line, and the frame
    // without a script line is left out.
    for (int i = at + 1; i < lines.size(); ++i) {
        EXPECT_TRUE(lines.at(i).contains("SCRIPTING:         ")) << lines.at(i).toStdString();
        EXPECT_FALSE(lines.at(i).contains("<global>() at -1"));
    }
}

TEST_F(JsConsoleTest, NothingIsWrittenWhileLoggingIsOff)
{
    Tovik::System::Logger::GetInstance()->SetLogEnabled(false);
    Eval("console.log('quiet'); console.error('quiet too');");
    // The logger is one shared instance, so it has to be switched on again for whatever runs next.
    Tovik::System::Logger::GetInstance()->SetLogEnabled(true);
    EXPECT_FALSE(Log().contains("quiet"));
}

}
