#include "Localization/ResourceManagerBase.h"

#include "GuiUnits/Private/GuiThread.h"
#include "Localization/Private/LazyIcon.h"
#include "System/Assert.h"
#include "System/Lock.h"

#include <QColor>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QPixmap>
#include <QPixmapCache>

#include <algorithm>

namespace Tovik {
namespace Localization {

namespace {

// The colour-table index of every pixel of a one-byte or one-bit (most significant bit first)
// picture, or -1 when the pixels differ or the picture has no table.
int SoleIndex(const QImage& image)
{
    const int width = image.width();
    if (image.isNull() || width == 0)
        return -1;
    if (image.format() == QImage::Format_Indexed8) {
        const uchar first = image.constScanLine(0)[0];
        for (int y = 0; y < image.height(); ++y) {
            const uchar* line = image.constScanLine(y);
            if (std::any_of(line, line + width, [first](uchar index) { return index != first; }))
                return -1;
        }
        return first;
    }
    if (image.format() == QImage::Format_Mono) {
        const int bit = image.constScanLine(0)[0] >> 7;
        const uchar full = bit ? 0xFF : 0x00;
        const int bytes = width / 8;
        // The bits past the width are padding of any value.
        const uchar tail = uchar(0xFF << (8 - width % 8));
        for (int y = 0; y < image.height(); ++y) {
            const uchar* line = image.constScanLine(y);
            if (std::any_of(line, line + bytes, [full](uchar eight) { return eight != full; }))
                return -1;
            if (width % 8 && (line[bytes] & tail) != (full & tail))
                return -1;
        }
        return bit;
    }
    return -1;
}

}

QPixmap ResourceManagerBase::ReadPixmap(const QString& fileName)
{
    const QString key = QStringLiteral("Tovik.Localization:") + fileName;
    QPixmap pixmap;
    if (QPixmapCache::find(key, &pixmap))
        return pixmap;
    QImageReader reader(fileName, QFileInfo(fileName).suffix().toLower().toLatin1());
    reader.setAutoDetectImageFormat(false);
    QImage image = reader.read();
    if (image.isNull()) {
        QImageReader anyFormat(fileName);
        image = anyFormat.read();
    }
    // A picture of one colour (a plain window's background) is filled at once instead of converted
    // pixel by pixel.
    const int index = SoleIndex(image);
    if (index >= 0 && index < image.colorCount()) {
        pixmap = QPixmap(image.size());
        pixmap.fill(QColor::fromRgba(image.color(index)));
        pixmap.setDevicePixelRatio(image.devicePixelRatio());
    } else {
        pixmap = QPixmap::fromImage(std::move(image));
    }
    if (!pixmap.isNull())
        QPixmapCache::insert(key, pixmap);
    return pixmap;
}

ResourceManagerBase::ResourceManagerBase(LANGUAGE language)
    : language_(language)
{
}

ResourceManagerBase::~ResourceManagerBase() = default;

const QIcon& ResourceManagerBase::LazyInitIcon(QIcon& icon, const QString& fileName)
{
    System::Lock lock(lock_);
    if (!icon.isNull() || TOVIK_ALARM_IF_OFF_GUI_THREAD())
        return icon;
    // Read whole, so that the icon does not need the file later; its images are decoded as sizes are
    // asked for (an application icon holds nine, and a start shows one or two).
    QFile file(fileName);
    if (file.open(QIODevice::ReadOnly))
        icon = Private::MakeLazyIcon(file.readAll(), QFileInfo(fileName).suffix().toLower().toLatin1());
    TOVIK_ALARM_IF_NOT_EQUAL(!icon.isNull(), true);
    return icon;
}

const QPixmap& ResourceManagerBase::LazyInitPixmap(QPixmap& pixmap, const QString& fileName)
{
    System::Lock lock(lock_);
    if (!pixmap.isNull() || TOVIK_ALARM_IF_OFF_GUI_THREAD())
        return pixmap;
    pixmap = ReadPixmap(fileName);
    const bool res = !pixmap.isNull();
    TOVIK_ALARM_IF_NOT_EQUAL(res, true);
    return pixmap;
}

const QString& ResourceManagerBase::LazyInitText(QString& text, const QString& fileName)
{
    System::Lock lock(lock_);
    if (!text.isNull())
        return text;
    QFile file(fileName);
    if (TOVIK_ALARM_IF(!file.open(QIODevice::ReadOnly)))
        return text;
    text = QString::fromUtf8(file.readAll());
    // An empty file is loaded too: only a null member is loaded again.
    if (text.isNull())
        text = QLatin1String("");
    return text;
}

const QString& ResourceManagerBase::LazyInitString(QString& string, const char* utf8)
{
    System::Lock lock(lock_);
    if (string.isNull())
        string = QString::fromUtf8(utf8);
    return string;
}

}
}
