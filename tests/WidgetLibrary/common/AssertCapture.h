#pragma once

#include <QMutex>
#include <QStringList>

// Turns assertions on and records each report's text (from any thread) instead of showing it;
// restores the message sink and switches assertions off again when destroyed.
class AssertCapture
{
public:
    AssertCapture();
    ~AssertCapture();
    AssertCapture(const AssertCapture&) = delete;
    AssertCapture& operator=(const AssertCapture&) = delete;

    // The reports so far, which are forgotten.
    QStringList Take();
    // How many reports so far contain the text.
    int Count(const QString& text) const;
    bool IsEmpty() const;

private:
    mutable QMutex mutex_;
    QStringList texts_;
};
