/*
 * Tests two helpers of the GUI tests themselves: one that saves a widget's picture and one that
 * compares the order in which Tab visits controls with the order shown. The picture is read back
 * from its file, while the focus check is run on a small form that each row of a table spoils in
 * its own way.
 */
#include "FocusWalk.h"
#include "GuiTest.h"
#include "Screenshot.h"

#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <functional>

using GuiTestSupportTest = GuiTest;

// The suite's and the test's names are part of the expected path, so renaming either means
// changing it too.
TEST_F(GuiTestSupportTest, SavesAWidgetsPictureUnderTheTestsScreenshotFolder)
{
    QLabel label(QStringLiteral("Lunetra"));
    label.resize(120, 40);
    const QString path = SaveScreenshot(&label, QStringLiteral("label"));
    ASSERT_FALSE(path.isEmpty());
    EXPECT_TRUE(path.endsWith(
        QStringLiteral("/screenshots/GuiTestSupportTest.SavesAWidgetsPictureUnderTheTestsScreenshotFolder/label.png")))
        << qPrintable(path);
    // A file that is missing or isn't a PNG gives a null image, which then fails the size check.
    const QImage image(path, "PNG");
    // A pixel of the screen's for each of the widget's: more on a screen that scales.
    EXPECT_EQ(QSize(120, 40) * label.devicePixelRatioF(), image.size());
    EXPECT_TRUE(QFileInfo(path).isAbsolute());
}

// A form of two fields over a row of two buttons; each case spoils it as a form can be spoiled.
TEST_F(GuiTestSupportTest, FocusOrderFaultsNameTheControlTabMissesAndAnOrderOtherThanShown)
{
    // The faults are given by their opening words only, so a row can leave out how a message ends.
    const struct
    {
        const char* name;
        std::function<void(QWidget*)> spoil;
        QStringList faults;
    } rows[] = {
        {"sound", [](QWidget*) {}, {}},
        {"a button Tab passes by",
            [](QWidget* form) { form->findChild<QWidget*>(QStringLiteral("Cancel"))->setFocusPolicy(Qt::ClickFocus); },
            {QStringLiteral("Cancel is not reached by Tab (it reaches: ")}},
        {"the buttons before the fields",
            [](QWidget* form) {
                // The three calls chain Ok, Cancel, Second and First. The chain is a ring, so a
                // walk from First goes on with Ok, Cancel and Second, as the expected message
                // says.
                QWidget::setTabOrder(form->findChild<QWidget*>(QStringLiteral("Ok")),
                    form->findChild<QWidget*>(QStringLiteral("Cancel")));
                QWidget::setTabOrder(form->findChild<QWidget*>(QStringLiteral("Cancel")),
                    form->findChild<QWidget*>(QStringLiteral("Second")));
                QWidget::setTabOrder(form->findChild<QWidget*>(QStringLiteral("Second")),
                    form->findChild<QWidget*>(QStringLiteral("First")));
            },
            {QStringLiteral("Tab reaches First, Ok, Cancel, Second, the form shows First, Second, Ok, Cancel")}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row starts from a fresh form, because spoiling changes focus policies or the tab
        // order for good.
        QWidget form;
        form.resize(240, 120);
        // The form becomes the parent and deletes the widget; the object name is what findChild()
        // and the fault messages go by.
        auto add = [&form](QWidget* widget, const char* name, const QRect& place) {
            widget->setParent(&form);
            widget->setObjectName(QLatin1String(name));
            widget->setGeometry(place);
        };
        // The order of these calls sets the initial tab order, on which the sound row relies.
        add(new QLineEdit, "First", QRect(10, 10, 220, 24));
        add(new QLineEdit, "Second", QRect(10, 40, 220, 24));
        add(new QPushButton(QStringLiteral("OK")), "Ok", QRect(10, 80, 100, 28));
        add(new QPushButton(QStringLiteral("Cancel")), "Cancel", QRect(130, 80, 100, 28));
        // Set by hand so that the outcome doesn't hang on a platform's default for buttons. It has
        // to come before spoil(), or it would undo the row that takes Tab focus from Cancel.
        for (const char* name : {"First", "Second", "Ok", "Cancel"})
            form.findChild<QWidget*>(QLatin1String(name))->setFocusPolicy(Qt::StrongFocus);
        row.spoil(&form);
        const QStringList faults = FocusOrderFaults(
            &form, {QStringLiteral("First"), QStringLiteral("Second"), QStringLiteral("Ok"), QStringLiteral("Cancel")});
        // Stops on a different count, since the loop below uses the same index for both lists.
        ASSERT_EQ(faults.size(), row.faults.size()) << qPrintable(faults.join(QLatin1Char('\n')));
        for (int i = 0; i < faults.size(); ++i)
            EXPECT_TRUE(faults[i].startsWith(row.faults[i])) << qPrintable(faults[i]);
    }
}
