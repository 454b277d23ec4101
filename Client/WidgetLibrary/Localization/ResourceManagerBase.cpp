#include "Localization/ResourceManagerBase.h"

#include "GuiUnits/Private/GuiThread.h"
#include "Localization/Private/LazyIcon.h"
#include "System/Assert.h"
#include "System/Lock.h"

#include <QColor>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QPixmap>
#include <QPixmapCache>
#include <QTextDocument>
#include <QUrl>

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

// A number as QPixmap's file loading writes it into its cache key: each byte in memory order, low
// hex digit first.
template <typename T> void AppendHex(QString* key, T value)
{
    static const char digits[] = "0123456789abcdef";
    const auto* bytes = reinterpret_cast<const uchar*>(&value);
    for (size_t i = 0; i < sizeof(T); ++i) {
        key->append(QLatin1Char(digits[bytes[i] & 0xF]));
        key->append(QLatin1Char(digits[bytes[i] >> 4]));
    }
}

// The key under which QPixmap(fileName) looks a file up in the pixmap cache before it decodes it.
QString PixmapFileKey(const QFileInfo& info)
{
    QString key = QStringLiteral("qt_pixmap") + info.absoluteFilePath();
    AppendHex(&key, uint(info.lastModified().toSecsSinceEpoch()));
    AppendHex(&key, quint64(info.size()));
    AppendHex(&key, uint(0)); // a plain pixmap's kind
    return key;
}

// As Qt's own loading converts the decoded picture; null when the named format does not read it.
QPixmap DecodeNamed(const QString& fileName)
{
    QImageReader reader(fileName, QFileInfo(fileName).suffix().toLower().toLatin1());
    reader.setAutoDetectImageFormat(false);
    QImage image = reader.read();
    return image.isNull() ? QPixmap() : QPixmap::fromImage(std::move(image));
}

// The file names in the text between each opening and the closing that follows it.
QStringList NamesBetween(const QString& text, const QString& opening, QChar closing)
{
    QStringList names;
    for (int at = text.indexOf(opening, 0, Qt::CaseInsensitive); at >= 0;
         at = text.indexOf(opening, at, Qt::CaseInsensitive)) {
        at += opening.size();
        const int end = text.indexOf(closing, at);
        if (end < 0)
            break;
        QString name = text.mid(at, end - at).trimmed();
        if (name.size() >= 2 && (name.front() == QLatin1Char('"') || name.front() == QLatin1Char('\''))
            && name.back() == name.front())
            name = name.mid(1, name.size() - 2);
        names.append(name);
        at = end + 1;
    }
    return names;
}

}

QList<QPixmap> ResourceManagerBase::PrimeStyleSheetPictures(const QString& styleSheet)
{
    QList<QPixmap> primed;
    for (const QString& name : NamesBetween(styleSheet, QStringLiteral("url("), QLatin1Char(')'))) {
        const QFileInfo info(name);
        if (!info.exists())
            continue;
        const QString key = PixmapFileKey(info);
        QPixmap pixmap;
        if (!QPixmapCache::find(key, &pixmap)) {
            pixmap = DecodeNamed(name);
            if (pixmap.isNull())
                continue;
            QPixmapCache::insert(key, pixmap);
        }
        primed.append(pixmap);
    }
    return primed;
}

QList<QPixmap> ResourceManagerBase::PrimeRichTextPictures(QLabel* label)
{
    QList<QPixmap> primed;
    // Present once the label holds rich text.
    auto* document = label->findChild<QTextDocument*>();
    if (document == nullptr)
        return primed;
    for (const QString& name : NamesBetween(label->text(), QStringLiteral("<img src=\""), QLatin1Char('"'))) {
        // Qt asks its document for a resource path as a qrc URL.
        if (!name.startsWith(QLatin1String(":/")))
            continue;
        const QPixmap pixmap = DecodeNamed(name);
        if (pixmap.isNull())
            continue;
        document->addResource(QTextDocument::ImageResource, QUrl(QLatin1String("qrc") + name), pixmap);
        primed.append(pixmap);
    }
    return primed;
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
