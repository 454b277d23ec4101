/*
 * Holds the data of one event while it is passed to script listeners. Scripts read it through
 * properties that have no setter and can change type and flags through initEvent, while C++ code
 * uses the set methods. JsEventTarget::dispatchEvent fills in target, current target and phase
 * before it looks up the listeners.
 */
#pragma once

#include <QDateTime>
#include <QObject>
#include <QScriptValue>
#include <QScriptable>
#include <QString>

namespace Tovik {
namespace Scripting {
namespace Private {

// The event object scripts see: a type, its target and a few flags. One phase only.
class JsEvent : public QObject, protected QScriptable
{
    Q_OBJECT
    Q_PROPERTY(QString type READ getType)
    Q_PROPERTY(QScriptValue target READ getTarget)
    Q_PROPERTY(QScriptValue currentTarget READ getCurrentTarget)
    Q_PROPERTY(int eventPhase READ getEventPhase)
    Q_PROPERTY(bool bubbles READ getBubbles)
    Q_PROPERTY(bool cancelable READ getCancelable)
    Q_PROPERTY(QDateTime timeStamp READ getTimeStamp)
public:
    // The phase starts at 0, outside these values, and setAtTarget is the sole later change, so
    // scripts see 0 or 2.
    enum EVENT_PHASE
    {
        CAPTURING_PHASE = 1,
        AT_TARGET = 2,
        BUBBLING_PHASE = 3
    };
    Q_ENUM(EVENT_PHASE)

    JsEvent();
    ~JsEvent() override;

    QString getType() const { return type_; }
    // An event whose type is empty is ignored by JsEventTarget::dispatchEvent.
    void setType(const QString& type) { type_ = type; }
    QScriptValue getTarget() const { return target_; }
    void setTarget(const QScriptValue& target) { target_ = target; }
    QScriptValue getCurrentTarget() const { return currentTarget_; }
    void setCurrentTarget(const QScriptValue& target) { currentTarget_ = target; }
    int getEventPhase() const { return eventPhase_; }
    void setAtTarget() { eventPhase_ = AT_TARGET; }
    bool getBubbles() const { return bubbles_; }
    void setBubbles(bool bubbles) { bubbles_ = bubbles; }
    bool getCancelable() const { return cancelable_; }
    void setCancelable(bool cancelable) { cancelable_ = cancelable; }
    QDateTime getTimeStamp() const { return timeStamp_; }

    // Kept so that scripts written for browsers run; there is nothing to stop or prevent.
    Q_INVOKABLE void stopPropagation();
    Q_INVOKABLE void preventDefault();
    Q_INVOKABLE void initEvent(const QString& eventType, bool canBubble, bool cancelable);

private:
    QString type_;
    bool bubbles_;
    bool cancelable_;
    int eventPhase_;
    // Set once in the constructor; neither initEvent nor a dispatch renews it.
    QDateTime timeStamp_;
    // Both targets start as invalid values and are overwritten when the event is dispatched.
    QScriptValue target_;
    QScriptValue currentTarget_;
};

}
}
}
