// Preloaded into the programs of the cold-start benchmark: ends the process at once when a main
// window is on screen and a tray icon has its menu, so that a timing of the whole process from
// outside is its start up to that moment. It starts with the application object and adds nothing
// else to the program.
#include <QApplication>
#include <QMenu>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <cstdio>
#include <cstdlib>

namespace {

bool MainWindowShown()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isVisible() && qobject_cast<QMenu*>(widget) == nullptr && widget->windowHandle() != nullptr
            && widget->windowHandle()->isExposed() && widget->width() > 200)
            return true;
    return false;
}

bool TrayMenuMade()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* menu = qobject_cast<QMenu*>(widget))
            if (!menu->actions().isEmpty())
                return true;
    return false;
}

void StartProbe()
{
    // Only in the GUI program itself, not in helpers it may start that are Qt programs too.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr)
        return;
    auto* timer = new QTimer(QCoreApplication::instance());
    QObject::connect(timer, &QTimer::timeout, [] {
        if (MainWindowShown() && TrayMenuMade()) {
            std::fflush(nullptr);
            // Now, before any shutdown work: the moment is what is timed.
            std::_Exit(0);
        }
    });
    timer->start(1);
}

}

Q_COREAPP_STARTUP_FUNCTION(StartProbe)
