/*
 * Moves a proposed window rectangle onto nearby edges. TryDock goes through the other registered
 * windows that are on show, setting the rectangle beside each or lining up their edges, then lines
 * up the result with the screens. One pair of flags travels through these steps, and an alignment
 * is made only in a direction not yet flagged. Forms are held by QPointer, so the entry of a
 * deleted form reads as null.
 */
#include "GUI/DockManager.h"

#include "GUI/Form.h"
#include "Platform/WindowSystem.h"
#include "System/Lock.h"

#include <cstdlib>

namespace Tovik {
namespace GUI {

namespace {

const int kSnapDistance = 20;
const int kGap = 2;

// The rectangle's centre is within reach of the other's border band: not further outside it than
// half the rectangle's size + 20, and not that deep inside it on every side.
bool InCatchZone(const QRect& rect, const QRect& other)
{
    const int dx = rect.width() / 2 + kSnapDistance;
    const int dy = rect.height() / 2 + kSnapDistance;
    const QRect outer = other.adjusted(-dx, -dy, dx, dy);
    // A rectangle of 200 by 100 gives dx 120 and dy 70. If the other one is at most 240 wide or
    // 140 high, nothing is left of inner, and the whole of outer catches.
    const QRect inner = other.adjusted(dx, dy, -dx, -dy);
    const QPoint centre = rect.center();
    return outer.contains(centre) && !(inner.isValid() && inner.contains(centre));
}

}

QScopedPointer<DockManager> DockManager::instance_;
System::CriticalSection DockManager::singletonLock_;

DockManager* DockManager::GetInstance()
{
    if (instance_.isNull()) {
        System::Lock lock(singletonLock_);
        if (instance_.isNull())
            instance_.reset(new DockManager());
    }
    return instance_.data();
}

void DockManager::RegisterWindow(Form* form)
{
    // IsDockable serves as the test for duplicates: registering a form twice keeps one entry.
    if (!IsDockable(form))
        windows_.append(QPointer<Form>(form));
}

void DockManager::UnregisterWindow(Form* form)
{
    for (int i = 0; i < windows_.size(); ++i) {
        if (windows_[i].data() == form) {
            // Entries are unique, so the search can stop here, before the shifted indexes matter.
            windows_.remove(i);
            return;
        }
    }
}

bool DockManager::IsDockable(Form* form) const
{
    for (const QPointer<Form>& window : windows_) {
        if (window.data() == form)
            return true;
    }
    return false;
}

bool DockManager::TryDock(Form* form, QRect& rect)
{
    if (form == nullptr || !IsDockable(form))
        return false;
    Flags flags;
    // The loop runs over a copy, which Qt shares until one side changes, so a change to windows_
    // would not disturb it.
    const QVector<QPointer<Form>> windows = windows_;
    for (const QPointer<Form>& window : windows) {
        const QRect before = rect;
        // The dragged form is left out, or it would keep snapping to the place it is being dragged
        // from.
        if (!window.isNull() && window->isVisible() && !window->isMinimized() && window.data() != form) {
            const QRect other = window->frameGeometry();
            DockToOuterEdges(rect, other, flags);
            AlignToEdges(rect, other, flags);
        }
        if (!IntersectsAnyScreen(rect))
            rect = before;
    }
    // Starting from the windows' flags keeps a direction that has snapped to a window from being
    // moved again by a screen edge, and lets the test below count both kinds of snap. The
    // rectangle moves only together with a raised flag, so a false result leaves the caller's
    // rectangle as it was.
    Flags screenFlags = flags;
    QRect screenRect = rect;
    AlignToScreens(screenRect, screenFlags);
    if (!screenFlags.horizontal && !screenFlags.vertical)
        return false;
    rect = screenRect;
    return true;
}

bool DockManager::DockToOuterEdges(QRect& rect, const QRect& other, Flags& flags)
{
    if (InCatchZone(rect, other)) {
        // QRect's right() is the last column inside. With other covering columns 100 to 499, a
        // left edge at 510 is 11 away and moves to 501, which leaves column 500 free between the
        // windows.
        if (std::abs(rect.left() - other.right()) <= kSnapDistance) {
            rect.moveLeft(other.right() + kGap);
            flags.horizontal = true;
        }
        if (std::abs(rect.right() - other.left()) <= kSnapDistance) {
            rect.moveRight(other.left() - kGap);
            flags.horizontal = true;
        }
        if (std::abs(rect.top() - other.bottom()) <= kSnapDistance) {
            rect.moveTop(other.bottom() + kGap);
            flags.vertical = true;
        }
        if (std::abs(rect.bottom() - other.top()) <= kSnapDistance) {
            rect.moveBottom(other.top() - kGap);
            flags.vertical = true;
        }
    }
    return flags.horizontal || flags.vertical;
}

bool DockManager::AlignToEdges(QRect& rect, const QRect& other, Flags& flags)
{
    if (InCatchZone(rect, other)) {
        // Left is tried before right and top before bottom, and the first match settles the
        // direction. The limit is strict here: left edges 19 apart are aligned, 20 apart are not,
        // whereas docking still accepts 20.
        if (!flags.horizontal && std::abs(rect.left() - other.left()) < kSnapDistance) {
            rect.moveLeft(other.left());
            flags.horizontal = true;
        }
        if (!flags.horizontal && std::abs(rect.right() - other.right()) < kSnapDistance) {
            rect.moveRight(other.right());
            flags.horizontal = true;
        }
        if (!flags.vertical && std::abs(rect.top() - other.top()) < kSnapDistance) {
            rect.moveTop(other.top());
            flags.vertical = true;
        }
        if (!flags.vertical && std::abs(rect.bottom() - other.bottom()) < kSnapDistance) {
            rect.moveBottom(other.bottom());
            flags.vertical = true;
        }
    }
    return flags.horizontal || flags.vertical;
}

bool DockManager::IntersectsAnyScreen(const QRect& rect)
{
    for (const Platform::ScreenArea& screen : Platform::WindowSystem::Screens()) {
        // One shared pixel is enough.
        if (rect.intersects(screen.available) || rect.intersects(screen.geometry))
            return true;
    }
    return false;
}

void DockManager::AlignToScreens(QRect& rect, Flags& flags)
{
    for (const Platform::ScreenArea& screen : Platform::WindowSystem::Screens()) {
        // The available area goes first and wins where both are in reach. With its bottom at 1039
        // and the screen's at 1079, a bottom edge at 1055 goes to 1039, while one at 1065 is 26
        // away from that and goes to 1079.
        AlignToEdges(rect, screen.available, flags);
        AlignToEdges(rect, screen.geometry, flags);
    }
}

}
}
