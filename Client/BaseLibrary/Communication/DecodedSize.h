#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QSharedPointer>
#include <QString>
#include <QVariant>
#include <QVector>

#include <cstddef>

namespace Tovik {
namespace Communication {

// About what a value read from a message holds in memory, itself included. A queued call is
// weighed by it, not by its bytes on the wire: a list of many small values, each a heap block of
// its own, costs several times what it took on the wire. A type without its own overload counts
// its size alone; the caller takes at least the wire bytes.
namespace Detail {

// A heap block of n bytes with the allocator's header, rounded as it rounds.
constexpr size_t HeapBlock(size_t n) { return (n + 16 + 15) & ~size_t(15); }

}

size_t DecodedSize(const QString& value);
size_t DecodedSize(const QByteArray& value);
size_t DecodedSize(const QVariant& value);

template <typename T> size_t DecodedSize(const T&) { return sizeof(T); }
// Declared before any is defined, so that each finds the others for its elements.
template <typename T> size_t DecodedSize(const QList<T>& list);
template <typename T> size_t DecodedSize(const QVector<T>& vector);
template <typename K, typename V> size_t DecodedSize(const QMap<K, V>& map);
template <typename T> size_t DecodedSize(const QSharedPointer<T>& pointer);

template <typename T> size_t DecodedSize(const QList<T>& list)
{
    // An element larger than a pointer, or one that cannot be moved, has a block of its own.
    const bool ownBlock = QTypeInfo<T>::isLarge || QTypeInfo<T>::isStatic;
    size_t size = sizeof(list) + Detail::HeapBlock(16 + sizeof(void*) * size_t(list.size()));
    for (const T& element : list)
        size += (ownBlock ? Detail::HeapBlock(sizeof(T)) : 0) + DecodedSize(element) - sizeof(T);
    return size;
}

template <typename T> size_t DecodedSize(const QVector<T>& vector)
{
    size_t size = sizeof(vector) + Detail::HeapBlock(24 + sizeof(T) * size_t(vector.size()));
    for (const T& element : vector)
        size += DecodedSize(element) - sizeof(T);
    return size;
}

template <typename K, typename V> size_t DecodedSize(const QMap<K, V>& map)
{
    // A node holds its two links and its parent beside the key and the value.
    size_t size = sizeof(map) + Detail::HeapBlock(48);
    for (auto it = map.constBegin(); it != map.constEnd(); ++it)
        size += Detail::HeapBlock(3 * sizeof(void*) + sizeof(K) + sizeof(V)) + DecodedSize(it.key()) - sizeof(K)
            + DecodedSize(it.value()) - sizeof(V);
    return size;
}

template <typename T> size_t DecodedSize(const QSharedPointer<T>& pointer)
{
    // The object and the pointer's count share one block.
    return sizeof(pointer) + (pointer ? Detail::HeapBlock(16) + DecodedSize(*pointer) : 0);
}

}
}
