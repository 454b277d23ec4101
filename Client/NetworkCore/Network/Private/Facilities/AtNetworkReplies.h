#pragma once

#include "Network/NetworkTechnology.h"

#include <QMap>
#include <QString>
#include <QStringList>

namespace Tovik {
namespace Network {
namespace Private {
namespace Facilities {

// The <stat> field of +CGREG / +CREG / +CEREG; "unknown" and anything unlisted give Unknown.
DEVICE_REGISTRATION_STATUS MapRegistrationStat(int stat);

// The text after the prefix of the query's answer among the reply lines: the first line whose
// first two fields are bare numbers (<n>,<stat>), so that an unsolicited report of the same prefix
// (<stat>,<lac>,<ci>) that came inside the exchange is passed over; failing that the first line
// with the prefix; empty when there is none.
QString PickRegistrationAnswer(const QStringList& lines, const QString& prefixPattern);

// A +CGREG / +CREG answer (text after the prefix). The LAC and cell fields are unquoted and padded
// to four characters; the cell keeps up to eight (a UMTS cell id has 28 bits), seven on LTE, where
// the LAC is not taken.
struct AtRegistrationReply
{
    QStringList fields;
    bool hasStatus = false;
    DEVICE_REGISTRATION_STATUS status = DEVICE_REGISTRATION_STATUS_Unknown;
    bool hasLocation = false;
    bool hasLac = false;
    QString lac;
    QString cell;
};

AtRegistrationReply ParseRegistrationReply(const QString& text, bool lte);

// The first "+CSQ:" line with at least two fields; false when there is none. rssi is the raw value.
bool ParseCsqLines(const QStringList& lines, int* rssi);
// Raw +CSQ value to dBm; false for 99 (not known).
bool CsqToDbm(int raw, int* dbm);

// A ^HCSQ report (text after the prefix); false unless it is an LTE report with five fields.
bool ParseHcsq(const QString& text, int* rsrp, int* sinr, double* rsrq);

// The "+COPS=?" line; false when it does not begin with the prefix. The list of networks ends at
// the first empty element outside parentheses (the lists of modes and formats follow it).
bool ParseCopsList(const QString& line, QMap<unsigned int, QString>* networks);
// The same over the reply lines: lines beginning with "(" or ",", or with the prefix again, after
// the "+COPS:" line carry on its list.
bool ParseCopsList(const QStringList& lines, QMap<unsigned int, QString>* networks);

// An alphanumeric operator name: unquoted, cut before its first at sign, trimmed.
QString CleanOperatorName(const QString& field);

}
}
}
}
