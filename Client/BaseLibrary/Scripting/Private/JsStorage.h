#pragma once

#include <QList>
#include <QMap>
#include <QObject>
#include <QScriptValue>
#include <QString>
#include <QVariant>

namespace Tovik {
namespace Scripting {
namespace Private {

// A browser-like Storage: string keys and values in the order keys were first stored, in memory.
class JsStorage : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int length READ length)
public:
    JsStorage();
    ~JsStorage() override;

    int length() const { return keys_.size(); }
    Q_INVOKABLE QScriptValue key(int index) const;
    Q_INVOKABLE QScriptValue getItem(const QString& key) const;
    // An invalid value (native callers only) removes the item.
    Q_INVOKABLE void setItem(const QString& key, const QScriptValue& value);
    Q_INVOKABLE void removeItem(const QString& key);
    Q_INVOKABLE void clear();

    QMap<QString, QVariant> toVariantMap() const;

signals:
    void itemAdded(const QString& key, const QString& newValue);
    void itemUpdated(const QString& key, const QString& oldValue, const QString& newValue);
    void itemRemoved(const QString& key, const QString& oldValue);

private:
    QList<QString> keys_;
    QList<QString> values_;
    QMap<QString, int> index_;
};

}
}
}
