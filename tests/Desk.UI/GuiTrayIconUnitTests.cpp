/*
 * Tests the tray icon unit with a recording icon in place of the real one, so that calls, messages
 * and geometry can be read and set. The factory is installed before the unit is used, and the unit
 * makes its icon only when one is needed. Tests act on it mostly as the client's scripts would, by
 * running actions under its path and reading its properties. Signals travel the other way: the
 * icon emits them, the unit raises events, and actions placed under those events write to the log.
 * The last tests cover the helpers for choosing texts and merging icons.
 */
#include "OperatorExtension.h"
#include "RecordingTrayIcon.h"
#include "Screenshot.h"

#include "GuiUnits/Executable.h"
#include "GuiUnits/GuiActionUnit.h"
#include "GuiUnits/GuiLocalizationUnit.h"
#include "GuiUnits/GuiMenuItemUnit.h"
#include "GuiUnits/GuiPropertiesUnit.h"
#include "GuiUnits/GuiTrayIconUnit.h"
#include "GuiUnits/GuiUnitsTreeNode.h"

#include <QCursor>
#include <QImage>
#include <QPainter>

using namespace Tovik;
using namespace Tovik::GuiUnits;
using Localization::LANGUAGE_Russian;
using Localization::LocalizationManager;
using Localization::ResourceManager;

namespace {

// Starts the path of every action and property used below; it has to agree with the id given to
// TrayUnit and with the App node it is added to.
const QString kTray = QStringLiteral("App.SystemTray");

// The operator's tray unit as far as the tests need it.
class TrayUnit : public GuiTrayIconUnit
{
public:
    TrayUnit()
        : GuiTrayIconUnit(QStringLiteral("SystemTray"))
    {
    }
    using GuiTrayIconUnit::ChooseText;
    using GuiTrayIconUnit::MergeIcons;
    using GuiTrayIconUnit::SetIcon;
};

// Adds the tray unit to a running operator library. The unit belongs to the tree, so unit_ must
// not be used after the tree is deleted.
class GuiTrayIconUnitTest : public OperatorExtensionTest
{
protected:
    void SetUp() override
    {
        OperatorExtensionTest::SetUp();
        // Must come before anything asks the unit for its icon, or a real tray icon would be made.
        // Each new icon is then noted in made_.
        RecordingTrayIcon::Install(made_);
        unit_ = new TrayUnit();
        GuiUnitsTree::Root()[QStringLiteral("App")].AddChildUnit(unit_);
        // The unit has to be in the tree by now, because the Events nodes lie below it.
        Node(QStringLiteral("Events.Created"))
            .AddChildUnit(new GuiActionUnit(QStringLiteral("Log"), log_.Unit("Created")));
    }

    void TearDown() override
    {
        // The unit and its icon go while the recording factory is still in place; only then is the
        // factory taken out, so that icons made later do not reach this fixture's list.
        OperatorExtensionTest::TearDown();
        GUI::TrayIcon::SetFactory(GUI::TrayIcon::Factory());
    }

    static GuiUnitsTreeNode& Node(const QString& below) { return GuiUnitsTree::Root()[kTray + '.' + below]; }

    static void Run(const QString& action, const QVariantList& args = {})
    {
        // A path that leads to no action fails the check, but the test goes on.
        EXPECT_TRUE(Executable::TryExecuteVariant(kTray + '.' + action, args)) << qPrintable(action);
    }

    static QVariant Property(const QString& unitPath, const char* name)
    {
        auto* properties = dynamic_cast<GuiPropertiesUnit*>(Node(unitPath).GetUnit());
        // An invalid variant stands for "no such properties unit" and differs from a property that
        // is false.
        return properties != nullptr ? properties->GetPropertyVariant(QLatin1String(name)) : QVariant();
    }

    // The latest icon made, or null when there was none or it has been deleted since.
    RecordingTrayIcon* Icon() const { return made_.isEmpty() ? nullptr : made_.last().data(); }

    // The menu unit of the tray with a few entries labelled from the catalogue.
    GuiMenuItemUnit* AddMenu()
    {
        // The menu has to join the tree first, since its entries are added through the path of its
        // Items node.
        auto* menu = GuiMenuItemUnit::CreateSubMenu(QStringLiteral("Menu"));
        GuiUnitsTree::Root()[kTray].AddChildUnit(menu);
        const QString items = kTray + QStringLiteral(".Menu.Items");
        // A null key marks a separator. Of the eight entries six carry a text, which is the number
        // the language test counts.
        const struct
        {
            const char* id;
            const char* key;
        } entries[] = {
            {"Connect", "MainMenu_ContentConnectText"},
            {"Refresh", "MainMenu_ContentRefreshText"},
            {"Separator1", nullptr},
            {"Wifi", "MainMenu_TwoState_TurnOnWifiDeviceText"},
            {"AllOff", "MainMenu_ThreeState_TurnOffAllDevicesText"},
            {"SelfCare", "MainMenu_ContentSelfCareText"},
            {"Separator2", nullptr},
            {"Exit", "MainMenu_ExitText"},
        };
        for (const auto& entry : entries) {
            const QString id = QLatin1String(entry.id);
            if (entry.key == nullptr) {
                GuiUnitsTree::Root()[items].AddChildUnit(GuiMenuItemUnit::CreateSeparator(id));
                continue;
            }
            GuiUnitsTree::Root()[items].AddChildUnit(GuiMenuItemUnit::CreateSimpleItem(id));
            // The label is a unit of its own that holds the catalogue key and not the text, so it
            // can follow a change of language.
            GuiUnitsTree::Root()[items + '.' + id].AddChildUnit(
                new GuiLocalizationUnit(QStringLiteral("Text"), QLatin1String(entry.key)));
        }
        return menu;
    }

    // Guarded pointers turn null when an icon is deleted, which lets a test see that the unit has
    // destroyed it.
    QList<QPointer<RecordingTrayIcon>> made_;
    TrayUnit* unit_ = nullptr;
};

// Puts one filled pixmap into the icon for each size, so the sizes given are exactly those
// available.
QIcon SolidIcon(QColor colour, std::initializer_list<int> sizes)
{
    QIcon icon;
    for (int size : sizes) {
        QPixmap pixmap(size, size);
        pixmap.fill(colour);
        icon.addPixmap(pixmap);
    }
    return icon;
}

}

TEST_F(GuiTrayIconUnitTest, HideMakesNoIconAndShowMakesItOnceAndRaisesCreated)
{
    // Hiding before anything was shown only records the state; no icon may be made just to be
    // hidden.
    Run(QStringLiteral("Actions.Hide"));
    EXPECT_EQ(QVariant(false), Property(QStringLiteral("Properties"), "IsVisible"));
    EXPECT_TRUE(made_.isEmpty());
    // Opening the menu is no reason to make an icon either.
    Run(QStringLiteral("Menu.Actions.Show"));
    EXPECT_TRUE(made_.isEmpty());

    Run(QStringLiteral("Actions.Show"));
    // The second call reaches the same icon again: two "show" calls are recorded, but there is one
    // icon and one Created event.
    Run(QStringLiteral("Actions.Show"));
    ASSERT_EQ(1, made_.size());
    EXPECT_EQ(QStringList{"Created"}, log_.Names());
    EXPECT_EQ(QVariant(true), Property(QStringLiteral("Properties"), "IsVisible"));
    EXPECT_TRUE(Icon()->isVisible());

    unit_->SetIcon(ResourceManager::GetInstance()->MainIcon());
    EXPECT_EQ(ResourceManager::GetInstance()->MainIcon().cacheKey(), Icon()->icon_.cacheKey());
    Run(QStringLiteral("Actions.Hide"));
    // The whole history in order, so an additional call to the icon would fail the test as well.
    EXPECT_EQ((QStringList{"show", "show", "setIcon", "hide"}), Icon()->calls);

    // The tree goes: the icon is hidden and deleted with the unit.
    GuiUnitsTree::DeleteInstance();
    // The guarded pointer has been cleared, so the icon really was deleted and not just hidden.
    EXPECT_TRUE(made_.first().isNull());
}

TEST_F(GuiTrayIconUnitTest, TextsLongerThanTheAreaTakesAreReportedAndCut)
{
    // Lengths on both sides of each limit: 127 for a tooltip, 63 for a balloon title and 255 for
    // its text. A tooltip of 127 passes whole, while one of 128 is reported and cut to 127. A
    // title length of -1 marks the tooltip rows, which have no title.
    const struct
    {
        const char* action;
        int titleLength;
        int textLength;
        int shownTitle;
        int shownText;
        const char* report;
    } rows[] = {
        {"Actions.SetToolTip", -1, 127, -1, 127, nullptr},
        {"Actions.SetToolTip", -1, 128, -1, 127, "nativeText.length() > 127"},
        {"Actions.ShowBalloonWithTitle", 63, 255, 63, 255, nullptr},
        {"Actions.ShowBalloonWithTitle", 64, 10, 63, 10, "nativeTitle.length() > 63"},
        {"Actions.ShowBalloonWithTitle", 5, 256, 5, 255, "nativeText.length() > 255"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(qPrintable(row.action + QString::number(row.titleLength) + '/' + QString::number(row.textLength)));
        // The -1 of the tooltip rows must not be used as a length, so it becomes 0 here.
        const QString title(qMax(row.titleLength, 0), QLatin1Char('t'));
        const QString text(row.textLength, QLatin1Char('x'));
        if (row.titleLength < 0) {
            Run(QLatin1String(row.action), {text});
            EXPECT_EQ(row.shownText, Icon()->toolTip.length());
        } else {
            // The arguments are title, text, kind and context; the kind is left out because only
            // the lengths matter here.
            Run(QLatin1String(row.action), {title, text, QString(), QStringLiteral("c")});
            const RecordingTrayIcon::Message& shown = Icon()->messages.last();
            EXPECT_EQ(row.shownTitle, shown.title.length());
            EXPECT_EQ(row.shownText, shown.text.length());
            EXPECT_EQ(30000, shown.timeout);
        }
        if (row.report != nullptr) {
            EXPECT_EQ(1, asserts_.Count(QLatin1String(row.report)));
        }
        // Also catches a second report beside the expected one, and takes the list away so that
        // the next row starts empty.
        EXPECT_EQ(row.report != nullptr ? 1 : 0, asserts_.Take().size());
    }
}

TEST_F(GuiTrayIconUnitTest, BalloonKindChoosesTheIconAndTheContextIsKept)
{
    // Case does not matter, and both the short and the long word for a warning are understood. A
    // kind that names neither a warning nor an error shows the information icon.
    const struct
    {
        const char* kind;
        QSystemTrayIcon::MessageIcon icon;
    } rows[] = {
        {"WARNING", QSystemTrayIcon::Warning},
        {"warn", QSystemTrayIcon::Warning},
        {"Critical", QSystemTrayIcon::Critical},
        {"error", QSystemTrayIcon::Critical},
        {"info", QSystemTrayIcon::Information},
        {"", QSystemTrayIcon::Information},
    };
    for (const auto& row : rows) {
        // Differs from row to row, so a context left over from the balloon before would be
        // noticed.
        const QString context = QStringLiteral("context-") + QLatin1String(row.kind);
        Run(QStringLiteral("Actions.ShowBalloon"), {QStringLiteral("x"), QLatin1String(row.kind), context});
        const RecordingTrayIcon::Message& shown = Icon()->messages.last();
        EXPECT_EQ(row.icon, shown.icon) << row.kind;
        // This action takes no title, so the unit supplies its own.
        EXPECT_EQ(QStringLiteral("Lunetra Internet"), shown.title);
        EXPECT_EQ(QStringLiteral("x"), shown.text);
        EXPECT_EQ(QVariant(context), Property(QStringLiteral("Properties"), "BalloonContext"));
    }
    // Hiding is done by showing a message without title or text, which therefore appears in the
    // list like any other.
    Run(QStringLiteral("Actions.HideBalloon"));
    const RecordingTrayIcon::Message& blank = Icon()->messages.last();
    EXPECT_TRUE(blank.title.isEmpty() && blank.text.isEmpty());
    EXPECT_EQ(QSystemTrayIcon::Information, blank.icon);
    EXPECT_EQ(30000, blank.timeout);
}

TEST_F(GuiTrayIconUnitTest, SignalsOfTheIconRaiseTheUnitsEvents)
{
    Node(QStringLiteral("Events.TrayIconActivated"))
        .AddChildUnit(new GuiActionUnit(QStringLiteral("Log"), log_.Unit("Activated")));
    Node(QStringLiteral("Events.BalloonClicked"))
        .AddChildUnit(new GuiActionUnit(QStringLiteral("Log"), log_.Unit("BalloonClicked")));
    // The icon must exist before it can emit anything. Clearing the log afterwards drops what
    // making it has logged, such as Created, so that exactly two calls are counted below.
    unit_->GetTrayIcon();
    log_.Clear();
    Icon()->Activate(QSystemTrayIcon::DoubleClick);
    Icon()->ClickMessage();
    ASSERT_EQ(2, log_.Calls().size());
    // The reason for the activation travels to the action as a plain integer.
    EXPECT_EQ((CallLog::Call{"Activated", {QVariant(int(QSystemTrayIcon::DoubleClick))}}), log_.Calls().at(0));
    EXPECT_EQ(QStringLiteral("BalloonClicked"), log_.Calls().at(1).name);
}

TEST_F(GuiTrayIconUnitTest, MenuOpensAtTheIconsCentreOrElseAtThePointer)
{
    GuiMenuItemUnit* menuUnit = AddMenu();
    // Asking for the icon makes it, and the menu below the unit is attached to it as its context
    // menu. The cast fails if some other kind of icon was made.
    RecordingTrayIcon* icon = dynamic_cast<RecordingTrayIcon*>(unit_->GetTrayIcon());
    ASSERT_NE(nullptr, icon);
    ASSERT_NE(nullptr, menuUnit->GetMenu());
    EXPECT_EQ(menuUnit->GetMenu(), icon->contextMenu.data());

    // The centre of 21 pixels from 100 is (100 + 120) / 2 = 110, and from 120 it is (120 + 140) /
    // 2 = 130. The odd size avoids any rounding.
    icon->geometry_ = QRect(100, 120, 21, 21);
    Run(QStringLiteral("Menu.Actions.Show"));
    EXPECT_TRUE(menuUnit->GetMenu()->isVisible());
    EXPECT_EQ(QPoint(110, 130), menuUnit->GetMenu()->pos());
    EXPECT_EQ(QVariant(true), Property(QStringLiteral("Menu.Properties"), "IsVisible"));
    Run(QStringLiteral("Menu.Actions.Hide"));
    EXPECT_FALSE(menuUnit->GetMenu()->isVisible());
    EXPECT_EQ(QVariant(false), Property(QStringLiteral("Menu.Properties"), "IsVisible"));

    // An empty rectangle means that the position of the icon is unknown, so the menu opens where
    // the pointer is.
    icon->geometry_ = QRect();
    Run(QStringLiteral("Menu.Actions.Show"));
    EXPECT_EQ(QCursor::pos(), menuUnit->GetMenu()->pos());
    Run(QStringLiteral("Menu.Actions.Hide"));
}

TEST_F(GuiTrayIconUnitTest, TrayMenuBuiltFromUnitsInBothLanguages)
{
    GuiMenuItemUnit* menuUnit = AddMenu();
    // A fixed place keeps the menu from opening wherever the pointer happens to be.
    dynamic_cast<RecordingTrayIcon*>(unit_->GetTrayIcon())->geometry_ = QRect(40, 40, 16, 16);
    for (const char* language : {"en", "ru"}) {
        if (QLatin1String(language) == QLatin1String("ru")) {
            // Replacing the catalogue alone does not change the labels already made; the tree has
            // to be told to refresh them.
            LocalizationManager::ResetInstance(LANGUAGE_Russian);
            GuiUnitsTree::GetInstance()->updateLocalization();
        }
        QMenu* menu = menuUnit->GetMenu();
        // The client applies the catalogue's style sheet to the whole application.
        menu->setStyleSheet(ResourceManager::GetInstance()->VozidStyleSheet());
        Run(QStringLiteral("Menu.Actions.Show"));
        ASSERT_TRUE(menu->isVisible());
        QStringList texts;
        for (QAction* action : menu->actions())
            if (!action->isSeparator())
                texts.append(action->text());
        // Separators were skipped, which leaves the six entries with a text.
        EXPECT_EQ(6, texts.size());
        EXPECT_EQ(LocalizationManager::GetInstance()->MainMenu_ExitText(), texts.last());
        EXPECT_FALSE(SaveScreenshot(menu, QStringLiteral("tray_menu_") + QLatin1String(language)).isEmpty());
        Run(QStringLiteral("Menu.Actions.Hide"));
    }
    // The literal word is compared as well, since the check in the loop reads the same catalogue
    // as the menu and would pass even if both were still English.
    EXPECT_EQ(QStringLiteral("Выход"), menuUnit->GetMenu()->actions().last()->text());
}

TEST_F(GuiTrayIconUnitTest, ChooseTextFollowsTheClientLanguage)
{
    EXPECT_EQ(QStringLiteral("first"), TrayUnit::ChooseText(QStringLiteral("first"), QStringLiteral("second")));
    LocalizationManager::ResetInstance(LANGUAGE_Russian);
    EXPECT_EQ(QStringLiteral("second"), TrayUnit::ChooseText(QStringLiteral("first"), QStringLiteral("second")));
}

TEST_F(GuiTest, MergeIconsDrawsTheOverlayAtTopLeftOfEverySizeOfTheBase)
{
    // The base has two sizes and the overlay only one, which shows what happens at 32 pixels where
    // the overlay has no picture of its own.
    const QIcon base = SolidIcon(Qt::blue, {16, 32});
    QIcon overlay;
    QPixmap small(16, 16);
    small.fill(Qt::transparent);
    {
        // The painter lives in its own block because it must have finished with the pixmap before
        // the pixmap is put into the icon.
        QPainter painter(&small);
        painter.fillRect(0, 0, 8, 8, Qt::red);
    }
    overlay.addPixmap(small);

    const QIcon merged = TrayUnit::MergeIcons(base, overlay);
    // The result keeps the sizes of the base, whatever sizes the overlay has.
    EXPECT_EQ((QList<QSize>{QSize(16, 16), QSize(32, 32)}), merged.availableSizes());
    for (int size : {16, 32}) {
        const QImage image = merged.pixmap(size).toImage();
        EXPECT_EQ(QSize(size, size), image.size());
        // Red covers pixels 0 to 7 at both sizes. At 32 an overlay stretched to fit would reach
        // pixel 15 and turn (12, 12) red, so the blue found there shows that it is drawn unscaled.
        EXPECT_EQ(QColor(Qt::red).rgb(), image.pixel(2, 2)) << size;
        EXPECT_EQ(QColor(Qt::blue).rgb(), image.pixel(12, 12)) << size;
        EXPECT_EQ(QColor(Qt::blue).rgb(), image.pixel(size - 1, size - 1)) << size;
    }
    // The inputs stay as they were.
    EXPECT_EQ(QColor(Qt::blue).rgb(), base.pixmap(16).toImage().pixel(2, 2));
    // Without an overlay the result is a null icon and not a copy of the base, so a caller has to
    // handle that case itself.
    EXPECT_TRUE(TrayUnit::MergeIcons(base, QIcon()).isNull());
}
