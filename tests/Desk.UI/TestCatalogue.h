#pragma once

#include "Localization/ResourceManager.h"

// The resource catalogue with the defaults and empty animation phases, as the tests' operator skin.
class TestCatalogue : public Tovik::Localization::ResourceManager
{
public:
    explicit TestCatalogue(Tovik::Localization::LANGUAGE language)
        : ResourceManager(language)
    {
    }
    const QPixmap& FormProgressAnimationBitmap(int) override { return pixmap_; }
    const QIcon& ConnectingIcon(int) override { return icon_; }
    const QIcon& ScanningIcon(int) override { return icon_; }

private:
    QPixmap pixmap_;
    QIcon icon_;
};
