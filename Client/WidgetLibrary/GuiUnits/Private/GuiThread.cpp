#include "GuiUnits/Private/GuiThread.h"

#include <QCoreApplication>
#include <QThread>

namespace Tovik {
namespace GuiUnits {
namespace Private {

bool IsOffGuiThread()
{
    const QCoreApplication* application = QCoreApplication::instance();
    return application != nullptr && QThread::currentThread() != application->thread();
}

}
}
}
