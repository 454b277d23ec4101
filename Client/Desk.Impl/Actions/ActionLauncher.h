#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

namespace Tovik {

// What the client's actions ask of the desktop: rights, programs and URLs. Programs start
// from an argument vector, never through a shell. Tests install a recording stand-in.
class ActionLauncher
{
public:
    virtual ~ActionLauncher() = default;

    virtual bool CanUserElevate();
    virtual bool StartDetached(const QString& program, const QStringList& arguments);
    // The absolute path of an installed program, or empty.
    virtual QString FindProgram(const QString& name);
    virtual bool OpenUrl(const QUrl& url);

    static ActionLauncher& Instance();
    // Null restores the desktop's own; the caller keeps ownership.
    static void SetInstance(ActionLauncher* launcher);
};

}
