#include "Update/FlasherOutput.h"

#include <QRegularExpression>
#include <QStringList>

namespace Tovik {
namespace Update {

namespace {

bool Contains(const QString& value, const char* text)
{
    return value.contains(QLatin1String(text), Qt::CaseInsensitive);
}

bool IsTag(const QString& tag, const char* name) { return tag.compare(QLatin1String(name), Qt::CaseInsensitive) == 0; }

FlasherLine::StepKind ReadStep(const QString& value)
{
    if (Contains(value, "Initialize"))
        return FlasherLine::StepInitialize;
    if (Contains(value, "Loading"))
        return FlasherLine::StepLoading;
    if (Contains(value, "FWImage"))
        return FlasherLine::StepFirmwareImage;
    if (Contains(value, "CDImage"))
        return FlasherLine::StepCdImage;
    if (Contains(value, "Verifying"))
        return FlasherLine::StepVerifying;
    if (Contains(value, "Finish"))
        return FlasherLine::StepFinish;
    return FlasherLine::StepUnknown;
}

FlasherLine::Outcome ReadOutcome(const QString& value)
{
    // An error result may well quote "OK" somewhere in its text, so errors are looked for first.
    static const QRegularExpression okWord(QStringLiteral("\\bOK\\b"), QRegularExpression::CaseInsensitiveOption);
    if (Contains(value, "ERROR"))
        return Contains(value, "No Device exist") ? FlasherLine::OutcomeDeviceNotFound : FlasherLine::OutcomeFailed;
    if (okWord.match(value).hasMatch())
        return FlasherLine::OutcomeOk;
    return FlasherLine::OutcomeUnrecognized;
}

}

FlasherLine FlasherLine::Parse(const QString& text)
{
    FlasherLine line;
    const QStringList parts = text.trimmed().split(QLatin1Char(':'));
    if (parts.size() != 2)
        return line;
    line.tag = parts[0];
    line.value = parts[1];
    if (IsTag(line.tag, "STEP")) {
        line.kind = Step;
        line.step = ReadStep(line.value);
    } else if (IsTag(line.tag, "PROGRESS")) {
        line.kind = Progress;
        line.rawPercent = line.value.toInt(&line.numeric, 10);
        line.percent = line.numeric ? qBound(0, line.rawPercent, 100) : 0;
    } else if (IsTag(line.tag, "RESULT")) {
        line.kind = Result;
        line.outcome = ReadOutcome(line.value);
    } else if (IsTag(line.tag, "FWUPDATE")) {
        line.kind = Initialized;
    } else {
        line.kind = UnknownTag;
    }
    return line;
}

}
}
