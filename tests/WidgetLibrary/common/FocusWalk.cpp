#include "FocusWalk.h"

#include "GuiTest.h"

#include <QApplication>
#include <QTest>
#include <QWidget>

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
