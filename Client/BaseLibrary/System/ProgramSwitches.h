#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

namespace Tovik {
namespace System {

// What a program of the product says about its own command line before it needs anything else,
// least of all a window system: "--help" (or "-h") prints its usage on standard output, and an
// argument that looks like a switch ("-x", "--x") it does not know is named on standard error.
class ProgramSwitches
{
public:
    // Exit code of a command line the program cannot run.
    static const int kUsageError = 2;
    // Returned by Check when the program goes on.
    static const int kContinue = -1;

    // usage: the whole text "--help" prints; known: the dash switches the program takes besides
    // "--help" and "-h". Only the arguments after the program's own path are looked at, and from
    // the first argument that is not a dash switch on, none are (a package folder or a tool's own
    // arguments follow). Returns kContinue, 0 after the usage, kUsageError for an unknown switch.
    static int Check(int argc, char** argv, const char* usage, const QList<QString>& known = {});

    // The usage error: "<program>: <what> (see --help)" on standard error; kUsageError.
    static int Refuse(const char* program, const QString& what);
};

// Held while a program constructs its application object: when no window system can be reached
// (no display, or one that refuses the connection), the program ends with one line that says so
// on standard error and exit code 1, instead of the toolkit's abort and its advice to reinstall.
// The toolkit's own messages of a successful start are passed on when the guard goes.
class DisplayGuard
{
public:
    explicit DisplayGuard(const char* program);
    ~DisplayGuard();
    // Ends the guard before the end of its scope.
    void Release();

    static const int kNoDisplayExitCode = 1;

private:
    Q_DISABLE_COPY(DisplayGuard)
    bool held_ = true;
};

}
}
