#pragma once

#include "Localization/Language.h"
#include "System/CriticalSection.h"

#include <QList>
#include <QString>

class QIcon;
class QLabel;
class QPixmap;

namespace Tovik {
namespace Localization {

// The base of the resource catalogues: a derived catalogue keeps one cache member per resource
// (null until loaded) and fills it through a loader of this base on first use. A failed load
// leaves the member null and is tried again by the next call.
class ResourceManagerBase
{
public:
    ResourceManagerBase(const ResourceManagerBase&) = delete;
    ResourceManagerBase& operator=(const ResourceManagerBase&) = delete;
    virtual ~ResourceManagerBase();

    LANGUAGE GetLanguage() const { return language_; }
    // Loaded resources stay as they are.
    void SetLanguage(LANGUAGE language) { language_ = language; }

    // A picture file read in the format its suffix names, so that no image plug-in is loaded to be
    // asked whether it reads that format too; the content decides only when that fails (the default
    // art is SVG under PNG names). Files that several callers name are decoded once.
    static QPixmap ReadPixmap(const QString& fileName);
    // The pictures that a style sheet's url(...) entries and a rich-text label's <img> tags name,
    // decoded ahead in the format each suffix names and left where Qt looks for them first (the
    // pixmap cache under the key of its file loading; the label's document): Qt itself reads them
    // without a format and loads every image plug-in to ask each whether it reads the file. A
    // picture its named format does not read is left to Qt. Both give the pictures they left.
    static QList<QPixmap> PrimeStyleSheetPictures(const QString& styleSheet);
    static QList<QPixmap> PrimeRichTextPictures(QLabel* label);

protected:
    explicit ResourceManagerBase(LANGUAGE language);

    // Every image of the file (an icon file may hold several sizes) becomes one size of the icon.
    // Icons and pixmaps are made on the GUI thread only: a load asked elsewhere is reported and
    // the member stays null.
    const QIcon& LazyInitIcon(QIcon& icon, const QString& fileName);
    const QPixmap& LazyInitPixmap(QPixmap& pixmap, const QString& fileName);
    // The whole file as UTF-8. Any thread.
    const QString& LazyInitText(QString& text, const QString& fileName);
    // Any thread.
    const QString& LazyInitString(QString& string, const char* utf8);

private:
    // Every loader tests and fills its member under this lock: a member that another thread is
    // filling cannot be read half-made, and each resource is loaded once.
    System::CriticalSection lock_;
    LANGUAGE language_;
};

}
}
