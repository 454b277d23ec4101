// Loaded by the client in place of a plug-in for the cold-start benchmark: ends the process at once
// when the main window is on screen and the tray icon has its menu, so that a timing of the whole
// process from outside is the client's start up to that moment.
#include "GuiUnits/GuiPlugin.h"

#include <QApplication>
#include <QMenu>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <cstdio>
#include <cstdlib>
#include <memory>

using namespace Tovik;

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

class ProbePlugin : public GuiPlugin
{
public:
    void Initialize() override
    {
        timer_.reset(new QTimer);
        QObject::connect(timer_.get(), &QTimer::timeout, [] {
            if (MainWindowShown() && TrayMenuMade()) {
                std::fflush(nullptr);
                // Now, before any shutdown work: the moment is what is timed.
                std::_Exit(0);
            }
        });
        timer_->start(1);
    }

private:
    std::unique_ptr<QTimer> timer_;
};

std::unique_ptr<ProbePlugin> plugin;

}

extern "C" {

__attribute__((visibility("default"))) GuiPlugin* CreateGuiPlugin()
{
    plugin.reset(new ProbePlugin);
    return plugin.get();
}

__attribute__((visibility("default"))) void DisposeGuiPlugin() { plugin.reset(); }
}
