#include "System/ProgramSwitches.h"

#include <QByteArray>
#include <QList>
#include <QMutex>

#include <cstdio>
#include <cstdlib>

namespace Tovik {
namespace System {

namespace {

bool IsDashSwitch(const QString& argument) { return argument.size() > 1 && argument.startsWith(QLatin1Char('-')); }

QString ProgramName(const char* path)
{
    const QString whole = QString::fromLocal8Bit(path ? path : "");
    return whole.mid(whole.lastIndexOf(QLatin1Char('/')) + 1);
}

}

int ProgramSwitches::Check(int argc, char** argv, const char* usage, const QList<QString>& known)
{
    for (int i = 1; i < argc; ++i) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        if (!IsDashSwitch(argument))
            return kContinue;
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
            std::fputs(usage, stdout);
            std::fflush(stdout);
            return 0;
        }
        if (argument == QLatin1String("--"))
            return kContinue;
        // A switch that takes a value is given as "--name=value".
        const QString name = argument.section(QLatin1Char('='), 0, 0);
        if (!known.contains(name))
            return Refuse(argv[0], QStringLiteral("unknown switch ") + argument);
    }
    return kContinue;
}

int ProgramSwitches::Refuse(const char* program, const QString& what)
{
    std::fprintf(stderr, "%s: %s (see --help)\n", ProgramName(program).toLocal8Bit().constData(),
        what.toLocal8Bit().constData());
    std::fflush(stderr);
    return kUsageError;
}

namespace {

// One guard at a time: the handler is process-wide.
struct GuardState
{
    QMutex mutex;
    QtMessageHandler previous = nullptr;
    QByteArray program;
    // A message kept without its context, whose strings need not outlive the call.
    struct Held
    {
        QtMsgType type;
        QString text;
    };
    QList<Held> held;
};

GuardState& State()
{
    static GuardState state;
    return state;
}

void Guarding(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    GuardState& state = State();
    QMutexLocker locker(&state.mutex);
    if (type == QtFatalMsg && !text.contains(QLatin1String("platform plugin"), Qt::CaseInsensitive)) {
        // Not the window system: the toolkit's own report and abort.
        const QMessageLogContext none;
        for (const GuardState::Held& message : state.held)
            state.previous(message.type, none, message.text);
        state.previous(type, context, text);
        return;
    }
    if (type != QtFatalMsg) {
        state.held.append({type, text});
        return;
    }
    // The toolkit cannot go on: its platform plug-in found no window system.
    const QString display = qEnvironmentVariable("DISPLAY");
    const QString wayland = qEnvironmentVariable("WAYLAND_DISPLAY");
    QString where;
    if (!display.isEmpty())
        where = QStringLiteral("cannot connect to the display ") + display;
    else if (!wayland.isEmpty())
        where = QStringLiteral("cannot connect to the Wayland display ") + wayland;
    else
        where = QStringLiteral("no display: DISPLAY and WAYLAND_DISPLAY are not set");
    std::fprintf(stderr, "%s: %s; it needs a desktop session (or QT_QPA_PLATFORM=offscreen)\n",
        state.program.constData(), where.toLocal8Bit().constData());
    std::fflush(stderr);
    // Qt would abort next; nothing of this start is worth unwinding.
    std::_Exit(DisplayGuard::kNoDisplayExitCode);
}

}

DisplayGuard::DisplayGuard(const char* program)
{
    GuardState& state = State();
    QMutexLocker locker(&state.mutex);
    state.program = ProgramName(program).toLocal8Bit();
    state.held.clear();
    state.previous = qInstallMessageHandler(Guarding);
}

DisplayGuard::~DisplayGuard() { Release(); }

void DisplayGuard::Release()
{
    if (!held_)
        return;
    held_ = false;
    GuardState& state = State();
    QList<GuardState::Held> held;
    QtMessageHandler previous = nullptr;
    {
        QMutexLocker locker(&state.mutex);
        qInstallMessageHandler(state.previous);
        // Qt hands back its own default handler, never null.
        previous = state.previous;
        held.swap(state.held);
    }
    // The start went on: what the toolkit said on the way is said now, as it would have been.
    const QMessageLogContext none;
    for (const GuardState::Held& message : held)
        previous(message.type, none, message.text);
}

}
}
