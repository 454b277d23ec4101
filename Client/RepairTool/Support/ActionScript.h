#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

namespace Tovik {
namespace Support {

// The temporary shell script through which a repair action runs: written by this process alone
// into a folder only its user may enter, and started from an argument list.
class ActionScript
{
public:
    // How many script names a process cycles through.
    static const int NameCount = 21;

    // The script: change into the folder given as the first argument, export each context value
    // whose key is a shell name (single-quoted, line ends dropped), then the command as it stands.
    static QByteArray Build(const QMap<QString, QString>& context, const QString& command);
    // The value as one single-quoted shell word that cannot leave its line.
    static QString Quote(const QString& value);
    // The next script name of this process; after NameCount names the first comes again.
    static QString TakeName();
    // Writes the text as a new file of the private folder; empty path and the reason on failure.
    static QString Write(const QString& name, const QByteArray& text, QString* error);
    // True when nobody but this user could have written or replaced the file.
    static bool IsPrivateFile(const QString& path);
    // The folder of this process's scripts, made on first use; empty when it cannot be made.
    static QString Folder();
    // Forgets the folder and the name counter (tests).
    static void Reset();
};

}
}
