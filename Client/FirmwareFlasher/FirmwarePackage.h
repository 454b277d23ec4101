#pragma once

#include <QString>
#include <QStringList>

namespace Tovik {

// What the command line names: a package folder holding the vendor's flashing tool, or the tool
// itself with its own arguments. Either way the tool's folder must be a signed folder whose
// manifest verifies against the product's trust store, and the folder, the tool and everything in
// the folder must belong to root or to the user running the flasher and be writable by no one else:
// the tool runs with the rights of whoever flashes the modem.
class FirmwarePackage
{
public:
    enum Result
    {
        Accepted,
        NoArgument,     // usage text
        NotFound,       // DirectoryNotExistText
        NoExecutable,   // DirectoryEmptyText
        InvalidContent, // DirectoryInvalidContentText: several executables, or the folder is not trusted
    };

    // arguments: the command line without the program itself.
    Result Check(const QStringList& arguments);

    const QString& Program() const { return program_; }
    const QStringList& Arguments() const { return arguments_; }
    const QString& WorkingDir() const { return workingDir_; }

private:
    static bool IsTrustedFolder(const QString& folder, const QString& tool);

    QString program_;
    QStringList arguments_;
    QString workingDir_;
};

}
