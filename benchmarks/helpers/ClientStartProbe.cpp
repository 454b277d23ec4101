// Preloaded into the programs of the cold-start benchmark: ends the process at once when a main
// window is on screen and a tray icon has its menu, so that a timing of the whole process from
// outside is its start up to that moment. It starts with the application object and adds nothing
// else to the program. With LUNETRA_WINDOW_DUMP set to a folder it first writes the window's widget
// tree there (WidgetTree.h), for the plain window that rebuilds it. With LUNETRA_THREAD_CPU set to a
// file it adds a line per thread to it, its name and its processor time so far in nanoseconds (the
// main thread first, named "main").
#include "WidgetTree.h"

#include <QApplication>
#include <QMenu>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <QByteArrayList>
#include <QDir>
#include <QFile>

#include <cstdio>
#include <cstdlib>

namespace {

QWidget* MainWindowShown()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isVisible() && qobject_cast<QMenu*>(widget) == nullptr && widget->windowHandle() != nullptr
            && widget->windowHandle()->isExposed() && widget->width() > 200)
            return widget;
    return nullptr;
}

QMenu* TrayMenuMade()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* menu = qobject_cast<QMenu*>(widget))
            if (!menu->actions().isEmpty())
                return menu;
    return nullptr;
}

void DumpTree(QWidget* window, QMenu* menu)
{
    const QString folder = qEnvironmentVariable("LUNETRA_WINDOW_DUMP");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    QFile file(folder + QStringLiteral("/tree.json"));
    if (file.open(QIODevice::WriteOnly))
        file.write(QJsonDocument(WidgetTree::Dump(window, menu, folder)).toJson());
}

QByteArray ReadProcFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed() : QByteArray();
}

// The first field of schedstat: time on a processor, in nanoseconds, to the scheduler's clock.
QByteArray TimeOnProcessor(const QByteArray& schedstat)
{
    return schedstat.split(' ').value(0, QByteArrayLiteral("0"));
}

void WriteThreadTimes()
{
    const QByteArray path = qgetenv("LUNETRA_THREAD_CPU");
    if (path.isEmpty())
        return;
    // Its own time first, before the listing below adds to it.
    QByteArrayList lines{"main " + TimeOnProcessor(ReadProcFile(QStringLiteral("/proc/thread-self/schedstat")))};
    const QByteArray self = QByteArray::number(QCoreApplication::applicationPid());
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (tid.toLatin1() == self)
            continue;
        const QByteArray times = ReadProcFile(tasks.filePath(tid + QStringLiteral("/schedstat")));
        if (!times.isEmpty())
            lines << ReadProcFile(tasks.filePath(tid + QStringLiteral("/comm"))).replace(' ', '_') + ' '
                    + TimeOnProcessor(times);
    }
    QFile file(QString::fromLocal8Bit(path));
    if (file.open(QIODevice::Append))
        file.write(lines.join('\n') + '\n');
}

void StartProbe()
{
    // Only in the GUI program itself, not in helpers it may start that are Qt programs too.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr)
        return;
    auto* timer = new QTimer(QCoreApplication::instance());
    QObject::connect(timer, &QTimer::timeout, [] {
        QWidget* window = MainWindowShown();
        QMenu* menu = TrayMenuMade();
        if (window != nullptr && menu != nullptr) {
            DumpTree(window, menu);
            WriteThreadTimes();
            std::fflush(nullptr);
            // Now, before any shutdown work: the moment is what is timed.
            std::_Exit(0);
        }
    });
    timer->start(1);
}

}

Q_COREAPP_STARTUP_FUNCTION(StartProbe)
