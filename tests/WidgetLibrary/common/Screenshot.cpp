/*
 * Renders a widget to a PNG in a folder named after the running test, then checks the same
 * widget's layout. The picture's name picks the language its texts are held to. Faults are
 * non-fatal failures, so one picture can report several.
 */
#include "Screenshot.h"

#include "LayoutCheck.h"

#include <QCoreApplication>
#include <QDir>
#include <QPixmap>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

const char* NameOf(ShownLanguage language)
{
    switch (language) {
    case ShownLanguage::Russian:
        return "Russian";
    case ShownLanguage::English:
        return "English";
    case ShownLanguage::Unknown:
        break;
    }
    return "language as named";
}

}

QString SaveScreenshot(QWidget* widget, const QString& name)
{
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    QString folderName = test != nullptr
        ? QString::fromUtf8(test->test_suite_name()) + QLatin1Char('.') + QString::fromUtf8(test->name())
        : QStringLiteral("NoTest");
    // A parameterized "Sizes/Grid.Fits/0" becomes "Sizes_Grid.Fits_0", one folder instead of
    // nested ones.
    folderName.replace(QLatin1Char('/'), QLatin1Char('_'));
    const QString folder = QStringLiteral(LUNETRA_BUILD_DIR "/screenshots/") + folderName;
    if (!QDir().mkpath(folder))
        return QString();
    const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".png");
    // Layouts asked for by the last change settle first, as the event loop would settle them
    // before a person sees the window.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // A failed write returns before the layout check, so no faults are reported for it.
    if (!widget->grab().save(path, "PNG"))
        return QString();
    const ShownLanguage language = LanguageNamed(name);
    for (const QString& fault : FindLayoutFaults(widget, language))
        ADD_FAILURE() << "layout of \"" << qPrintable(name) << "\" (" << NameOf(language) << "): " << qPrintable(fault);
    // Faults do not empty the path, since the picture was written.
    return path;
}
