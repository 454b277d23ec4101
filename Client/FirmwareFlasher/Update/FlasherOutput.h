#pragma once

#include <QString>

namespace Tovik {
namespace Update {

// What one line of the vendor's flashing tool says. The tool prints "TAG:value" lines; the tags
// and values are matched case-insensitively, as the tools vary.
struct FlasherLine
{
    enum Kind
    {
        Malformed,  // not exactly one ":"
        UnknownTag, // a tag other than the four below
        Initialized, // FWUPDATE
        Step,       // STEP: the step below
        Progress,   // PROGRESS: the percent below, or a value that is no number
        Result,     // RESULT: the outcome below
    };
    enum StepKind
    {
        StepUnknown,
        StepInitialize,
        StepLoading,
        StepFirmwareImage, // "FWImage"
        StepCdImage,       // "CDImage"
        StepVerifying,
        StepFinish,
    };
    enum Outcome
    {
        OutcomeUnrecognized, // neither an error nor "OK": not a final result
        OutcomeOk,
        OutcomeDeviceNotFound,
        OutcomeFailed,
    };

    Kind kind = Malformed;
    QString tag;
    QString value;
    StepKind step = StepUnknown;
    // Progress: whether the value is a decimal number, and that number clamped to 0..100.
    bool numeric = false;
    int rawPercent = 0;
    int percent = 0;
    Outcome outcome = OutcomeUnrecognized;

    // The line without its surrounding blanks.
    static FlasherLine Parse(const QString& line);
};

}
}
