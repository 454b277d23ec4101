#pragma once

#include "GUI/LntWidgetForm.h"
#include "GUI/VozidForm.h"
#include "GuiUnits/GuiFormUnit.h"

#include <QRect>
#include <QSize>

class QHBoxLayout;
class QVBoxLayout;

namespace Tovik {
namespace GUI {
class Button;
class Label;
class SmartButton;

// A top-level client window whose content is the web view of its "Content" unit, under a header
// with a two-layer title and minimise and close buttons.
class LntWebContentForm : public VozidForm
{
    Q_OBJECT
public:
    LntWebContentForm(const QString& id, const char* className, const QSize& designSize);

    QVBoxLayout* verticalLayout = nullptr;
    QWidget* HeaderPlaceholder = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    QWidget* TitlePlaceholder = nullptr;
    Label* Title = nullptr;
    Label* TitleBg = nullptr;
    QWidget* ButtonsPlaceholder = nullptr;
    Button* MinimizeButton = nullptr;
    SmartButton* CloseButton = nullptr;
    QWidget* ContentPlaceholder = nullptr;
};

TOVIK_LNT_WIDGET_FORM(LntFeedbackForm, LntWebContentForm, (const QString& id))
TOVIK_LNT_WIDGET_FORM(LntNewsForm, LntWebContentForm, (const QString& id))
// Painted opaque, on a white content area.
TOVIK_LNT_WIDGET_FORM(LntVennetForm, LntWebContentForm, (const QString& id))

// Where a window with geometry `window` goes so that it can be reached on the screen area
// `available`: a top outside the area goes to the area's top; a window wholly left of the area
// moves to its left edge, one wholly right of it to its right edge. The size never changes.
QRect EnsureLntRectOnScreen(const QRect& window, const QRect& available);

}

namespace GuiUnits {

// The unit of a web-content window; the page comes from the "Content" unit a script plug-in adds.
class LntWebContentFormUnit : public GuiFormUnit
{
public:
    void Init() override;
    void updateLocalization() override;
    void Resize(int width, int height) override;

protected:
    LntWebContentFormUnit(const QString& id, const QSize& defaultSize);
    void InitWidget() override;
    Tovik::GUI::LntWebContentForm* Form();
    // The window's title text.
    virtual QString TitleText() const = 0;
    virtual void OnCloseButtonClicked();
    // Pulls a window that lies off the screen back into the available area.
    void EnsureOnScreen();

private:
    QSize defaultSize_;
};

class LntFeedbackFormUnit : public LntWebContentFormUnit
{
public:
    explicit LntFeedbackFormUnit(const QString& id);

protected:
    QWidget* CreateWidget() override;
    QString TitleText() const override;
};

// The news and Vennet windows: after a close click the children of
// "Controls.CloseButton.Events.Clicked" run; every Show first pulls the window onto the screen.
class LntNewsFormUnit : public LntWebContentFormUnit
{
public:
    explicit LntNewsFormUnit(const QString& id);
    void Show() override;

protected:
    LntNewsFormUnit(const QString& id, const QSize& defaultSize);
    QWidget* CreateWidget() override;
    QString TitleText() const override;
    void OnCloseButtonClicked() override;
};

class LntVennetFormUnit : public LntNewsFormUnit
{
public:
    explicit LntVennetFormUnit(const QString& id);

protected:
    QWidget* CreateWidget() override;
};

}
}
