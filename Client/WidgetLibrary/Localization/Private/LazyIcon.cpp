#include "Localization/Private/LazyIcon.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QIconEngine>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>
#include <QVector>

#include <memory>

namespace Tovik {
namespace Localization {
namespace Private {

namespace {

// A named format is read by its own plug-in alone: the others are not loaded to be asked.
std::unique_ptr<QImageReader> Reader(QBuffer* buffer, const QByteArray& format)
{
    auto reader = std::make_unique<QImageReader>(buffer, format);
    reader->setAutoDetectImageFormat(format.isEmpty());
    return reader;
}

struct Images
{
    QByteArray bytes;
    QByteArray format;
    // One entry per size, in the order of first appearance; the image is the last of that size, as
    // a later image of a size replaces the earlier one in an icon.
    QVector<QSize> sizes;
    QVector<int> indexes;
    QVector<bool> decoded;
    // The images decoded so far; it makes the pixmaps of every mode and caches them.
    QIcon icon;
};

int Area(const QSize& size) { return size.width() * size.height(); }

// The icon's own choice: the smallest image at least as large as the size, else the largest.
int BestEntry(const Images& images, const QSize& size)
{
    const int wanted = Area(size);
    int best = -1;
    for (int i = 0; i < images.sizes.size(); ++i) {
        if (best < 0) {
            best = i;
            continue;
        }
        const int a = Area(images.sizes[best]), b = Area(images.sizes[i]);
        const int chosen = std::min(a, b) >= wanted ? std::min(a, b) : std::max(a, b);
        if (chosen != a)
            best = i;
    }
    return best;
}

class LazyIconEngine : public QIconEngine
{
public:
    explicit LazyIconEngine(std::shared_ptr<Images> images)
        : images_(std::move(images))
    {
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        Decode(size);
        return images_->icon.pixmap(size, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        Decode(size);
        return images_->icon.actualSize(size, mode, state);
    }
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        const qreal ratio =
            qApp->testAttribute(Qt::AA_UseHighDpiPixmaps) ? painter->device()->devicePixelRatioF() : qreal(1.0);
        painter->drawPixmap(rect, pixmap(rect.size() * ratio, mode, state));
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) const override
    {
        if (mode != QIcon::Normal || state != QIcon::Off)
            return {};
        return images_->sizes.toList();
    }
    QString key() const override { return QStringLiteral("LazyIconEngine"); }
    QIconEngine* clone() const override { return new LazyIconEngine(images_); }
    void virtual_hook(int id, void* data) override
    {
        if (id == QIconEngine::IsNullHook) {
            *static_cast<bool*>(data) = images_->sizes.isEmpty();
            return;
        }
        QIconEngine::virtual_hook(id, data);
    }

private:
    void Decode(const QSize& size)
    {
        const int entry = BestEntry(*images_, size);
        if (entry < 0 || images_->decoded[entry])
            return;
        images_->decoded[entry] = true;
        QBuffer buffer(&images_->bytes);
        const auto reader = Reader(&buffer, images_->format);
        if (!reader->jumpToImage(images_->indexes[entry]))
            return;
        const QImage image = reader->read();
        if (!image.isNull())
            images_->icon.addPixmap(QPixmap::fromImage(image), QIcon::Normal, QIcon::Off);
    }

    std::shared_ptr<Images> images_;
};

// Every image decoded at once: for a format that cannot tell its images' sizes without decoding.
QIcon DecodeAll(const QByteArray& bytes, const QByteArray& format)
{
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    const auto reader = Reader(&buffer, format);
    QIcon icon;
    do {
        const QImage image = reader->read();
        if (image.isNull())
            break;
        icon.addPixmap(QPixmap::fromImage(image), QIcon::Normal, QIcon::Off);
    } while (reader->jumpToNextImage());
    return icon;
}

}

QIcon MakeLazyIcon(const QByteArray& bytes, const QByteArray& format)
{
    auto images = std::make_shared<Images>();
    images->bytes = bytes;
    images->format = format;
    QBuffer buffer(&images->bytes);
    auto reader = Reader(&buffer, format);
    if (!reader->canRead()) {
        // Named for another format: the content tells.
        images->format.clear();
        reader = Reader(&buffer, images->format);
    }
    const int count = reader->imageCount();
    if (count <= 0 || !reader->supportsOption(QImageIOHandler::Size))
        return DecodeAll(bytes, images->format);
    for (int i = 0; i < count; ++i) {
        if (!reader->jumpToImage(i))
            return DecodeAll(bytes, images->format);
        const QSize size = reader->size();
        if (!size.isValid())
            return DecodeAll(bytes, images->format);
        const int known = images->sizes.indexOf(size);
        if (known >= 0) {
            images->indexes[known] = i;
            continue;
        }
        images->sizes.append(size);
        images->indexes.append(i);
    }
    images->decoded.fill(false, images->sizes.size());
    return QIcon(new LazyIconEngine(std::move(images)));
}

}
}
}
