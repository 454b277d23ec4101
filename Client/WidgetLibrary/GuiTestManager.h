#pragma once

#include "System/DateTime.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSharedPointer>
#include <QString>

class QWidget;

namespace Tovik {

enum TEST_EXECUTION_MODE
{
    TEST_EXECUTION_MODE_None = 0,
    TEST_EXECUTION_MODE_Playback = 1,
    TEST_EXECUTION_MODE_Recording = 2
};

// Lets an outside GUI test executor drive the client's controls by id (playback) and hear of the
// user's own actions on followed controls (recording). A control is reachable once code registers
// it as a path node or hooks one of its signals through connectObject. Off unless switched on;
// GUI thread only.
class GuiTestManager : public QObject
{
    Q_OBJECT
public:
    static void createInstance();
    static GuiTestManager* getInstance() { return instance_.data(); }
    static void deleteInstance();
    // The switch that turns the hook on: the machine's "EmulationEnabled", a value only an
    // administrator can write.
    static bool IsEnabledBySettings();

    void setEnabled(bool enabled) { isEnabled_ = enabled; }
    bool isEnabled() const { return isEnabled_; }
    void setExecutionMode(TEST_EXECUTION_MODE mode) { executionMode_ = mode; }
    TEST_EXECUTION_MODE executionMode() const { return executionMode_; }

    void registerRootObject(QObject* obj);
    void unregisterRootObject(QObject* obj);
    void registerPathNodeObject(QObject* obj, const QString& name = QString());
    void unregisterPathNodeObject(QObject* obj);

    bool connectObjects(const QObject* sender, const char* signal, const QObject* receiver, const char* method,
        Qt::ConnectionType type = Qt::AutoConnection);
    bool connectObject(QObject* obj, const char* signal);

    // Playback.
    bool clickControl(const QString& id);
    bool selectItem(const QString& id, int index);
    bool setText(const QString& id, const QString& text);
    bool setValue(const QString& id, int value);
    // Null for an unknown id or a control without text.
    QSharedPointer<QString> getText(const QString& id);
    bool isControlVisible(const QString& id);
    bool isControlDisabled(const QString& id);
    bool isControlChecked(const QString& id);
    // In screen coordinates; empty when not found or not shown.
    QRect getControlRect(const QString& id);

    QString getObjectId(QObject* obj) const;

signals:
    void controlClicked(const QString& id, const Tovik::System::DateTime& time);
    void controlItemSelected(const QString& id, int index, const Tovik::System::DateTime& time);
    void controlTextChanged(const QString& id, const QString& text, const Tovik::System::DateTime& time);
    void controlValueChanged(const QString& id, int value, const Tovik::System::DateTime& time);

private slots:
    void object_clicked();
    void label_linkActivated(const QString& link);
    void combobox_activated(int index);
    void object_textChanged(const QString& text);
    void object_valueChanged(int value);
    void edit_editingFinished();
    void tab_currentChanged(int index);
    void object_destroyed(QObject* obj);

private:
    GuiTestManager();
    ~GuiTestManager() override;

    bool CanPlay() const;
    bool CanRecord() const;
    void AddObjectToLookupTables(const QString& id, QObject* obj);
    QObject* FindObject(const QString& id) const;
    QString FindId(QObject* obj) const;
    // The object of a control id and the item after its first ":".
    QObject* SplitAndFind(const QString& id, QString* item) const;
    static bool IsEnabledForUser(QObject* obj);
    static QRect GetControlClickArea(QWidget* widget);

    static QPointer<GuiTestManager> instance_;

    QList<QPointer<QObject>> rootObjects_;
    // Keyed by the object's address; entries go when the object is destroyed, so a new object at
    // the same address never inherits an old name or id.
    QMap<const QObject*, QString> pathNodeNames_;
    QMap<QString, QPointer<QObject>> idToObject_;
    QMap<const QObject*, QString> objectToId_;
    TEST_EXECUTION_MODE executionMode_ = TEST_EXECUTION_MODE_None;
    bool isEnabled_ = false;
};

}
