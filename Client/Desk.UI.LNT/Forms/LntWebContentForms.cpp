/*
 * Builds the client windows that show a web page under a drawn header, and the units that create
 * and drive them. A unit's CreateWidget makes the form, whose constructor lays out the header and
 * an empty content area; InitWidget then adds pictures, size, page, texts, accelerators and click
 * handlers. Derived units supply the form, the title text and a default size through virtual
 * methods and the constructor. The news unit also changes what Show and a close click do, and the
 * Vennet unit inherits that.
 */
#include "Forms/LntWebContentForms.h"

#include "GUI/Button.h"
#include "GUI/Label.h"
#include "GUI/PixmapHelper.h"
#include "GUI/SmartButton.h"
#include "GuiUnits/Executable.h"
#include "GuiUnits/GuiAcceleratorUnit.h"
#include "GuiUnits/GuiPropertiesUnit.h"
#include "GuiUnits/GuiScriptableUnit.h"
#include "GuiUnits/GuiUnitsTreeNode.h"
#include "GuiUnits/SignalAdapters.h"
#include "Localization/LntLocalizationManager.h"
#include "Localization/LntResourceManager.h"
#include "System/Assert.h"
#include "System/Delegate.h"
#include "Web/LntWebViews.h"

#include <QHBoxLayout>
#include <QScreen>
#include <QVBoxLayout>

namespace Tovik {
namespace GUI {

namespace {

// The style sheet selects by object name, so %1 must be the name set on the label. For "Title" it
// starts with "#Title {", which keeps the font and colour off other widgets. The text is a
// stand-by until updateLocalization replaces it.
Label* MakeTitle(QWidget* parent, const char* name, const QRect& geometry, const char* colour)
{
    auto* label = new Label(parent);
    label->setObjectName(QLatin1String(name));
    label->setGeometry(geometry);
    label->setStyleSheet(QStringLiteral("#%1 { font-family: \"SkinNormal\"; font-size: 20px; color: %2; }")
                             .arg(QLatin1String(name), QLatin1String(colour)));
    label->setText(QStringLiteral("Lunetra Connection Manager"));
    return label;
}

void Fix(QWidget* widget, int width, int height)
{
    widget->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    widget->setFixedSize(width, height);
}

}

// className becomes the object name only if the base constructor has left that empty. It also
// gives the first window title by dropping "Class", so "NewsFormClass" shows as "NewsForm" until
// updateLocalization sets the real one.
LntWebContentForm::LntWebContentForm(const QString& id, const char* className, const QSize& designSize)
    : VozidForm(nullptr, id, QString())
{
    if (objectName().isEmpty())
        setObjectName(QLatin1String(className));
    resize(designSize);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    verticalLayout = new QVBoxLayout(this);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(4, 0, 4, 4);
    HeaderPlaceholder = new QWidget(this);
    HeaderPlaceholder->setObjectName(QStringLiteral("HeaderPlaceholder"));
    HeaderPlaceholder->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    HeaderPlaceholder->setMinimumSize(0, 44);
    // Minimum and maximum height are both 44, which pins the height; 16777215 is Qt's largest
    // widget size, so the width stays unlimited.
    HeaderPlaceholder->setMaximumSize(16777215, 44);
    horizontalLayout = new QHBoxLayout(HeaderPlaceholder);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setSpacing(0);
    horizontalLayout->setContentsMargins(15, 0, 9, 0);
    TitlePlaceholder = new QWidget(HeaderPlaceholder);
    TitlePlaceholder->setObjectName(QStringLiteral("TitlePlaceholder"));
    Fix(TitlePlaceholder, 329, 44);
    // The white copy lies one pixel below the grey title (y 9 against 8) and shows as a light edge
    // under the letters. Title must stay on top, hence the raise.
    TitleBg = MakeTitle(TitlePlaceholder, "TitleBg", QRect(0, 9, 329, 34), "rgb(255, 255, 255)");
    Title = MakeTitle(TitlePlaceholder, "Title", QRect(0, 8, 329, 34), "rgb(86, 86, 86)");
    Title->raise();
    horizontalLayout->addWidget(TitlePlaceholder);
    // The expanding spacer takes up the spare width, which keeps the title at the left and the
    // buttons at the right at whatever width the window has.
    horizontalLayout->addItem(new QSpacerItem(39, 19, QSizePolicy::Expanding, QSizePolicy::Minimum));
    ButtonsPlaceholder = new QWidget(HeaderPlaceholder);
    ButtonsPlaceholder->setObjectName(QStringLiteral("ButtonsPlaceholder"));
    Fix(ButtonsPlaceholder, 59, 44);
    MinimizeButton = new Button(ButtonsPlaceholder);
    MinimizeButton->setObjectName(QStringLiteral("MinimizeButton"));
    // No layout manages the two buttons, so their places are fixed by hand: 28 for the first, a
    // gap of 3, then 28 from x = 31 fill the 59 pixels of the placeholder.
    MinimizeButton->setGeometry(0, 10, 28, 28);
    Fix(MinimizeButton, 28, 28);
    MinimizeButton->setFrameShape(QFrame::NoFrame);
    MinimizeButton->setFrameShadow(QFrame::Plain);
    // As the close button beside it: the window opens with the focus on its page, not on Minimise.
    MinimizeButton->setFocusPolicy(Qt::NoFocus);
    CloseButton = new SmartButton(ButtonsPlaceholder);
    CloseButton->setObjectName(QStringLiteral("CloseButton"));
    CloseButton->setGeometry(31, 10, 28, 28);
    Fix(CloseButton, 28, 28);
    CloseButton->setFocusPolicy(Qt::NoFocus);
    CloseButton->setContextMenuPolicy(Qt::NoContextMenu);
    horizontalLayout->addWidget(ButtonsPlaceholder);
    verticalLayout->addWidget(HeaderPlaceholder);
    ContentPlaceholder = new QWidget(this);
    ContentPlaceholder->setObjectName(QStringLiteral("ContentPlaceholder"));
    verticalLayout->addWidget(ContentPlaceholder);
    setWindowTitle(QString::fromLatin1(className).remove(QStringLiteral("Class")));
}

LntFeedbackForm::LntFeedbackForm(const QString& id)
    : LntWebContentForm(id, "FeedbackFormClass", QSize(457, 600))
{
}

LntNewsForm::LntNewsForm(const QString& id)
    : LntWebContentForm(id, "NewsFormClass", QSize(618, 300))
{
}

LntVennetForm::LntVennetForm(const QString& id)
    : LntWebContentForm(id, "VennetFormClass", QSize(816, 621))
{
    // The id selector limits the white to the placeholder itself; a bare rule would pass down to
    // the page put inside it.
    ContentPlaceholder->setStyleSheet(QStringLiteral("#ContentPlaceholder { background-color: rgb(255, 255, 255); }"));
    // Both attributes are cleared after the base constructors have run, so these values win over
    // anything set there.
    setAttribute(Qt::WA_NoSystemBackground, false);
    setAttribute(Qt::WA_TranslucentBackground, false);
}

// Sideways, a window that overlaps the area even by a pixel stays where it is, and one whose top
// is inside may hang out below. With an area of 1920 × 1040 at the origin, a 600 × 300 window at
// (2000, -50) first gets top 0, then right edge 1919, and ends at (1320, 0).
QRect EnsureLntRectOnScreen(const QRect& window, const QRect& available)
{
    QRect moved = window;
    if (moved.top() < available.top() || moved.top() > available.bottom())
        moved.moveTop(available.top());
    if (moved.right() < available.left())
        moved.moveLeft(available.left());
    if (moved.left() > available.right())
        moved.moveRight(available.right());
    return moved;
}

}

namespace GuiUnits {

using Localization::LntLocalizationManager;
using Localization::LntResourceManager;
using Tovik::GUI::LntWebContentForm;

namespace {

const QString SOURCE = TOVIK_SOURCE_FILE_NAME;
}

LntWebContentFormUnit::LntWebContentFormUnit(const QString& id, const QSize& defaultSize)
    : GuiFormUnit(id)
    , defaultSize_(defaultSize)
{
}

void LntWebContentFormUnit::Init()
{
    GuiUnitBase::Init();
    AddFormNodes(true);
}

// Gives null until the widget exists, without asking GetWidget for it. Resize and
// updateLocalization rely on this when they are called early.
LntWebContentForm* LntWebContentFormUnit::Form()
{
    return IsWidgetCreated() ? qobject_cast<LntWebContentForm*>(GetWidget()) : nullptr;
}

// Without a form nothing happens. Without a node the form still gets its pictures, default size
// and texts, but no page, accelerators, centring or click handlers.
void LntWebContentFormUnit::InitWidget()
{
    LntWebContentForm* form = GetWidgetAs<LntWebContentForm>();
    if (form == nullptr)
        return;
    LntResourceManager& rm = *LntResourceManager::GetInstance();
    form->CloseButton->setTextShadow(rm.SmartButton_ShadowOffset(), rm.SmartButton_ShadowColor());
    form->CloseButton->setRightIcon(
        rm.CloseButtonPixmap_Normal(), rm.CloseButtonPixmap_Hover(), rm.CloseButtonPixmap_Pressed(), QPixmap());
    form->MinimizeButton->setImage(rm.MinimizeButtonPixmap_Normal(), rm.MinimizeButtonPixmap_Hover(),
        rm.MinimizeButtonPixmap_Pressed(), QPixmap());
    // The configured size counts only as a pair: a width of 700 with a height of 0, or with one
    // that is not a number, falls back to both default values.
    int width = 0, height = 0;
    if (HasNode()) {
        if (auto* properties = GetNode()[QStringLiteral("Properties")].GetUnitAs<GuiPropertiesUnit>()) {
            width = properties->GetPropertyVariant(QStringLiteral("Width")).toInt();
            height = properties->GetPropertyVariant(QStringLiteral("Height")).toInt();
        }
    }
    if (width <= 0 || height <= 0) {
        width = defaultSize_.width();
        height = defaultSize_.height();
    }
    Resize(width, height);
    auto* content = HasNode() ? GetNode()[QStringLiteral("Content")].GetUnitAs<GuiScriptableUnit>() : nullptr;
    if (!System::Assert::AlarmIfNotEqual(
            content != nullptr, true, QStringLiteral("contentScriptable != NULL"), SOURCE, __LINE__)) {
        // A widget the "Content" unit already has is used first, and a web view is created only if
        // there is none. If that gives null too, the content area stays empty.
        QWidget* page = content->GetWidget();
        if (page == nullptr)
            page = Web::CreateWebView(content);
        if (page != nullptr) {
            auto* layout = new QVBoxLayout(form->ContentPlaceholder);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->setSpacing(0);
            // The page becomes a child of the placeholder, so from here on Qt deletes it together
            // with the form.
            page->setParent(form->ContentPlaceholder);
            layout->addWidget(page);
        }
    }
    updateLocalization();
    form->CloseButton->setCursor(Qt::PointingHandCursor);
    form->MinimizeButton->setCursor(Qt::PointingHandCursor);
    if (System::Assert::AlarmIfHelperFunction(!HasNode(), QStringLiteral("!HasNode()"), SOURCE, __LINE__))
        return;
    // Two sets are attached to the same form: the one under "App" and the one under this unit's
    // own node.
    AddAccelerators(QStringLiteral("App"), form);
    AddAccelerators(GetNode().GetNodePath(), form);
    // Centring comes after Resize, so that it works with the final size.
    form->moveToScreenCenter();
    // The member pointer names a virtual method, so a click reaches the override in a derived
    // unit, such as the one in LntNewsFormUnit.
    new ClickedSignalAdapterDelegate(
        form->CloseButton, System::Delegate<void()>(this, &LntWebContentFormUnit::OnCloseButtonClicked));
    new ClickedSignalAdapterDelegate(
        form->MinimizeButton, System::Delegate<void()>(this, &LntWebContentFormUnit::Minimize));
}

// The background is a pixmap made for exactly this size, so each size change has to build it anew.
// Before the form exists only the base class part runs.
void LntWebContentFormUnit::Resize(int width, int height)
{
    GuiFormUnit::Resize(width, height);
    if (LntWebContentForm* form = Form())
        form->setBackground(Tovik::GUI::PixmapHelper::ResizePixmapByTiling(
            LntResourceManager::GetInstance()->DefaultWindowPixmap(), QSize(width, height), 5, 5, 44, 5));
}

// Title and TitleBg must get the same string, or the light copy would show different letters
// behind the title.
void LntWebContentFormUnit::updateLocalization()
{
    LntWebContentForm* form = Form();
    if (form == nullptr)
        return;
    const LntLocalizationManager& texts = *LntLocalizationManager::GetInstance();
    form->CloseButton->setToolTip(texts.MainWindow_CloseButtonToolTip());
    form->MinimizeButton->setToolTip(texts.DetailedForm_MinimizeButtonTooltip());
    const QString title = TitleText();
    form->Title->setText(title);
    form->TitleBg->setText(title);
    form->setWindowTitle(title);
}

void LntWebContentFormUnit::OnCloseButtonClicked() { Hide(); }

// Does nothing without a widget or a screen, and leaves the geometry untouched when the window can
// already be reached.
void LntWebContentFormUnit::EnsureOnScreen()
{
    QWidget* form = GetWidget();
    if (form == nullptr)
        return;
    QScreen* screen = form->screen();
    if (screen == nullptr)
        return;
    const QRect moved = Tovik::GUI::EnsureLntRectOnScreen(form->geometry(), screen->availableGeometry());
    if (moved != form->geometry())
        form->setGeometry(moved);
}

// This default, not the form's design size of 457 × 600, applies when no size is configured,
// because InitWidget resizes after construction.
LntFeedbackFormUnit::LntFeedbackFormUnit(const QString& id)
    : LntWebContentFormUnit(id, QSize(462, 669))
{
}

QWidget* LntFeedbackFormUnit::CreateWidget() { return new Tovik::GUI::LntFeedbackForm(GetNode().GetNodePath()); }

QString LntFeedbackFormUnit::TitleText() const
{
    return LntLocalizationManager::GetInstance()->FeedbackForm_TitleText();
}

LntNewsFormUnit::LntNewsFormUnit(const QString& id)
    : LntWebContentFormUnit(id, QSize(600, 300))
{
}

// Lets a derived unit keep the news behaviour with a default size of its own.
LntNewsFormUnit::LntNewsFormUnit(const QString& id, const QSize& defaultSize)
    : LntWebContentFormUnit(id, defaultSize)
{
}

QWidget* LntNewsFormUnit::CreateWidget() { return new Tovik::GUI::LntNewsForm(GetNode().GetNodePath()); }

QString LntNewsFormUnit::TitleText() const { return QStringLiteral("Lunetra Internet"); }

// The move comes before the window is shown, so it does not appear in one place and then jump.
void LntNewsFormUnit::Show()
{
    EnsureOnScreen();
    GuiFormUnit::Show();
}

// The window is hidden first, so it is already gone when the configured actions run; without a
// node there are no actions to find.
void LntNewsFormUnit::OnCloseButtonClicked()
{
    Hide();
    if (HasNode())
        Executable::ExecuteChildren(GetNode().GetNodePath(QStringLiteral("Controls.CloseButton.Events.Clicked")));
}

LntVennetFormUnit::LntVennetFormUnit(const QString& id)
    : LntNewsFormUnit(id, QSize(816, 621))
{
}

// Only the form and the default size differ from the news unit; the title text, Show and close
// handling are inherited.
QWidget* LntVennetFormUnit::CreateWidget() { return new Tovik::GUI::LntVennetForm(GetNode().GetNodePath()); }

}
}
