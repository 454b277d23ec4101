#include "FocusWalk.h"

#include "GuiTest.h"

#include <QApplication>
#include <QTest>
#include <QWidget>

#include <algorithm>

QStringList FocusWalk(QWidget* window, int limit)
{
    window->show();
    window->activateWindow();
    QApplication::setActiveWindow(window);
    SpinUntil([window] { return QApplication::activeWindow() == window; }, 5000);
    QStringList reached;
    QWidget* first = nullptr;
    for (int step = 0; step < limit; ++step) {
        QWidget* focused = QApplication::focusWidget();
        QTest::keyClick(focused != nullptr ? focused : window, Qt::Key_Tab);
        QWidget* now = QApplication::focusWidget();
        if (now == nullptr || now == focused)
            break;
        if (now == first)
            break;
        if (first == nullptr)
            first = now;
        reached.append(now->objectName());
    }
    return reached;
}

namespace {

// Row by row from the top, each row from the left: two controls whose middles lie within half the
// lower one's height of each other share a row.
bool ShownBefore(const QRect& a, const QRect& b)
{
    const int dy = a.center().y() - b.center().y();
    if (qAbs(dy) * 2 < qMin(a.height(), b.height()))
        return a.center().x() < b.center().x();
    return dy < 0;
}

}

QStringList FocusOrderFaults(QWidget* window, const QStringList& needed)
{
    QStringList faults;
    QStringList walk = FocusWalk(window);
    // A form of one control: Tab keeps the focus where it is.
    if (walk.isEmpty() && QApplication::focusWidget() != nullptr && QApplication::focusWidget()->window() == window)
        walk << QApplication::focusWidget()->objectName();
    const QString walked = walk.join(QLatin1Char(' '));
    QStringList reached;
    for (const QString& name : walk)
        if (needed.contains(name) && !reached.contains(name))
            reached << name;
    for (const QString& name : needed)
        if (!reached.contains(name))
            faults << QStringLiteral("%1 is not reached by Tab (it reaches: %2)").arg(name, walked);
    if (reached.size() < 2)
        return faults;
    auto place = [window](const QString& name) {
        QWidget* widget = window->findChild<QWidget*>(name);
        return widget == nullptr ? QRect() : QRect(widget->mapTo(window, QPoint(0, 0)), widget->size());
    };
    QStringList shown = reached;
    std::stable_sort(shown.begin(), shown.end(),
        [&place](const QString& a, const QString& b) { return ShownBefore(place(a), place(b)); });
    // The walk goes round: it is read from the control the form shows first.
    const int first = static_cast<int>(reached.indexOf(shown.first()));
    const QStringList fromFirst = reached.mid(first) + reached.mid(0, first);
    if (fromFirst != shown)
        faults << QStringLiteral("Tab reaches %1, the form shows %2")
                      .arg(fromFirst.join(QStringLiteral(", ")), shown.join(QStringLiteral(", ")));
    return faults;
}
