#include "AssertCapture.h"

#include "System/Assert.h"

#include "Platform/Desktop.h"

#include <QMutexLocker>

#include <algorithm>

AssertCapture::AssertCapture()
{
    Platform::Desktop::SetSink([this](const QString&, const QString& text, int) {
        QMutexLocker lock(&mutex_);
        texts_.append(text);
    });
    Tovik::System::Assert::SetEnabled(true);
}

AssertCapture::~AssertCapture()
{
    Tovik::System::Assert::SetEnabled(false);
    Platform::Desktop::SetSink(nullptr);
}

QStringList AssertCapture::Take()
{
    QMutexLocker lock(&mutex_);
    QStringList texts;
    texts.swap(texts_);
    return texts;
}

int AssertCapture::Count(const QString& text) const
{
    QMutexLocker lock(&mutex_);
    return static_cast<int>(
        std::count_if(texts_.begin(), texts_.end(), [&text](const QString& report) { return report.contains(text); }));
}

bool AssertCapture::IsEmpty() const
{
    QMutexLocker lock(&mutex_);
    return texts_.isEmpty();
}
