#pragma once

#include "GUI/DialogForm.h"
#include "GuiUnits/GuiFormUnit.h"

#include <QRect>
#include <QString>
#include <QVariant>

class QDialog;
class QPixmap;
class QWidget;

namespace Tovik {
namespace GUI {
class Button;
class Label;
class LineEdit;
}

namespace Network {
namespace GUI {

// The look the operator dialogs share.
extern const char* const LNT_LABEL_STYLE;
extern const char* const LNT_EDIT_STYLE;
extern const char* const LNT_BUTTON_STYLE;

Tovik::GUI::Label* MakeLntLabel(QWidget* parent, const char* name, const QRect& geometry, const char* style);
Tovik::GUI::Button* MakeLntButton(QWidget* parent, const char* name, const QRect& geometry, const char* style);
Tovik::GUI::LineEdit* MakeLntLineEdit(QWidget* parent, const char* name, const QRect& geometry);
// A one-line label whose translated text is wider than the label: its font is made smaller, down
// to 12 px, until the text fits, rather than cut off.
void FitLntLabelText(Tovik::GUI::Label* label, const char* style, int pixelSize);
// The close button at the top right and the two title labels, the grey one over the white.
void AddLntDialogFrame(QWidget* dialog, Tovik::GUI::Button** close, Tovik::GUI::Label** title,
    Tovik::GUI::Label** titleBg, const char* titleName, int titleWidth);

// An operator dialog, 462 px wide and named after its class unless the id named it, with Cancel,
// the close button and the title drawn twice.
class LntDialogForm : public Tovik::GUI::DialogForm
{
    Q_OBJECT
public:
    Tovik::GUI::Button* cancelButton = nullptr;
    Tovik::GUI::Button* closeButton = nullptr;
    Tovik::GUI::Label* title = nullptr;
    Tovik::GUI::Label* titleBg = nullptr;

protected:
    LntDialogForm(QWidget* parent, const QString& id, const char* className, int height);
    // Last, so that it lies over the rest.
    void AddFrame(const char* titleName, int titleWidth);
    void ShowProductName();
};

}

namespace GuiUnits {

// The unit of an operator dialog.
class LntDialogUnit : public Tovik::GuiUnits::GuiFormUnit
{
protected:
    using GuiFormUnit::GuiFormUnit;
    // The base ShowModal with every other form dimmed meanwhile.
    int ShowModalDimmed();
    // Close and Cancel hide the dialog.
    void HideOnClose(GUI::LntDialogForm* form);
};

// The "App.Properties" value; invalid without a properties unit.
QVariant LntProperty(const QString& name);
// States in which nothing can be asked of the SIM: no device, hardware off, no SIM, a code
// required, permission denied.
bool LntSimUnusable(int mainState);
// The detailed main window's widget, the parent of every operator dialog; null without one.
QWidget* LntDetailedWindow();
// The tiled window background and the close button's pictures.
void DressLntDialog(Tovik::GUI::DialogForm* form, Tovik::GUI::Button* close);
// A big grey button's borders and pictures.
void SetLntButtonImages(Tovik::GUI::Button* button, const QPixmap& normal, const QPixmap& hover, const QPixmap& pressed,
    const QPixmap& disabled);
// The title and the close button's tooltip.
void LocalizeLntDialog(GUI::LntDialogForm* form, const QString& title);
// Captions in the grey buttons' four colours.
void SetLntGrayButtonTexts(
    Tovik::GUI::Button* ok, const QString& okText, Tovik::GUI::Button* cancel, const QString& cancelText);
void SetLntDialogTitle(QWidget* form, Tovik::GUI::Label* title, Tovik::GUI::Label* titleBg, const QString& text);
// Once, when the dialog is made: its frame centred on its parent's window; reported and left in
// place when there is none.
void CentreLntDialog(QDialog* form, const QString& source);

}
}
}
