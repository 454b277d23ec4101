#pragma once

#include <QObject>

namespace Tovik {
namespace Localization {

// An object that shows texts and re-reads them all after a language switch.
class Localizable
{
public:
    Localizable() = default;
    // The interface carries no data, so copies have nothing to copy.
    Localizable(const Localizable&) { }
    Localizable& operator=(const Localizable&) { return *this; }
    virtual ~Localizable();

    virtual void updateLocalization() = 0;
};

}
}

// Qt casts of widgets that are Localizable answer to this name.
Q_DECLARE_INTERFACE(Tovik::Localization::Localizable, "Localization::Localizable")
