/*
 * Keeps string items in the order they were added and signals changes. keys_ and values_ are
 * parallel lists, and index_ maps each key to its position in both, so every change must keep the
 * three in step. setItem and removeItem update the containers first and emit afterwards, while
 * clear emits first.
 */
#include "Scripting/Private/JsStorage.h"

namespace Tovik {
namespace Scripting {
namespace Private {

JsStorage::JsStorage() = default;

JsStorage::~JsStorage() = default;

QScriptValue JsStorage::key(int index) const
{
    if (index < 0 || index >= keys_.size())
        return QScriptValue(QScriptValue::NullValue);
    return QScriptValue(keys_.at(index));
}

QScriptValue JsStorage::getItem(const QString& key) const
{
    const auto it = index_.constFind(key);
    if (it == index_.cend())
        return QScriptValue(QScriptValue::NullValue);
    return QScriptValue(values_.at(it.value()));
}

void JsStorage::setItem(const QString& key, const QScriptValue& value)
{
    // An invalid value means removal; a script null is valid and is stored as the text null.
    if (!value.isValid()) {
        removeItem(key);
        return;
    }
    const QString text = value.toString();
    const auto it = index_.constFind(key);
    if (it != index_.cend()) {
        const int i = it.value();
        const QString old = values_.at(i);
        // Writing the same text again emits nothing; an update keeps the item's position.
        if (old != text) {
            values_[i] = text;
            emit itemUpdated(key, old, text);
        }
        return;
    }
    // Must run before the append: with two items stored, size() is 2, which is the new item's
    // position.
    index_.insert(key, keys_.size());
    keys_.append(key);
    values_.append(text);
    emit itemAdded(key, text);
}

void JsStorage::removeItem(const QString& key)
{
    const auto it = index_.constFind(key);
    if (it == index_.cend())
        return;
    const int i = it.value();
    const QString old = values_.at(i);
    keys_.removeAt(i);
    values_.removeAt(i);
    index_.remove(key);
    // Everything after the gap moved down by one: removing b from a, b, c takes c from 2 to 1.
    for (int j = i; j < keys_.size(); ++j)
        index_[keys_.at(j)] = j;
    emit itemRemoved(key, old);
}

void JsStorage::clear()
{
    // Receivers still see the whole store while the signals go out; copies keep the walk safe
    // from a receiver that changes the store.
    const QList<QString> keys = keys_;
    const QList<QString> values = values_;
    for (int i = keys.size() - 1; i >= 0; --i)
        emit itemRemoved(keys.at(i), values.at(i));
    keys_.clear();
    values_.clear();
    index_.clear();
}

QMap<QString, QVariant> JsStorage::toVariantMap() const
{
    // QMap sorts by key, so the order of insertion is lost here.
    QMap<QString, QVariant> map;
    for (int i = 0; i < keys_.size(); ++i)
        map.insert(keys_.at(i), QVariant(values_.at(i)));
    return map;
}

}
}
}
