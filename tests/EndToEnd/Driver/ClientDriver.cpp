// Drives the real client from inside: loaded in place of a plug-in, it takes one command a line on
// standard input and answers on standard output with a line that starts "driver <command>".
//   await <widget> [text]   until a shown, enabled widget of that name (text containing [text]) exists
//   gone <widget>           until no shown widget of that name exists
//   awaitproperty <name> <value>  until the application's property reads so
//   click <widget>          a left click in its middle
//   open <view> <text>      a double click on the item view's first cell containing the text
//   type <widget> <text>    focus and keystrokes
//   clear <widget>          focus, select all and delete
//   key <widget> <keys>     a key press in the widget, as QKeySequence writes it ("F8", "Ctrl+G")
//   choose <combo> <item>   picks the item (an index, or the first whose text contains it) from the
//                           combo box's opened list, as a user does
//   shot <file>             the main window as a PNG
//   shotmodal <file>        the modal dialog as a PNG
//   shotof <widget> <file>  the window that holds the widget as a PNG
//                           (each answers "ok" only when the layout check finds no fault in it)
//   traymenu <file>         the tray icon's menu, opened, as a PNG
//   reject                  closes the modal dialog
//   dump                    the names of the shown widgets, on one line
// A widget is named by its object name, or "<ancestor>/<name>" for one inside a named ancestor.
// A combo box's text is its items' texts, an item view's its cells'; answers show a password field
// as its bullets.
#include "GuiUnits/Executable.h"
#include "GuiUnits/GuiPlugin.h"
#include "GuiUnits/GuiPropertiesUnit.h"
#include "GuiUnits/GuiUnitsTree.h"
#include "GuiUnits/GuiUnitsTreeNode.h"
#include "LayoutCheck.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QSocketNotifier>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <functional>
#include <memory>

#include <unistd.h>

using namespace Tovik;

namespace {

const int kAwaitMs = 45000;
const int kPollMs = 50;

void Answer(const QString& line)
{
    const QByteArray bytes = ("driver " + line + QLatin1Char('\n')).toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    std::fflush(stdout);
}

bool Inside(QWidget* widget, const QString& ancestor)
{
    for (QWidget* current = widget->parentWidget(); current != nullptr; current = current->parentWidget())
        if (current->objectName() == ancestor)
            return true;
    return false;
}

QString TextOf(QWidget* widget)
{
    if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        QStringList items;
        for (int i = 0; i < combo->count(); ++i)
            items << combo->itemText(i);
        return items.join(QStringLiteral(" | "));
    }
    if (auto* view = qobject_cast<QAbstractItemView*>(widget)) {
        QStringList cells;
        const QAbstractItemModel* model = view->model();
        for (int row = 0; model != nullptr && row < model->rowCount(); ++row)
            for (int column = 0; column < model->columnCount(); ++column)
                cells << model->index(row, column).data().toString();
        return cells.join(QStringLiteral(" | "));
    }
    if (auto* edit = qobject_cast<QLineEdit*>(widget))
        return edit->text();
    if (auto* label = qobject_cast<QLabel*>(widget))
        return label->text();
    if (auto* button = qobject_cast<QAbstractButton*>(widget))
        return button->text();
    // The skin's buttons show their text in a label of their own.
    if (auto* label = widget->findChild<QLabel*>(QStringLiteral("TextLabel")))
        return label->text();
    const QVariant text = widget->property("text");
    return text.isValid() ? text.toString() : widget->property("plainText").toString();
}

// What an answer line shows: never a password field's text.
QString Printed(QWidget* widget)
{
    auto* edit = qobject_cast<QLineEdit*>(widget);
    return edit != nullptr ? edit->displayText() : TextOf(widget);
}

// The item of the combo box that the argument names: an index, or the first item containing it.
int ItemOf(QComboBox* combo, const QString& item)
{
    bool number = false;
    const int index = item.toInt(&number);
    if (number)
        return index < combo->count() ? index : -1;
    for (int i = 0; i < combo->count(); ++i)
        if (combo->itemText(i).contains(item))
            return i;
    return -1;
}

QModelIndex ItemOf(QAbstractItemView* view, const QString& text)
{
    const QAbstractItemModel* model = view->model();
    for (int row = 0; model != nullptr && row < model->rowCount(); ++row)
        for (int column = 0; column < model->columnCount(); ++column)
            if (model->index(row, column).data().toString().contains(text))
                return model->index(row, column);
    return QModelIndex();
}

QWidget* Shown(const QString& path, const QString& text = QString(), bool enabled = false)
{
    const int slash = path.indexOf(QLatin1Char('/'));
    const QString name = slash < 0 ? path : path.mid(slash + 1);
    const QString ancestor = slash < 0 ? QString() : path.left(slash);
    for (QWidget* widget : QApplication::allWidgets()) {
        if (widget->objectName() != name || !widget->isVisible() || (enabled && !widget->isEnabled()))
            continue;
        if (!ancestor.isEmpty() && !Inside(widget, ancestor))
            continue;
        if (!text.isEmpty() && !TextOf(widget).contains(text))
            continue;
        return widget;
    }
    return nullptr;
}

// The tray icon's menu: the parentless menu with the most entries.
QMenu* TrayMenu()
{
    QMenu* best = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* menu = qobject_cast<QMenu*>(widget);
        if (menu != nullptr && menu->parentWidget() == nullptr
            && (best == nullptr || menu->actions().size() > best->actions().size()))
            best = menu;
    }
    return best;
}

// The biggest shown top-level window that is not a pop-up: the main window.
QWidget* MainWindow()
{
    QWidget* best = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (!widget->isVisible() || widget->windowType() == Qt::Popup || widget->windowType() == Qt::ToolTip
            || qobject_cast<QDialog*>(widget) != nullptr)
            continue;
        if (best == nullptr || widget->width() * widget->height() > best->width() * best->height())
            best = widget;
    }
    return best;
}

class Driver : public QObject
{
public:
    Driver()
        : notifier_(STDIN_FILENO, QSocketNotifier::Read)
    {
        connect(&notifier_, &QSocketNotifier::activated, this, &Driver::Read);
    }

private:
    void Read()
    {
        char buffer[4096];
        const ssize_t count = ::read(STDIN_FILENO, buffer, sizeof(buffer));
        if (count <= 0) {
            notifier_.setEnabled(false);
            return;
        }
        pending_.append(buffer, static_cast<int>(count));
        int end;
        while ((end = pending_.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(pending_.left(end)).trimmed();
            pending_.remove(0, end + 1);
            // After this read returns: a command may open a modal loop.
            QTimer::singleShot(0, this, [this, line] { Run(line); });
        }
    }

    void Run(const QString& line)
    {
        const QString command = line.section(QLatin1Char(' '), 0, 0);
        const QString first = line.section(QLatin1Char(' '), 1, 1);
        const QString rest = line.section(QLatin1Char(' '), 2);
        if (command == QLatin1String("await") || command == QLatin1String("gone")) {
            Await(command, first, rest);
        } else if (command == QLatin1String("awaitproperty")) {
            AwaitProperty(first, rest);
        } else if (command == QLatin1String("click")) {
            QWidget* widget = Shown(first);
            Answer(command + (widget ? " ok " : " missing ") + first);
            if (widget)
                QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, widget->rect().center());
        } else if (command == QLatin1String("type") || command == QLatin1String("clear")) {
            QWidget* widget = Shown(first);
            if (widget) {
                widget->activateWindow();
                widget->setFocus();
                if (command == QLatin1String("clear")) {
                    QTest::keyClick(widget, Qt::Key_A, Qt::ControlModifier);
                    QTest::keyClick(widget, Qt::Key_Delete);
                } else {
                    QTest::keyClicks(widget, rest);
                }
            }
            Answer(command + (widget ? " ok " : " missing ") + first);
        } else if (command == QLatin1String("key")) {
            QWidget* widget = Shown(first);
            const QKeySequence keys = QKeySequence::fromString(rest);
            const bool known = widget != nullptr && keys.count() == 1;
            Answer(command + (known ? " ok " : " missing ") + first);
            if (known) {
                widget->activateWindow();
                const int code = keys[0];
                QTest::keyClick(widget, Qt::Key(code & ~int(Qt::KeyboardModifierMask)),
                    Qt::KeyboardModifiers(code & int(Qt::KeyboardModifierMask)));
            }
        } else if (command == QLatin1String("open")) {
            auto* view = qobject_cast<QAbstractItemView*>(Shown(first));
            const QModelIndex item = view != nullptr ? ItemOf(view, rest) : QModelIndex();
            Answer(command + (item.isValid() ? " ok " : " missing ") + first);
            if (item.isValid()) {
                const QPoint middle = view->visualRect(item).center();
                // A double click is a press-release pair, then a double-click event.
                QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, middle);
                QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, middle);
            }
        } else if (command == QLatin1String("choose")) {
            auto* combo = qobject_cast<QComboBox*>(Shown(first));
            const int index = combo != nullptr ? ItemOf(combo, rest) : -1;
            Answer(command + (index >= 0 ? " ok " : " missing ") + first);
            if (index >= 0) {
                combo->showPopup();
                QAbstractItemView* list = combo->view();
                list->setCurrentIndex(list->model()->index(index, combo->modelColumn(), combo->rootModelIndex()));
                QTest::keyClick(list, Qt::Key_Return);
            }
        } else if (command == QLatin1String("shotof")) {
            QWidget* widget = Shown(first);
            const bool saved = widget != nullptr && widget->window()->grab().save(rest);
            Answer(command + (saved ? Judged(widget->window(), rest) : QStringLiteral(" failed")));
        } else if (command == QLatin1String("shot") || command == QLatin1String("shotmodal")) {
            QWidget* window = command == QLatin1String("shot") ? MainWindow() : QApplication::activeModalWidget();
            const QString path = line.section(QLatin1Char(' '), 1);
            const bool saved = window != nullptr && window->grab().save(path);
            Answer(command + (saved ? Judged(window, path) : QStringLiteral(" failed")));
        } else if (command == QLatin1String("traymenu")) {
            QMenu* menu = TrayMenu();
            bool saved = false;
            if (menu != nullptr) {
                menu->popup(QPoint(40, 40));
                QApplication::processEvents();
                saved = menu->grab().save(first);
                menu->hide();
            }
            Answer(command + (saved ? " ok" : " failed"));
        } else if (command == QLatin1String("reject")) {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            Answer(command + (dialog ? " ok" : " missing"));
            if (dialog)
                dialog->reject();
        } else if (command == QLatin1String("dump")) {
            QStringList names;
            for (QWidget* widget : QApplication::allWidgets())
                if (widget->isVisible() && !widget->objectName().isEmpty())
                    names << widget->objectName();
            Answer(command + QStringLiteral(" ok ") + names.join(QLatin1Char(' ')));
        } else {
            Answer(QStringLiteral("unknown ") + line);
        }
    }

    // A picture taken is held to the layout check the tests' screenshots pass, in the language its
    // file is named for: " ok", or the faults.
    static QString Judged(QWidget* window, const QString& path)
    {
        const QStringList faults = FindLayoutFaults(window, LanguageNamed(QFileInfo(path).completeBaseName()));
        return faults.isEmpty() ? QStringLiteral(" ok")
                                : QStringLiteral(" faults ") + faults.join(QStringLiteral(" | "));
    }

    // Looks again on every poll until the widget is there (or gone) or the wait runs out.
    void Await(const QString& command, const QString& path, const QString& text)
    {
        const bool await = command == QLatin1String("await");
        Poll(command + QLatin1Char(' ') + path, [=](QString& shown) {
            QWidget* widget = Shown(path, text, await);
            if (widget != nullptr)
                shown = Printed(widget);
            return await ? widget != nullptr : widget == nullptr;
        });
    }
    // Until the application's property reads as the value.
    void AwaitProperty(const QString& name, const QString& value)
    {
        Poll(QStringLiteral("awaitproperty ") + name, [=](QString& shown) {
            auto* properties = GuiUnits::GuiUnitsTree::Root()[QStringLiteral("App.Properties")]
                                   .GetUnitAs<GuiUnits::GuiPropertiesUnit>();
            shown = properties != nullptr ? properties->GetPropertyVariant(name).toString() : QString();
            return properties != nullptr && shown == value;
        });
    }
    // Answers "<verb> ok|timeout <what> [shown]" once the probe holds or the wait runs out.
    void Poll(const QString& what, const std::function<bool(QString& shown)>& probe)
    {
        auto* timer = new QTimer(this);
        auto clock = std::make_shared<QElapsedTimer>();
        clock->start();
        auto check = [=] {
            QString shown;
            const bool done = probe(shown);
            if (!done && !clock->hasExpired(kAwaitMs))
                return;
            timer->deleteLater();
            timer->stop();
            const QString verb = what.section(QLatin1Char(' '), 0, 0);
            Answer(verb + (done ? " ok " : " timeout ") + what.section(QLatin1Char(' '), 1)
                + (shown.isEmpty() ? QString() : QLatin1Char(' ') + shown));
        };
        connect(timer, &QTimer::timeout, this, check);
        timer->start(kPollMs);
    }

    QSocketNotifier notifier_;
    QByteArray pending_;
};

class DriverPlugin : public GuiPlugin
{
public:
    void Initialize() override
    {
        driver_.reset(new Driver);
        // As the summary plug-in it stands in for, it offers its button on the Help tab.
        GuiUnits::Executable::TryExecuteVariant(
            QStringLiteral("App.DetailedForm.Tabs.AboutTab.Actions.ShowSummaryButton"), {true});
        Answer(QStringLiteral("ready"));
    }
    void Deinitialize() override { driver_.reset(); }

private:
    std::unique_ptr<Driver> driver_;
};

std::unique_ptr<DriverPlugin> plugin;

}

extern "C" {

__attribute__((visibility("default"))) GuiPlugin* CreateGuiPlugin()
{
    plugin.reset(new DriverPlugin);
    return plugin.get();
}

__attribute__((visibility("default"))) void DisposeGuiPlugin() { plugin.reset(); }
}
