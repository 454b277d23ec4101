/*
 * Implements a factory that yields null, so callers must check its result.
 */
#include "GUI/Notifier.h"

namespace Tovik {
namespace GUI {

Notifier::Notifier(QObject* parent)
    : QObject(parent)
{
}

Notifier::~Notifier() = default;

Notifier* Notifier::Create(QObject* parent)
{
    Q_UNUSED(parent);
    return nullptr;
}

}
}
