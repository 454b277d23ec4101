#pragma once

#include <QObject>
#include <QScriptable>
#include <QString>

namespace Tovik {
namespace GuiUnits {
class GuiUnitBase;
}
namespace Scripting {

// The script face of a unit that is not itself a script object. The unit owns it; scripts only
// see it (Qt ownership).
class JsGuiUnitBase : public QObject, public QScriptable
{
    Q_OBJECT
    Q_PROPERTY(QString id READ id)
    Q_PROPERTY(QString insertBefore READ insertBefore)
    Q_PROPERTY(QString insertAfter READ insertAfter)
public:
    explicit JsGuiUnitBase(GuiUnits::GuiUnitBase* unit);
    ~JsGuiUnitBase() override;

    GuiUnits::GuiUnitBase* GetUnit() const { return unit_; }

    QString id() const;
    QString insertBefore() const;
    QString insertAfter() const;
    Q_INVOKABLE void setOrder(const QString& insertAfter, const QString& insertBefore);

private:
    GuiUnits::GuiUnitBase* unit_;
};

}
}
