#pragma once

#include "ArtManifest.h"

#include <QByteArray>
#include <QImage>
#include <QList>

namespace Tovik {
namespace Art {

// The picture of an item at one of its sizes (ARGB32, or RGB32 when the item is opaque).
QImage Paint(const ArtItem& item, const QSize& size);

// The picture as it is best written to a PNG file: with a colour table (and the alpha of each entry)
// when it holds at most 256 colours, so that the client decodes a byte a pixel instead of four (a bit
// for two colours or one) and gets the very pixels back; else the picture itself.
QImage ForPng(const QImage& image);

// A Windows icon file holding the images in order, each a 32-bit top-down-reversed DIB with its
// AND mask; images larger than 256 are refused (empty result).
QByteArray EncodeIco(const QList<QImage>& images);

}
}
