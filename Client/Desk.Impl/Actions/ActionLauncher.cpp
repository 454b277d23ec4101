#include "ActionLauncher.h"

#include "System/Environment.h"

#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>

namespace Tovik {

namespace {
ActionLauncher desktopLauncher;
ActionLauncher* current = nullptr;
}

bool ActionLauncher::CanUserElevate() { return System::Environment::CanUserElevate(); }

bool ActionLauncher::StartDetached(const QString& program, const QStringList& arguments)
{
    return QProcess::startDetached(program, arguments);
}

QString ActionLauncher::FindProgram(const QString& name) { return QStandardPaths::findExecutable(name); }

bool ActionLauncher::OpenUrl(const QUrl& url) { return QDesktopServices::openUrl(url); }

ActionLauncher& ActionLauncher::Instance() { return current != nullptr ? *current : desktopLauncher; }

void ActionLauncher::SetInstance(ActionLauncher* launcher) { current = launcher; }

}
