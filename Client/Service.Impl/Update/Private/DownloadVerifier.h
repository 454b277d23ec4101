#pragma once

#include "Update/Private/UpdateRegistry.h"

#include "System/CriticalSection.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace Tovik {
namespace Update {
namespace Private {

// Checks the files of one download before anything of it is installed: each file's digest must
// match both the download's item records and the index, and while security is on every Package and
// Updater must carry a signature by a certificate of the index that the update trust accepts.
class DownloadVerifier
{
public:
    typedef std::function<bool()> CancelQuery;

    // records: the item records of the download folder; index: the index of the last check, read
    // under indexLock. A digest of 64 hexadecimal digits is taken as SHA-256, any other as MD5;
    // signatures may be made over SHA-1 or SHA-256.
    static bool VerifyDownloadedFiles(const QString& downloadFolder, const QStringList& ids,
        const UpdateRegistry& records, const UpdateRegistry& index, System::CriticalSection& indexLock,
        const CancelQuery& isCanceled);
};

}
}
}
