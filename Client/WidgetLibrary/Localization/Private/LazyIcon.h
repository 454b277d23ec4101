#pragma once

#include <QByteArray>
#include <QIcon>

namespace Tovik {
namespace Localization {
namespace Private {

// An icon over the bytes of a multi-image file (an .ico): only the sizes are read at once, and each
// image is decoded when a pixmap that needs it is first asked for. It answers as an icon with every
// image added would: the same sizes, the same image chosen for a size. Null when the bytes hold no
// image. The format is the file's suffix ("ico"): it picks the one image plug-in that reads it, and
// where that cannot read the bytes, their content decides.
QIcon MakeLazyIcon(const QByteArray& bytes, const QByteArray& format);

}
}
}
