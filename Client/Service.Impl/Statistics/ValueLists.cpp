#include "Statistics/ValueLists.h"

#include "System/Assert.h"

namespace Tovik {
namespace Statistics {

namespace {

QString Number(double value) { return QString::number(value, 'g', 6); }

template <typename T> QString Number(T value) { return QString::number(static_cast<qint64>(value)); }

template <typename T, typename IsEmpty> QString Join(const QVector<T>& values, IsEmpty isEmpty)
{
    QString text;
    for (int i = 0; i < values.size(); ++i) {
        if (i > 0)
            text += QLatin1Char(',');
        if (!isEmpty(i))
            text += Number(values[i]);
    }
    return text;
}

template <typename T> QString WithMarker(const QVector<T>& values, T marker)
{
    return Join(values, [&](int i) { return values[i] == marker; });
}

template <typename T> QString Average(const QVector<T>& sums, const QVector<quint32>& counts)
{
    if (System::Assert::AlarmIfNotEqual(
            sums.size(), counts.size(), QStringLiteral("arr1.size()"), TOVIK_SOURCE_FILE_NAME, __LINE__))
        return QString();
    QString text;
    for (int i = 0; i < sums.size(); ++i) {
        if (i > 0)
            text += QLatin1Char(',');
        if (counts[i] != 0)
            text += Number(static_cast<double>(sums[i]) / static_cast<double>(counts[i]));
    }
    return text;
}

template <typename T> QString Masked(const QVector<T>& values, const QVector<bool>& flags)
{
    if (System::Assert::AlarmIfNotEqual(
            values.size(), flags.size(), QStringLiteral("arr.size()"), TOVIK_SOURCE_FILE_NAME, __LINE__))
        return QString();
    return Join(values, [&](int i) { return !flags[i]; });
}

}

QString FormatValueList(const QVector<qint8>& values) { return WithMarker<qint8>(values, 127); }
QString FormatValueList(const QVector<qint16>& values) { return WithMarker<qint16>(values, 127); }
QString FormatValueList(const QVector<double>& values, double marker) { return WithMarker(values, marker); }
QString FormatValueList(const QVector<quint16>& values, quint16 marker) { return WithMarker(values, marker); }
QString FormatValueList(const QVector<quint16>& values)
{
    return Join(values, [](int) { return false; });
}
QString FormatValueList(const QVector<qint64>& values)
{
    return Join(values, [](int) { return false; });
}

QString FormatAverageList(const QVector<qint32>& sums, const QVector<quint32>& counts) { return Average(sums, counts); }
QString FormatAverageList(const QVector<double>& sums, const QVector<quint32>& counts) { return Average(sums, counts); }
QString FormatAverageList(const QVector<quint32>& sums, const QVector<quint32>& counts)
{
    return Average(sums, counts);
}

QString FormatMaskedValueList(const QVector<quint8>& values, const QVector<bool>& flags)
{
    return Masked(values, flags);
}
QString FormatMaskedValueList(const QVector<quint16>& values, const QVector<bool>& flags)
{
    return Masked(values, flags);
}
QString FormatMaskedValueList(const QVector<qint8>& values, const QVector<bool>& flags)
{
    return Masked(values, flags);
}

}
}
