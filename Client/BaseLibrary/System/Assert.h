#pragma once

#include "System/StringBuilder.h"

#include <QString>

#include <atomic>
#include <type_traits>

namespace Tovik {
namespace System {

// Assertions that never stop the program: a failed check is reported when enabled, and the result
// is handed back so the caller takes its fallback path either way.
class Assert
{
public:
    // Any thread may test the switch while another one sets it.
    static void SetEnabled(bool enabled) { isEnabled_.store(enabled, std::memory_order_relaxed); }
    static bool IsEnabled() { return isEnabled_.load(std::memory_order_relaxed); }

    static QString FormatFileName(const QString& path);
    static bool AlarmIfHelperFunction(bool condition, const QString& conditionText, const QString& fileName, int line);

    template <typename T>
    static bool AlarmIfNotEqual(
        const T& actual, const T& expected, const QString& expressionText, const QString& fileName, int line)
    {
        const bool differs = !(actual == expected);
        if (IsEnabled() && differs) {
            StringBuilder text;
            text << fileName << "(" << line << "):";
            text.WriteLine();
            text << "Unexpected value in expression.";
            text.WriteLine();
            text << "Expression: " << expressionText;
            text.WriteLine();
            text << "Expected value: " << expected;
            text.WriteLine();
            text << "Actual value: " << actual;
            text.WriteLine();
            ShowAssertMessage(text);
        }
        return differs;
    }

    static void ShowAssertMessage(const QString& message);
    static void ShowInfoMessage(const QString& message);
    // The "Unexpected switch value: " report, shown whether assertions are enabled or not.
    static void ReportUnexpectedSwitchValue(const QString& fileName, int line, const QString& value);
    // A switch value as a number: negative values stay negative, enumerations show their number.
    template <typename T> static QString SwitchValueText(T value)
    {
        using Number =
            typename std::conditional<std::is_enum<T>::value, std::underlying_type<T>, std::common_type<T>>::type::type;
        return QString::number(
            static_cast<typename std::conditional<std::is_signed<Number>::value, long long, unsigned long long>::type>(
                value));
    }

    static std::atomic<bool> isEnabled_;
};

}
}

// The source file's name without its folders, as alarms name it. An alarm's arguments are built
// even when it does not fire, so the compiler makes the name where it can.
#ifdef __FILE_NAME__
#define TOVIK_SOURCE_FILE_NAME QStringLiteral(__FILE_NAME__)
#else
#define TOVIK_SOURCE_FILE_NAME ::Tovik::System::Assert::FormatFileName(QStringLiteral(__FILE__))
#endif

#define TOVIK_ALARM_IF(condition)                                                                                      \
    ::Tovik::System::Assert::AlarmIfHelperFunction(                                                                    \
        (condition), QStringLiteral(#condition), TOVIK_SOURCE_FILE_NAME, __LINE__)

#define TOVIK_ALARM_IF_NOT_EQUAL(actual, expected)                                                                     \
    ::Tovik::System::Assert::AlarmIfNotEqual(                                                                          \
        (actual), (expected), QStringLiteral(#actual), TOVIK_SOURCE_FILE_NAME, __LINE__)

#define TOVIK_UNEXPECTED_SWITCH_VALUE(value)                                                                           \
    ::Tovik::System::Assert::ReportUnexpectedSwitchValue(                                                              \
        TOVIK_SOURCE_FILE_NAME, __LINE__, ::Tovik::System::Assert::SwitchValueText(value))
