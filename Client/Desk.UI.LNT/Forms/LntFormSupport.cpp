#include "Forms/LntFormSupport.h"

#include "GUI/Button.h"
#include "GUI/DialogForm.h"
#include "GUI/Editors.h"
#include "GUI/Label.h"
#include "GUI/PixmapHelper.h"
#include "GuiUnits/GuiPropertiesUnit.h"
#include "GuiUnits/GuiUnitsTree.h"
#include "GuiUnits/GuiUnitsTreeNode.h"
#include "GuiUnits/Widgetable.h"
#include "Localization/LntLocalizationManager.h"
#include "Localization/LntResourceManager.h"
#include "System/Assert.h"

#include <QFontMetrics>

namespace Tovik {
namespace Network {
namespace GUI {

const char* const LNT_LABEL_STYLE = "color: rgb(88,88,88); font: 18px \"SkinNormal\"; border: none;";
// A disabled field (a form shown read-only) is greyed, so that nobody types into it in vain.
const char* const LNT_EDIT_STYLE = "QLineEdit { color: rgb(32,32,32); border: none; padding: 0 6px; "
                                   "border-image: url(:/Resources/LineEdit_Bk.png); font: 17px \"Arial\"; "
                                   "selection-color: white; selection-background-color: rgb(0,79,114); }\n"
                                   "QLineEdit:disabled { color: rgb(112,112,112); border-image: none; "
                                   "border: 1px solid rgb(136,136,136); border-radius: 4px; "
                                   "background-color: rgb(234,234,234); }";
const char* const LNT_BUTTON_STYLE = "Tovik--GUI--Button #TextLabel { font: 18px \"SkinNormal\"; }";

Tovik::GUI::Label* MakeLntLabel(QWidget* parent, const char* name, const QRect& geometry, const char* style)
{
    auto* label = new Tovik::GUI::Label(parent);
    label->setObjectName(QLatin1String(name));
    label->setGeometry(geometry);
    label->setStyleSheet(QLatin1String(style));
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return label;
}

Tovik::GUI::Button* MakeLntButton(QWidget* parent, const char* name, const QRect& geometry, const char* style)
{
    auto* button = new Tovik::GUI::Button(parent);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(geometry);
    button->setStyleSheet(QLatin1String(style));
    return button;
}

Tovik::GUI::LineEdit* MakeLntLineEdit(QWidget* parent, const char* name, const QRect& geometry)
{
    auto* edit = new Tovik::GUI::LineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setGeometry(geometry);
    edit->setStyleSheet(QLatin1String(LNT_EDIT_STYLE));
    return edit;
}

void FitLntLabelText(Tovik::GUI::Label* label, const char* style, int pixelSize)
{
    const QString base = QLatin1String(style);
    for (int size = pixelSize; size >= 12; --size) {
        label->setStyleSheet(
            QString(base).replace(QStringLiteral("%1px").arg(pixelSize), QStringLiteral("%1px").arg(size)));
        label->ensurePolished();
        if (QFontMetrics(label->font()).horizontalAdvance(label->text()) <= label->width())
            return;
    }
}

void AddLntDialogFrame(QWidget* dialog, Tovik::GUI::Button** close, Tovik::GUI::Label** title,
    Tovik::GUI::Label** titleBg, const char* titleName, int titleWidth)
{
    *close = MakeLntButton(dialog, "CloseButton", QRect(421, 10, 28, 28), "");
    (*close)->setFocusPolicy(Qt::NoFocus);
    (*close)->setContextMenuPolicy(Qt::NoContextMenu);
    // The white copy is the title's height, so that the centred text lands one pixel lower: a light
    // shadow. Any taller and it shows round the letters like an outline.
    *titleBg = MakeLntLabel(
        dialog, "TitleBg", QRect(19, 9, titleWidth, 34), "font: 20px \"SkinNormal\"; color: rgb(255,255,255);");
    *title = MakeLntLabel(
        dialog, titleName, QRect(19, 8, titleWidth, 34), "font: 20px \"SkinNormal\"; color: rgb(86,86,86);");
}

LntDialogForm::LntDialogForm(QWidget* parent, const QString& id, const char* className, int height)
    : DialogForm(parent, id, QString())
{
    if (objectName().isEmpty())
        setObjectName(QLatin1String(className));
    resize(462, height);
}

void LntDialogForm::AddFrame(const char* titleName, int titleWidth)
{
    AddLntDialogFrame(this, &closeButton, &title, &titleBg, titleName, titleWidth);
}

void LntDialogForm::ShowProductName()
{
    title->setText(QStringLiteral("Lunetra Connection Manager"));
    titleBg->setText(title->text());
}

}

namespace GuiUnits {

using Localization::LntLocalizationManager;
using Localization::LntResourceManager;
using Tovik::GuiUnits::GuiUnitsTree;

int LntDialogUnit::ShowModalDimmed()
{
    LntResourceManager& rm = *LntResourceManager::GetInstance();
    const EffectsMap effects = ApplyEffects(
        QColor::fromRgba(rm.DetailedForm_EffectsColorize_Color()), rm.DetailedForm_EffectsColorize_Strength());
    const int result = GuiFormUnit::ShowModal();
    RestoreEffects(effects);
    return result;
}

void LntDialogUnit::HideOnClose(GUI::LntDialogForm* form)
{
    for (Tovik::GUI::Button* button : {form->closeButton, form->cancelButton})
        QObject::connect(button, &Tovik::GUI::Button::clicked, form, [this] { Hide(); });
}

QVariant LntProperty(const QString& name)
{
    auto* properties =
        GuiUnitsTree::Root()[QStringLiteral("App.Properties")].GetUnitAs<Tovik::GuiUnits::GuiPropertiesUnit>();
    return properties != nullptr ? properties->GetPropertyVariant(name) : QVariant();
}

bool LntSimUnusable(int mainState)
{
    switch (mainState) {
    case 0:  // DeviceAbsent
    case 13: // HardwareOff
    case 14: // SimAbsent
    case 15: // PasswordRequired
    case 16: // PasswordResetRequired
    case 17: // CardUnlockCodeRequired
    case 19: // PermissionDenied
        return true;
    default:
        return false;
    }
}

QWidget* LntDetailedWindow()
{
    auto* window = GuiUnitsTree::Root()[QStringLiteral("App.DetailedForm")].GetUnitAs<Tovik::GuiUnits::Widgetable>();
    return window != nullptr ? window->GetWidget() : nullptr;
}

void DressLntDialog(Tovik::GUI::DialogForm* form, Tovik::GUI::Button* close)
{
    LntResourceManager& rm = *LntResourceManager::GetInstance();
    form->setBackground(
        Tovik::GUI::PixmapHelper::ResizePixmapByTiling(rm.DefaultWindowPixmap(), form->size(), 5, 5, 44, 5), QColor(),
        QColor());
    close->setImage(
        rm.CloseButtonPixmap_Normal(), rm.CloseButtonPixmap_Hover(), rm.CloseButtonPixmap_Pressed(), QPixmap());
}

void SetLntButtonImages(Tovik::GUI::Button* button, const QPixmap& normal, const QPixmap& hover, const QPixmap& pressed,
    const QPixmap& disabled)
{
    button->setBorders(4, 4, 4, 4);
    button->setImage(normal, hover, pressed, disabled);
}

void LocalizeLntDialog(GUI::LntDialogForm* form, const QString& title)
{
    SetLntDialogTitle(form, form->title, form->titleBg, title);
    form->closeButton->setToolTip(LntLocalizationManager::GetInstance()->MainWindow_CloseButtonToolTip());
}

void SetLntGrayButtonTexts(
    Tovik::GUI::Button* ok, const QString& okText, Tovik::GUI::Button* cancel, const QString& cancelText)
{
    LntResourceManager& rm = *LntResourceManager::GetInstance();
    const QColor normal = QColor::fromRgba(rm.GrayButtonTextColor1_Normal());
    const QColor hover = QColor::fromRgba(rm.GrayButtonTextColor1_Hover());
    const QColor pressed = QColor::fromRgba(rm.GrayButtonTextColor1_Pressed());
    const QColor disabled = QColor::fromRgba(rm.GrayButtonTextColor1_Disabled());
    ok->setText(okText, normal, hover, pressed, disabled);
    cancel->setText(cancelText, normal, hover, pressed, disabled);
}

void SetLntDialogTitle(QWidget* form, Tovik::GUI::Label* title, Tovik::GUI::Label* titleBg, const QString& text)
{
    // Some catalogue titles carry a blank before or after them (" Изменение PIN-кода"), which
    // would set the title off its column.
    const QString shown = text.trimmed();
    title->setText(shown);
    titleBg->setText(shown);
    form->setWindowTitle(shown);
}

void CentreLntDialog(QDialog* form, const QString& source)
{
    QWidget* parent = form->parentWidget();
    if (System::Assert::AlarmIfHelperFunction(
            parent == nullptr, QStringLiteral("form->parentWidget() == NULL"), source, __LINE__))
        return;
    QWidget* window = parent->window();
    if (System::Assert::AlarmIfHelperFunction(window == nullptr, QStringLiteral("wnd == NULL"), source, __LINE__))
        return;
    const QRect outer = window->frameGeometry();
    const QRect own = form->frameGeometry();
    const QPoint centre((outer.left() + outer.right()) / 2, (outer.top() + outer.bottom()) / 2);
    const QPoint ownCentre((own.left() + own.right()) / 2, (own.top() + own.bottom()) / 2);
    form->move(form->pos() + centre - ownCentre);
}

}
}
}
