#include "OperatorExtension.h"

#include "GUI/VozidForm.h"

#include <QPainter>
#include <QPixmap>

using Tovik::GUI::VozidForm;
using Tovik::Localization::Localizable;
using Tovik::Localization::ResourceManager;

namespace {

class VozidFormTest : public OperatorExtensionTest
{
protected:
    void TearDown() override
    {
        VozidForm::setActiveFormHighlighted(true);
        OperatorExtensionTest::TearDown();
    }

    static QPixmap Background()
    {
        QPixmap pixmap(40, 30);
        pixmap.fill(QColor(0x20, 0x40, 0x60));
        return pixmap;
    }
};

}

TEST_F(VozidFormTest, LockDisablesAndDropsTopmostOnlyOfAVisibleWindow)
{
    VozidForm form(nullptr, QStringLiteral("Form"), QString());
    form.setTopmost(true);
    form.lock(true);
    EXPECT_FALSE(form.isEnabled());
    EXPECT_TRUE(form.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    form.lock(false);
    EXPECT_TRUE(form.isEnabled());

    form.show();
    form.lock(true);
    EXPECT_FALSE(form.isEnabled());
    EXPECT_FALSE(form.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    form.setTopmost(true);
    form.lock(false);
    EXPECT_TRUE(form.isEnabled());
    EXPECT_TRUE(form.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
}

TEST_F(VozidFormTest, InactiveBackgroundIsTintedOnlyWhileTheActiveFormIsHighlighted)
{
    VozidForm highlighted(nullptr, QStringLiteral("Form"), QString());
    highlighted.setBackground(Background());
    EXPECT_NE(highlighted.background().toImage(), highlighted.inactiveBackground().toImage());

    VozidForm::setActiveFormHighlighted(false);
    VozidForm plain(nullptr, QStringLiteral("Form"), QString());
    plain.setBackground(Background());
    EXPECT_EQ(plain.background().toImage(), plain.inactiveBackground().toImage());
}

TEST_F(VozidFormTest, CarriesTheClientIconAndAnswersQtCasts)
{
    VozidForm form(nullptr, QStringLiteral("Form"), QString());
    EXPECT_EQ(ResourceManager::GetInstance()->MainIcon().cacheKey(), form.windowIcon().cacheKey());
    QObject* object = &form;
    EXPECT_STREQ("Tovik::GUI::VozidForm", object->metaObject()->className());
    EXPECT_EQ(static_cast<Localizable*>(&form), qobject_cast<Localizable*>(object));
    EXPECT_NE(nullptr, object->qt_metacast("Localization::Localizable"));
}

TEST_F(GuiTest, VozidFormWithoutOperatorLibraryHasNoIcon)
{
    VozidForm form(nullptr, QStringLiteral("Form"), QString());
    EXPECT_TRUE(form.windowIcon().isNull());
    EXPECT_EQ(1, asserts_.Count(QStringLiteral("instance_.isNull()")));
    asserts_.Take();
}
