#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

namespace Tovik {
namespace GuiUnits {

// The one Qt object a menu unit makes for itself (its action, menu or tool bar, or other content):
// made by the first create call, reported when made again, and deleted with the unit unless
// something has given it a Qt parent.
class MenuableObject
{
public:
    // The alarm's text when an object is made a second time.
    explicit MenuableObject(const QString& madeBeforeAlarm);
    ~MenuableObject();
    MenuableObject(const MenuableObject&) = delete;
    MenuableObject& operator=(const MenuableObject&) = delete;

    // Reports an object made before; true when none exists yet.
    bool NotCreatedYet() const;
    QObject* Get() const { return object_.data(); }
    void Set(QObject* object) { object_ = object; }
    template <typename T> T* As() const { return qobject_cast<T*>(object_.data()); }

private:
    QPointer<QObject> object_;
    QString madeBeforeAlarm_;
};

}
}
