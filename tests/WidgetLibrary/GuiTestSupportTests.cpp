#include "GuiTest.h"
#include "Screenshot.h"

#include <QFileInfo>
#include <QImage>
#include <QLabel>

using GuiTestSupportTest = GuiTest;

TEST_F(GuiTestSupportTest, SavesAWidgetsPictureUnderTheTestsScreenshotFolder)
{
    QLabel label(QStringLiteral("Lunetra"));
    label.resize(120, 40);
    const QString path = SaveScreenshot(&label, QStringLiteral("label"));
    ASSERT_FALSE(path.isEmpty());
    EXPECT_TRUE(path.endsWith(
        QStringLiteral("/screenshots/GuiTestSupportTest.SavesAWidgetsPictureUnderTheTestsScreenshotFolder/label.png")))
        << qPrintable(path);
    const QImage image(path, "PNG");
    // A pixel of the screen's for each of the widget's: more on a screen that scales.
    EXPECT_EQ(QSize(120, 40) * label.devicePixelRatioF(), image.size());
    EXPECT_TRUE(QFileInfo(path).isAbsolute());
}
