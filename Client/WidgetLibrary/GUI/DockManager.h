#pragma once

#include "System/CriticalSection.h"

#include <QPointer>
#include <QRect>
#include <QScopedPointer>
#include <QVector>

namespace Tovik {
namespace GUI {

class Form;

// The windows that snap to each other and to the screens' edges while dragged. A form asks, for
// every position a drag is about to move it to, whether it should go somewhere slightly different.
class DockManager
{
public:
    static DockManager* GetInstance();

    void RegisterWindow(Form* form);
    void UnregisterWindow(Form* form);
    bool IsDockable(Form* form) const;
    // Adjusts the rectangle (the form's frame at the proposed position) in place; true when it
    // snapped in either direction.
    bool TryDock(Form* form, QRect& rect);

    DockManager(const DockManager&) = default;
    DockManager& operator=(const DockManager&) = default;
    ~DockManager() = default;

private:
    friend class QScopedPointerDeleter<DockManager>;

    struct Flags
    {
        bool horizontal = false;
        bool vertical = false;
    };

    DockManager() = default;

    static bool DockToOuterEdges(QRect& rect, const QRect& other, Flags& flags);
    static bool AlignToEdges(QRect& rect, const QRect& other, Flags& flags);
    static bool IntersectsAnyScreen(const QRect& rect);
    static void AlignToScreens(QRect& rect, Flags& flags);

    QVector<QPointer<Form>> windows_;

    static QScopedPointer<DockManager> instance_;
    static System::CriticalSection singletonLock_;
};

}
}
