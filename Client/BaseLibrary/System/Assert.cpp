/*
 * Builds the text of failed checks and notices and shows it on the desktop. Failed checks and
 * unexpected switch values meet in ShowAssertMessage, which also logs them, while information
 * messages are only shown. The enabled switch is tested before a failed check is reported, not
 * inside the functions that show messages.
 */
#include "System/Assert.h"

#include "System/DateTime.h"
#include "System/Logger.h"

#include "Platform/Desktop.h"

namespace Tovik {
namespace System {

// Reporting starts switched off; checks still return their result until SetEnabled(true) is
// called.
std::atomic<bool> Assert::isEnabled_{false};

namespace {

QString BoxText(const QString& message)
{
    StringBuilder text;
    text << DateTime::Now().FormatIso(true) << ":";
    text.WriteLine();
    text.WriteLine();
    text << message;
    return text;
}

}

QString Assert::FormatFileName(const QString& path)
{
    // A missing separator gives -1, so the larger index is the last separator of either kind:
    // "a/b\c.cpp" gives "c.cpp".
    const int cut = qMax(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return cut < 0 ? path : path.mid(cut + 1);
}

bool Assert::AlarmIfHelperFunction(bool condition, const QString& conditionText, const QString& fileName, int line)
{
    // Only the report depends on the switch; the caller gets the same result either way.
    if (!IsEnabled())
        return condition;
    if (!condition)
        return false;
    StringBuilder text;
    text << fileName << "(" << line << "):";
    text.WriteLine();
    text << "Unexpected condition: " << conditionText;
    ShowAssertMessage(text);
    return true;
}

void Assert::ShowAssertMessage(const QString& message)
{
    const QString box = BoxText(message);
    // The log gets the bare message; the time heading is only for the box.
    TOVIK_LOG_ERROR("ASSERT: " << message);
    Platform::Desktop::ShowMessage(QStringLiteral("TOVIK ASSERT"), box, Platform::Desktop::IconError);
}

void Assert::ShowInfoMessage(const QString& message)
{
    Platform::Desktop::ShowMessage(QStringLiteral("TOVIK INFO"), BoxText(message), Platform::Desktop::IconInformation);
}

void Assert::ReportUnexpectedSwitchValue(const QString& fileName, int line, const QString& value)
{
    StringBuilder text;
    text << fileName << "(" << line << "):";
    text.WriteLine();
    text << "Unexpected switch value: " << value;
    ShowAssertMessage(text);
}

}
}
