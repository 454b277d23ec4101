#pragma once

#include "GuiUnits/GuiUnitsTree.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <utility>

namespace Tovik {
namespace GuiUnits {
namespace Private {

// Runs the event units under unitPath + "." + eventNode, unless the tree is being disposed.
void RaiseEvent(const QString& unitPath, const char* eventNode, const QList<QVariant>& args);

// The connection report of the adapters: the statement's text, expected value true.
void CheckConnected(bool connected, const char* statement, const char* file, int line);

// Calls the delegate unless it is empty; the first form also not while the tree is disposed.
template <typename Delegate, typename... Args> void CallEvenWhileDisposing(const Delegate& delegate, Args&&... args)
{
    if (!delegate.IsEmpty())
        delegate(std::forward<Args>(args)...);
}

template <typename Delegate, typename... Args> void Call(const Delegate& delegate, Args&&... args)
{
    if (!GuiUnitsTree::IsDisposing())
        CallEvenWhileDisposing(delegate, std::forward<Args>(args)...);
}

}
}
}
