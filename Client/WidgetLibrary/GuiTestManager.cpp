/*
 * Ties controls to text ids and uses the ids in two directions. Registration and connectObject
 * fill a pair of maps, id to object and object to id, and object_destroyed clears the entries
 * again. In playback mode the acting calls find an object by its id, check that a user could
 * operate it and then operate it. In recording mode the slots hooked up by connectObject turn a
 * control's signal into one of this class's signals, with the id and the time. The enabled flag
 * must be set before connectObject runs, because a disabled manager connects nothing.
 */
#include "GuiTestManager.h"

#include "GUI/ButtonBase.h"
#include "GUI/Editors.h"
#include "GUI/Label.h"
#include "GUI/TabWidget.h"
#include "System/Assert.h"
#include "System/Settings.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QWidget>

// An assertion that always fails, with the text it reports.
#define REPORT_FAILURE(text)                                                                                           \
    ::Tovik::System::Assert::AlarmIfHelperFunction(true, QStringLiteral(text), TOVIK_SOURCE_FILE_NAME, __LINE__)

namespace Tovik {

QPointer<GuiTestManager> GuiTestManager::instance_;

namespace {

struct FollowedSignal
{
    // Written without the code digit that SIGNAL() adds; connectObject puts it in front when
    // connecting.
    const char* signal;
    const char* inherits;
    // Made by SLOT(), so it already carries its code digit and goes to connect as it is.
    const char* slot;
};

// The signals the hook records, by the class their sender must inherit; the first match wins.
const FollowedSignal kFollowedSignals[] = {
    {"clicked()", "QObject", SLOT(object_clicked())},
    {"triggered()", "QObject", SLOT(object_clicked())},
    {"linkActivated(const QString&)", "Tovik::GUI::Label", SLOT(label_linkActivated(const QString&))},
    {"stateChanged(int)", "QCheckBox", SLOT(object_clicked())},
    {"activated(int)", "QComboBox", SLOT(combobox_activated(int))},
    {"editTextChanged(const QString&)", "QComboBox", SLOT(object_textChanged(const QString&))},
    {"textModified(const QString&)", "Tovik::GUI::ComboBox", SLOT(object_textChanged(const QString&))},
    {"textChanged(const QString&)", "QLineEdit", SLOT(object_textChanged(const QString&))},
    {"textModified(const QString&)", "Tovik::GUI::LineEdit", SLOT(object_textChanged(const QString&))},
    {"editingFinished()", "QLineEdit", SLOT(edit_editingFinished())},
    {"valueChanged(int)", "QAbstractSlider", SLOT(object_valueChanged(int))},
    {"valueModified(int)", "Tovik::GUI::SpinBox", SLOT(object_valueChanged(int))},
    {"valueChanged(int)", "QSpinBox", SLOT(object_valueChanged(int))},
    {"currentChanged(int)", "QTabWidget", SLOT(tab_currentChanged(int))},
};

// A SIGNAL() text without its code digit, normalised.
QByteArray NormalizedSignal(const char* signal)
{
    // SIGNAL() puts a digit before the signature, which is dropped here; text without one passes
    // unchanged. Normalising evens out spaces and const references, so "2textChanged(const QString
    // &)" becomes "textChanged(QString)" and compares equal to the table's entry.
    QByteArray text(signal);
    if (!text.isEmpty() && text.at(0) >= '0' && text.at(0) <= '9')
        text.remove(0, 1);
    return QMetaObject::normalizedSignature(text.constData());
}

bool IsWindowMinimized(const QWidget* widget) { return widget->window()->isMinimized(); }

// Qt still calls a widget visible while its window is minimised, so that is tested separately.
bool IsShown(const QWidget* widget) { return widget->isVisible() && !IsWindowMinimized(widget); }

// The search starts at the widget itself, so a widget that is a T is its own nearest ancestor.
template <typename T> T* NearestAncestor(QWidget* widget)
{
    for (QWidget* w = widget; w != nullptr; w = w->parentWidget()) {
        if (auto* found = qobject_cast<T*>(w))
            return found;
    }
    return nullptr;
}

QRect ScreenRect(const QWidget* widget, const QRect& local)
{
    return QRect(widget->mapToGlobal(local.topLeft()), local.size());
}

System::DateTime Now() { return System::DateTime::Now(); }

}

GuiTestManager::GuiTestManager() = default;

GuiTestManager::~GuiTestManager() = default;

void GuiTestManager::createInstance()
{
    // The QPointer turns null when the manager is deleted, so a second call keeps the living
    // instance and a call after deleteInstance makes a new one.
    if (instance_.isNull())
        instance_ = new GuiTestManager();
}

void GuiTestManager::deleteInstance() { delete instance_.data(); }

bool GuiTestManager::IsEnabledBySettings()
{
    return System::Settings::GetGlobalBoolean(QStringLiteral("EmulationEnabled"), false);
}

// --- registration ---

void GuiTestManager::registerRootObject(QObject* obj)
{
    if (!rootObjects_.contains(QPointer<QObject>(obj)))
        rootObjects_.append(QPointer<QObject>(obj));
}

void GuiTestManager::unregisterRootObject(QObject* obj) { rootObjects_.removeAll(QPointer<QObject>(obj)); }

void GuiTestManager::registerPathNodeObject(QObject* obj, const QString& name)
{
    if (TOVIK_ALARM_IF(obj == NULL))
        return;
    // An object registered before under a non-empty name raises the alarm on the next line.
    const QString newName = pathNodeNames_.value(obj);
    TOVIK_ALARM_IF_NOT_EQUAL(newName.isEmpty(), true);
    // The name must be stored before getObjectId runs below, since the id is built from this map.
    // An empty name takes the object name as it is now; renaming the object later does not change
    // the entry.
    pathNodeNames_[obj] = name.isEmpty() ? obj->objectName() : name;
    // AddObjectToLookupTables makes the same connection; the unique type keeps it from being made
    // twice.
    connect(obj, &QObject::destroyed, this, &GuiTestManager::object_destroyed, Qt::UniqueConnection);
    AddObjectToLookupTables(getObjectId(obj), obj);
}

void GuiTestManager::unregisterPathNodeObject(QObject* obj) { Q_UNUSED(obj); }

void GuiTestManager::AddObjectToLookupTables(const QString& id, QObject* obj)
{
    const QPointer<QObject> objVal = idToObject_.value(id);
    const QString idVal = objectToId_.value(obj);
    // The same object entered again under its id (one signal after another) is no conflict.
    if (objVal.data() == obj && idVal == id)
        return;
    // Both sides must be free here: another living object under this id, or an earlier id for this
    // object, raises the alarm. An id whose object is gone reads null and counts as free.
    TOVIK_ALARM_IF_NOT_EQUAL(objVal.isNull() && idVal.isEmpty(), true);
    idToObject_[id] = obj;
    objectToId_[obj] = id;
    connect(obj, &QObject::destroyed, this, &GuiTestManager::object_destroyed, Qt::UniqueConnection);
}

void GuiTestManager::object_destroyed(QObject* obj)
{
    // The object is already being destroyed, so its pointer serves only as a map key and must not
    // be used to call into the control.
    pathNodeNames_.remove(obj);
    const QString id = objectToId_.take(obj);
    auto it = idToObject_.find(id);
    // QPointers are cleared before destroyed() is emitted, so the entry normally reads null by
    // now. An entry that points to another living object stays, because that object has taken over
    // the id.
    if (it != idToObject_.end() && (it->isNull() || it->data() == obj))
        idToObject_.erase(it);
}

QString GuiTestManager::getObjectId(QObject* obj) const
{
    if (TOVIK_ALARM_IF(obj == NULL))
        return QString();
    QStringList names;
    // Builds the path from the object outwards and puts each found name in front. Ancestors that
    // are not registered are left out: an unregistered button "ok" in an unnamed frame, inside a
    // panel registered as "login", gets "login.ok". The object itself always gives a part, if need
    // be its object name.
    for (QObject* current = obj; current != nullptr; current = current->parent()) {
        auto named = pathNodeNames_.constFind(current);
        if (named != pathNodeNames_.constEnd())
            names.prepend(*named);
        else if (current == obj)
            names.prepend(obj->objectName());
        // The window ends the path, after its own registered name has been added, so a dialog's
        // ids do not contain the names of the window that owns it.
        if (current->isWidgetType() && static_cast<QWidget*>(current)->isWindow())
            break;
    }
    return names.join(QLatin1Char('.'));
}

QObject* GuiTestManager::FindObject(const QString& id) const
{
    auto it = idToObject_.constFind(id);
    // An id never entered and one whose object has been destroyed are treated alike: alarm and
    // null.
    if (it == idToObject_.constEnd() || it->isNull()) {
        REPORT_FAILURE("false");
        return nullptr;
    }
    return it->data();
}

QString GuiTestManager::FindId(QObject* obj) const
{
    auto it = objectToId_.constFind(obj);
    if (it == objectToId_.constEnd()) {
        REPORT_FAILURE("false");
        return QString();
    }
    return *it;
}

QObject* GuiTestManager::SplitAndFind(const QString& id, QString* item) const
{
    // Only the first colon divides, so the item may contain more of them: "info.text:a:b" gives
    // the id "info.text" and the item "a:b". Without a colon the whole text is the id and the item
    // is empty.
    const int colon = id.indexOf(QLatin1Char(':'));
    if (item != nullptr)
        *item = colon < 0 ? QString() : id.mid(colon + 1);
    return FindObject(colon < 0 ? id : id.left(colon));
}

bool GuiTestManager::connectObjects(
    const QObject* sender, const char* signal, const QObject* receiver, const char* method, Qt::ConnectionType type)
{
    // The caller's own connection is made first and does not depend on the hook being enabled; if
    // it fails, the sender is not followed either.
    if (!QObject::connect(sender, signal, receiver, method, type))
        return false;
    return connectObject(const_cast<QObject*>(sender), signal);
}

bool GuiTestManager::connectObject(QObject* obj, const char* signal)
{
    // With the hook off there is nothing to follow, which counts as success, so connectObjects
    // then reports just its own connection.
    if (!isEnabled_ || obj == nullptr)
        return true;
    const QByteArray normalized = NormalizedSignal(signal);
    for (const FollowedSignal& followed : kFollowedSignals) {
        // Signature and class must both fit: "valueChanged(int)" from a QSpinBox passes over the
        // QAbstractSlider entry and stops at the QSpinBox one.
        if (normalized != QMetaObject::normalizedSignature(followed.signal) || !obj->inherits(followed.inherits))
            continue;
        // The "2" is the code SIGNAL() would add; the text form of connect needs it to recognise a
        // signal.
        const QByteArray signalText = QByteArray("2") + normalized;
        // Unique, so a signal hooked several times for several receivers is still recorded once
        // per user action.
        connect(obj, signalText.constData(), this, followed.slot, Qt::UniqueConnection);
        AddObjectToLookupTables(getObjectId(obj), obj);
        return true;
    }
    // No entry fits. A widget's signal that cannot be followed gives false, also through
    // connectObjects, where the caller's connection already stands; other objects pass without
    // being followed.
    return !obj->isWidgetType();
}

// --- playback ---

bool GuiTestManager::CanPlay() const
{
    // A disabled hook raises an alarm, while an enabled one in another mode just refuses.
    if (TOVIK_ALARM_IF(!isEnabled_))
        return false;
    return executionMode_ == TEST_EXECUTION_MODE_Playback;
}

bool GuiTestManager::IsEnabledForUser(QObject* obj)
{
    // Null is accepted so that callers can pass on the result of FindObject unchecked.
    if (obj == nullptr)
        return false;
    if (obj->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(obj);
        return widget->isVisible() && widget->isEnabled() && !IsWindowMinimized(widget);
    }
    if (auto* action = qobject_cast<QAction*>(obj))
        return action->isVisible() && action->isEnabled();
    return false;
}

bool GuiTestManager::clickControl(const QString& id)
{
    if (!CanPlay())
        return false;
    QString item;
    QObject* obj = SplitAndFind(id, &item);
    if (obj == nullptr)
        return false;
    // The first type that fits decides, and a control the user could not operate is refused
    // without an alarm. The alarm at the end is for objects with no known way to click them.
    if (auto* button = qobject_cast<QAbstractButton*>(obj)) {
        if (!IsEnabledForUser(button))
            return false;
        button->click();
        return true;
    }
    if (auto* button = qobject_cast<GUI::ButtonBase*>(obj)) {
        if (!IsEnabledForUser(button))
            return false;
        button->click();
        return true;
    }
    if (auto* action = qobject_cast<QAction*>(obj)) {
        if (!IsEnabledForUser(action))
            return false;
        action->trigger();
        return true;
    }
    if (auto* label = qobject_cast<GUI::Label*>(obj)) {
        if (!IsEnabledForUser(label))
            return false;
        // The item is the link after the colon, the same form label_linkActivated records.
        label->activateLink(item);
        return true;
    }
    if (auto* widget = qobject_cast<QWidget*>(obj)) {
        QTabWidget* tabWidget = NearestAncestor<QTabWidget>(widget);
        // Only a direct page has an index; a control deeper inside a page gives -1.
        if (tabWidget != nullptr && tabWidget->indexOf(widget) >= 0) {
            // The tab widget is tested, not the page, because a page that is not current is hidden
            // and could otherwise never be selected.
            if (!IsEnabledForUser(tabWidget))
                return false;
            tabWidget->setCurrentWidget(widget);
            return true;
        }
    }
    REPORT_FAILURE("FALSE");
    return false;
}

bool GuiTestManager::selectItem(const QString& id, int index)
{
    if (!CanPlay())
        return false;
    QObject* obj = FindObject(id);
    if (!IsEnabledForUser(obj))
        return false;
    auto* combo = qobject_cast<QComboBox*>(obj);
    if (combo == nullptr) {
        REPORT_FAILURE("FALSE");
        return false;
    }
    // Blocked while the index changes, so that the combo box sends only the activated signal
    // below, as the user's choice would. The former block state is put back, which keeps a block
    // set by someone else.
    const bool blocked = combo->blockSignals(true);
    combo->setCurrentIndex(index);
    combo->blockSignals(blocked);
    return QMetaObject::invokeMethod(combo, "activated", Q_ARG(int, index));
}

bool GuiTestManager::setText(const QString& id, const QString& text)
{
    if (!CanPlay())
        return false;
    QObject* obj = FindObject(id);
    if (!IsEnabledForUser(obj))
        return false;
    if (auto* edit = qobject_cast<QLineEdit*>(obj)) {
        const bool blocked = edit->blockSignals(true);
        edit->setText(text);
        edit->blockSignals(blocked);
        // The text is in place before the signal goes out, because editingFinished carries none
        // and its receivers read it from the edit. A GUI::LineEdit announces textModified instead.
        if (qobject_cast<GUI::LineEdit*>(edit) != nullptr)
            return QMetaObject::invokeMethod(edit, "textModified", Q_ARG(QString, text));
        return QMetaObject::invokeMethod(edit, "editingFinished");
    }
    if (auto* combo = qobject_cast<GUI::ComboBox*>(obj)) {
        const bool blocked = combo->blockSignals(true);
        combo->setEditText(text);
        combo->blockSignals(blocked);
        return QMetaObject::invokeMethod(combo, "textModified", Q_ARG(QString, text));
    }
    REPORT_FAILURE("FALSE");
    return false;
}

bool GuiTestManager::setValue(const QString& id, int value)
{
    if (!CanPlay())
        return false;
    QObject* obj = FindObject(id);
    if (!IsEnabledForUser(obj))
        return false;
    const char* signal = nullptr;
    if (auto* slider = qobject_cast<QAbstractSlider*>(obj)) {
        // Without the block a changed value would be announced twice, by setValue and by the call
        // at the end. That call also reaches the receivers when the value was already set.
        const bool blocked = slider->blockSignals(true);
        slider->setValue(value);
        slider->blockSignals(blocked);
        signal = "valueChanged";
    } else if (auto* spin = qobject_cast<QSpinBox*>(obj)) {
        const bool blocked = spin->blockSignals(true);
        spin->setValue(value);
        spin->blockSignals(blocked);
        signal = qobject_cast<GUI::SpinBox*>(spin) != nullptr ? "valueModified" : "valueChanged";
    } else {
        REPORT_FAILURE("FALSE");
        return false;
    }
    return QMetaObject::invokeMethod(obj, signal, Q_ARG(int, value));
}

QSharedPointer<QString> GuiTestManager::getText(const QString& id)
{
    if (!CanPlay())
        return QSharedPointer<QString>();
    // An object not found stays null through every cast below and ends in the null result. A null
    // pointer thus means no text, while a control with empty text gives a pointer to an empty
    // string. Hidden and disabled controls can be read too.
    QObject* obj = SplitAndFind(id, nullptr);
    auto make = [](const QString& text) { return QSharedPointer<QString>::create(text); };
    if (auto* button = qobject_cast<QAbstractButton*>(obj))
        return make(button->text());
    if (auto* button = qobject_cast<GUI::ButtonBase*>(obj))
        return make(button->getText());
    if (auto* action = qobject_cast<QAction*>(obj))
        return make(action->text());
    if (auto* label = qobject_cast<QLabel*>(obj))
        return make(label->text());
    if (auto* edit = qobject_cast<QLineEdit*>(obj))
        return make(edit->text());
    if (auto* combo = qobject_cast<QComboBox*>(obj))
        return make(combo->currentText());
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(obj))
        return make(spin->text());
    if (auto* widget = qobject_cast<QWidget*>(obj)) {
        GUI::TabWidget* tabWidget = NearestAncestor<GUI::TabWidget>(widget);
        if (tabWidget != nullptr && tabWidget->indexOf(widget) >= 0)
            return make(tabWidget->getTabText(widget));
    }
    return QSharedPointer<QString>();
}

bool GuiTestManager::isControlVisible(const QString& id)
{
    if (!CanPlay())
        return false;
    auto* widget = qobject_cast<QWidget*>(SplitAndFind(id, nullptr));
    // Unlike IsShown, this also holds for a control in a minimised window.
    return widget != nullptr && widget->isVisible();
}

bool GuiTestManager::isControlDisabled(const QString& id)
{
    if (!CanPlay())
        return false;
    auto* widget = qobject_cast<QWidget*>(SplitAndFind(id, nullptr));
    // False also covers an id that was not found, so it does not prove that the control is
    // enabled.
    return widget != nullptr && !widget->isEnabled();
}

bool GuiTestManager::isControlChecked(const QString& id)
{
    if (!CanPlay())
        return false;
    QObject* obj = SplitAndFind(id, nullptr);
    if (auto* button = qobject_cast<QAbstractButton*>(obj))
        return button->isChecked();
    if (auto* action = qobject_cast<QAction*>(obj))
        return action->isChecked();
    return false;
}

QRect GuiTestManager::getControlRect(const QString& id)
{
    if (!CanPlay())
        return QRect();
    QObject* obj = SplitAndFind(id, nullptr);
    QWidget* widget = nullptr;
    // An object that is no widget, such as an action, takes the area of its nearest parent that is
    // one.
    for (QObject* current = obj; current != nullptr && widget == nullptr; current = current->parent())
        widget = qobject_cast<QWidget*>(current);
    return widget == nullptr ? QRect() : GetControlClickArea(widget);
}

QRect GuiTestManager::GetControlClickArea(QWidget* widget)
{
    QRect area = ScreenRect(widget, widget->rect());
    if (auto* checkBox = qobject_cast<QCheckBox*>(widget)) {
        if (!IsShown(checkBox))
            return QRect();
        const int w = checkBox->iconSize().width();
        if (w > 0) {
            // Narrows the area to the box, leaving out the caption. From right to left the box is
            // at the right end: with left 100, width 80 and w 16, right() is 179 and the new left
            // 164, which leaves 16 pixels.
            if (checkBox->layoutDirection() == Qt::RightToLeft)
                area.setLeft(area.right() - w + 1);
            else
                area.setWidth(w);
        }
        return area;
    }
    if (auto* slider = qobject_cast<QSlider*>(widget)) {
        if (!IsShown(slider))
            return QRect();
        // A slider without a range has its handle at the start.
        const long long range = static_cast<long long>(slider->maximum()) - slider->minimum();
        // 64 bits, since the distance between two int limits, and its product with the width, can
        // exceed an int.
        const long long position = static_cast<long long>(slider->sliderPosition()) - slider->minimum();
        if (slider->orientation() == Qt::Horizontal) {
            // For a range of 0 to 100, position 25 and width 200, the offset is 25 * 200 / 100 =
            // 50.
            const int offset = range == 0 ? 0 : static_cast<int>(position * area.width() / range);
            return QRect(area.left() + offset, area.top(), 16, area.height());
        }
        const int offset = range == 0 ? 0 : static_cast<int>(position * area.height() / range);
        return QRect(area.left(), area.top() + offset, area.width(), 16);
    }
    if (GUI::TabWidget* tabWidget = NearestAncestor<GUI::TabWidget>(widget)) {
        // A page is clicked on its tab, so a hidden page still has an area as long as its tab
        // widget is shown. Controls inside a page are no pages themselves and go on to the last
        // line.
        const QRect tab = tabWidget->indexOf(widget) >= 0 ? tabWidget->getTabRect(widget) : QRect();
        if (tab.isValid())
            return IsShown(tabWidget) ? ScreenRect(tabWidget, tab) : QRect();
    }
    return IsShown(widget) ? area : QRect();
}

// --- recording ---

bool GuiTestManager::CanRecord() const
{
    if (TOVIK_ALARM_IF(!isEnabled_))
        return false;
    return executionMode_ == TEST_EXECUTION_MODE_Recording;
}

void GuiTestManager::object_clicked()
{
    // sender() is valid only while a signal is calling the slot, so the id is looked up here and
    // now.
    if (CanRecord())
        emit controlClicked(FindId(sender()), Now());
}

void GuiTestManager::label_linkActivated(const QString& link)
{
    // Joined with the colon at which SplitAndFind divides the id in playback.
    if (CanRecord())
        emit controlClicked(FindId(sender()) + QLatin1Char(':') + link, Now());
}

void GuiTestManager::combobox_activated(int index)
{
    if (CanRecord())
        emit controlItemSelected(FindId(sender()), index, Now());
}

void GuiTestManager::object_textChanged(const QString& text)
{
    if (CanRecord())
        emit controlTextChanged(FindId(sender()), text, Now());
}

void GuiTestManager::object_valueChanged(int value)
{
    if (CanRecord())
        emit controlValueChanged(FindId(sender()), value, Now());
}

void GuiTestManager::edit_editingFinished()
{
    if (!CanRecord())
        return;
    auto* edit = qobject_cast<QLineEdit*>(sender());
    if (TOVIK_ALARM_IF(edit == NULL))
        return;
    // The signal has no argument, so the text is read from the edit itself.
    emit controlTextChanged(FindId(edit), edit->text(), Now());
}

void GuiTestManager::tab_currentChanged(int index)
{
    if (!CanRecord())
        return;
    auto* tabWidget = qobject_cast<QTabWidget*>(sender());
    if (TOVIK_ALARM_IF(tabWidget == NULL))
        return;
    // Qt sends index -1 when no page is left; that gives null here and nothing is recorded.
    QWidget* tab = tabWidget->widget(index);
    if (TOVIK_ALARM_IF(tab == NULL))
        return;
    // The page becomes reachable by its id, so the recorded click can be replayed.
    if (!objectToId_.contains(tab))
        AddObjectToLookupTables(getObjectId(tab), tab);
    // The page's id is sent, not the tab widget's, because clickControl selects a tab by its page.
    emit controlClicked(objectToId_.value(tab), Now());
}

}
