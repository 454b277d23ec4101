#pragma once

#include <QPixmap>

#include <functional>
#include <type_traits>

namespace Tovik {
namespace GUI {

// A picture made when it is first needed (a button's state decoded when that state is first shown).
using PixmapSource = std::function<QPixmap()>;

// A button's four state pictures by source; an empty disabled source means the normal picture.
struct StateSources
{
    PixmapSource normal, hover, pressed, disabled;
};

template <typename Catalogue> using CataloguePixmap = const QPixmap& (Catalogue::*)();

// The picture of the live catalogue (Catalogue::GetInstance()) when it is asked for: a catalogue
// replaced meanwhile is never reached through a stale pointer. No catalogue, no picture.
template <typename Catalogue> PixmapSource FromCatalogue(CataloguePixmap<Catalogue> picture)
{
    if (!picture)
        return {};
    return [picture]() -> QPixmap {
        Catalogue* catalogue = Catalogue::GetInstance();
        return catalogue ? (catalogue->*picture)() : QPixmap();
    };
}

// The four state pictures of the live catalogue's accessors; the first names the catalogue, a null
// disabled one means the normal picture.
template <typename Catalogue>
StateSources FromCatalogue(CataloguePixmap<Catalogue> normal, std::common_type_t<CataloguePixmap<Catalogue>> hover,
    std::common_type_t<CataloguePixmap<Catalogue>> pressed,
    std::common_type_t<CataloguePixmap<Catalogue>> disabled = nullptr)
{
    return {FromCatalogue(normal), FromCatalogue<Catalogue>(hover), FromCatalogue<Catalogue>(pressed),
        FromCatalogue<Catalogue>(disabled)};
}

// A button's four state pictures, each given as it is or by a source made when its state first
// asks for it. A null disabled picture means the normal one.
class StatePictures
{
public:
    void set(const QPixmap& normal, const QPixmap& hover, const QPixmap& pressed, const QPixmap& disabled)
    {
        pictures_[0] = normal;
        pictures_[1] = hover;
        pictures_[2] = pressed;
        pictures_[3] = disabled.isNull() ? normal : disabled;
        for (PixmapSource& source : sources_)
            source = nullptr;
    }

    void set(StateSources sources)
    {
        sources_[0] = std::move(sources.normal);
        sources_[1] = std::move(sources.hover);
        sources_[2] = std::move(sources.pressed);
        sources_[3] = std::move(sources.disabled);
        for (QPixmap& picture : pictures_)
            picture = QPixmap();
    }

    const QPixmap& operator[](int state)
    {
        if (sources_[state]) {
            const PixmapSource source = std::move(sources_[state]);
            sources_[state] = nullptr;
            pictures_[state] = source();
        }
        if (state == 3 && pictures_[3].isNull())
            return (*this)[0];
        return pictures_[state];
    }

private:
    QPixmap pictures_[4];
    PixmapSource sources_[4];
};

}
}
