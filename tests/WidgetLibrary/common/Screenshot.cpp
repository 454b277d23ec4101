#include "Screenshot.h"

#include <QDir>
#include <QPixmap>
#include <QWidget>
#include <gtest/gtest.h>

QString SaveScreenshot(QWidget* widget, const QString& name)
{
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    QString folderName = test != nullptr
        ? QString::fromUtf8(test->test_suite_name()) + QLatin1Char('.') + QString::fromUtf8(test->name())
        : QStringLiteral("NoTest");
    folderName.replace(QLatin1Char('/'), QLatin1Char('_'));
    const QString folder = QStringLiteral(LUNETRA_BUILD_DIR "/screenshots/") + folderName;
    if (!QDir().mkpath(folder))
        return QString();
    const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".png");
    return widget->grab().save(path, "PNG") ? path : QString();
}
