#pragma once

#include <QString>
#include <QStringList>

namespace Tovik {
namespace Update {

// The content folders of the install folder and the per-process markers that hold one in use, as
// the service and its helper programs share them under the content lock.
class ContentUsage
{
public:
    // "Content" unless a "Content.*" name compares greater: numbers in the names by their value
    // ("Content.10" after "Content.9"), the rest case-insensitively.
    static QString ChooseFolderName(const QStringList& contentFolderNames);
    // The machine-wide folder of the markers, one sub-folder per content folder.
    static QString UsageRoot();
    // The marker is ours only when we made it: created exclusively, so an entry someone else put
    // there (a link above all) is neither followed nor written through. One that an earlier process
    // of our user left under the same name marks the folder all the same.
    static bool CreateMarker(const QString& path, QString* error);
};

}
}
