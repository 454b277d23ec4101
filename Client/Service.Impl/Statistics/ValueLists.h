#pragma once

#include <QString>
#include <QVector>

namespace Tovik {
namespace Statistics {

// One element value from a per-interval list: values joined by ",", a separator before every
// slot but the first, so a slot left empty stays as an empty place between commas.

// A slot equal to the marker is left empty.
QString FormatValueList(const QVector<qint8>& values);  // marker 127
QString FormatValueList(const QVector<qint16>& values); // marker 127
QString FormatValueList(const QVector<double>& values, double marker);
QString FormatValueList(const QVector<quint16>& values, quint16 marker);
QString FormatValueList(const QVector<quint16>& values);
QString FormatValueList(const QVector<qint64>& values);

// Each sum over its count; a count of 0 leaves the slot empty. Lists of different lengths give
// the empty text.
QString FormatAverageList(const QVector<qint32>& sums, const QVector<quint32>& counts);
QString FormatAverageList(const QVector<double>& sums, const QVector<quint32>& counts);
QString FormatAverageList(const QVector<quint32>& sums, const QVector<quint32>& counts);

// Only the slots whose flag is set hold their value. Lists of different lengths give the empty text.
QString FormatMaskedValueList(const QVector<quint8>& values, const QVector<bool>& flags);
QString FormatMaskedValueList(const QVector<quint16>& values, const QVector<bool>& flags);
QString FormatMaskedValueList(const QVector<qint8>& values, const QVector<bool>& flags);

}
}
