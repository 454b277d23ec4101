#include "GuiUnits/Private/AdapterCalls.h"

#include "GuiUnits/Executable.h"
#include "System/Assert.h"

namespace Tovik {
namespace GuiUnits {
namespace Private {

void RaiseEvent(const QString& unitPath, const char* eventNode, const QList<QVariant>& args)
{
    if (GuiUnitsTree::IsDisposing())
        return;
    Executable::ExecuteChildrenVariant(unitPath + QLatin1Char('.') + QLatin1String(eventNode), args);
}

void CheckConnected(bool connected, const char* statement, const char* file, int line)
{
    System::Assert::AlarmIfNotEqual(connected, true, QString::fromLatin1(statement),
        System::Assert::FormatFileName(QString::fromLatin1(file)), line);
}

}
}
}
