#include "GuiUnits/MainWindow/Views/LntCodeViewUnits.h"

#include "GUI/Button.h"
#include "GUI/DetailedMainWindow/Views/LntDetailedCodeViews.h"
#include "GUI/DetailedMainWindow/Views/LntViewParts.h"
#include "GUI/Editors.h"
#include "GUI/Label.h"
#include "GuiUnits/Executable.h"
#include "Localization/LntLocalizationManager.h"
#include "Localization/LntResourceManager.h"

#include <QLabel>
#include <QRegExpValidator>

namespace Tovik {
namespace GuiUnits {
namespace MainWindow {
namespace Views {

using namespace GUI::DetailedMainWindow::Views;
using Localization::LntLocalizationManager;
using Localization::LntResourceManager;
using L = LntLocalizationManager;
using R = LntResourceManager;

LntCodeEntryViewUnit::LntCodeEntryViewUnit(const QString& id, bool detailedWindow, const Shape& shape)
    : LntViewUnit(id)
    , isDetailedFormView_(detailedWindow)
    , shape_(shape)
{
}

LntDetailedCodeEntryView* LntCodeEntryViewUnit::View() { return GetWidgetAs<LntDetailedCodeEntryView>(); }

void LntCodeEntryViewUnit::Init()
{
    LntViewUnit::Init();
    HandleEvent(QLatin1String(shape_.failedEvent), [this] { OnFailed(); });
    HandleTextEvent(QStringLiteral("OperationRefused"), [this](const QString& operation) { OnRefused(operation); });
    WatchProperty(QLatin1String(shape_.triesProperty), [this](const QVariant& tries) { ShowTries(tries.toInt()); });
}

void LntCodeEntryViewUnit::StyleWidget()
{
    LntDetailedCodeEntryView* view = View();
    if (LntResourceManager::GetInstance() != nullptr) {
        // Pictures decoded when their state, or the bubble, first shows.
        if (shape_.buttonBorders)
            view->enterButton->setBorders(4, 4, 4, 4);
        view->enterButton->setImage(
            GUI::FromCatalogue(shape_.images[0], shape_.images[1], shape_.images[2], shape_.images[3]));
        view->errorTooltip->setBorders(8, 1, 1, 1);
        view->errorTooltip->setImage(GUI::FromCatalogue(&LntResourceManager::ErrorTooltip,
            &LntResourceManager::ErrorTooltip, &LntResourceManager::ErrorTooltip, &LntResourceManager::ErrorTooltip));
    }
    view->passwordLineEdit->setValidator(
        new QRegExpValidator(QRegExp(QLatin1String(shape_.validator)), view->passwordLineEdit));
    view->passwordLineEdit->setUndoRedoEnabled(false);
    view->additionalTextLabel->clear();
    view->enterButton->setCursor(Qt::PointingHandCursor);
    view->errorTooltip->setCursor(Qt::PointingHandCursor);

    QObject::connect(view->enterButton, &GUI::Button::clicked, view->enterButton, [this] { SubmitCode(); });
    QObject::connect(view->errorTooltip, &GUI::Button::clicked, view->errorTooltip, [this] {
        if (IsWidgetCreated())
            View()->errorTooltip->hide();
    });
    QObject::connect(
        view->passwordLineEdit, &QLineEdit::textChanged, view->passwordLineEdit, [this](const QString& text) {
            if (IsWidgetCreated())
                View()->enterButton->setEnabled(text.size() >= shape_.minLength && text.size() <= shape_.maxLength);
        });
    QObject::connect(
        view->passwordLineEdit, &QLineEdit::returnPressed, view->passwordLineEdit, [this] { SubmitCode(); });
}

void LntCodeEntryViewUnit::Localize()
{
    LntDetailedCodeEntryView* view = View();
    view->informationalLabel->setText(LntText(shape_.prompt));
    if (LntResourceManager* skin = LntResourceManager::GetInstance())
        view->enterButton->setText(LntText(shape_.enter), QColor::fromRgba((skin->*shape_.colours[0])()),
            QColor::fromRgba((skin->*shape_.colours[1])()), QColor::fromRgba((skin->*shape_.colours[2])()),
            QColor::fromRgba((skin->*shape_.colours[3])()));
    view->errorTooltip->hide();
    ShowTries(Property(QLatin1String(shape_.triesProperty)).toInt());
}

void LntCodeEntryViewUnit::ShowTries(int tries)
{
    // Too long for the bubble, the refusal takes the tries' place until the next code is sent.
    if (refused_) {
        View()->additionalTextLabel->setText(LntText(&L::MainWindow_ChangeRefusedText));
        return;
    }
    Text text = tries == 1 ? shape_.triesOne : tries <= shape_.fewUpTo ? shape_.triesFew : shape_.triesMany;
    const QString shown = LntText(text);
    View()->additionalTextLabel->setText(shown.contains(QStringLiteral("%1")) ? shown.arg(tries) : shown);
}

void LntCodeEntryViewUnit::SubmitCode()
{
    if (!IsWidgetCreated() || !View()->enterButton->isEnabled())
        return;
    // Both go first, so a second click or Return cannot send the code twice. The focus waits in
    // the view, not on the control Qt would pass it to from the disabled field (the window-size
    // button), so that the view that follows takes it as after Connect.
    if (View()->passwordLineEdit->hasFocus() || View()->enterButton->hasFocus())
        View()->setFocus(Qt::OtherFocusReason);
    View()->enterButton->setEnabled(false);
    View()->passwordLineEdit->setEnabled(false);
    if (refused_) {
        refused_ = false;
        ShowTries(Property(QLatin1String(shape_.triesProperty)).toInt());
    }
    Executable::ExecuteVariant(QLatin1String(shape_.action), {View()->passwordLineEdit->text()});
}

void LntCodeEntryViewUnit::ResetInput()
{
    if (!IsWidgetCreated())
        return;
    GUI::LineEdit* field = View()->passwordLineEdit;
    field->clear();
    field->setEnabled(true);
    if (field->isVisible())
        field->setFocus(Qt::OtherFocusReason);
    View()->enterButton->setEnabled(false);
}

void LntCodeEntryViewUnit::OnFailed()
{
    if (!IsWidgetCreated())
        return;
    if (Property(QStringLiteral("IsMainFormDetailed")).toBool() == isDetailedFormView_) {
        GUI::Button* bubble = View()->errorTooltip;
        const QColor colour = LntResourceManager::GetInstance() != nullptr
            ? QColor::fromRgba(LntResourceManager::GetInstance()->ErrorTooltipColor())
            : QColor(Qt::white);
        bubble->setText(LntText(shape_.wrong), colour, colour, colour, colour);
        // The bubble fits its text (with the arrow's and the caption's margins) within the part of
        // the view that both windows show.
        const QLabel* caption = bubble->findChild<QLabel*>(QStringLiteral("TextLabel"));
        const int wanted = caption != nullptr ? caption->sizeHint().width() + 15 + 8 : bubble->sizeHint().width();
        bubble->resize(qMin(wanted, GUI::DetailedMainWindow::Views::kViewVisibleWidth - bubble->x()), bubble->height());
        bubble->show();
    }
    ResetInput();
}

void LntCodeEntryViewUnit::OnRefused(const QString& operation)
{
    // The action is "App.Actions.<operation>".
    if (!IsWidgetCreated() || !QLatin1String(shape_.action).endsWith(QLatin1Char('.') + operation))
        return;
    refused_ = true;
    View()->errorTooltip->hide();
    ShowTries(Property(QLatin1String(shape_.triesProperty)).toInt());
    ResetInput();
}

void LntCodeEntryViewUnit::OnActivating()
{
    LntViewUnit::OnActivating();
    shownBefore_ = IsWidgetCreated() && GetWidget()->isVisible();
}

void LntCodeEntryViewUnit::OnActivated()
{
    if (!IsWidgetCreated() || shownBefore_)
        return;
    ResetInput();
    View()->errorTooltip->hide();
}

void LntCodeEntryViewUnit::OnDeactivating() { }

LntPasswordRequiredViewUnit::LntPasswordRequiredViewUnit(const QString& id, bool detailedWindow)
    : LntCodeEntryViewUnit(id, detailedWindow,
        {"PinTriesRemained", "EnterDevicePasswordFailed", "App.Actions.EnterDevicePassword", "\\d{4}", 4, 4, true,
            &L::PasswordRequiredView_InformationalLabelText, &L::PasswordRequiredView_EnterButtonText,
            &L::PasswordRequiredView_AdditionalTextLabelText_1, &L::PasswordRequiredView_AdditionalTextLabelFormat,
            &L::PasswordRequiredView_AdditionalTextLabelFormat, &L::PasswordRequiredView_WrongPasswordText, 0,
            {&R::PasswordRequiredView_EnterButtonPixmap_Normal, &R::PasswordRequiredView_EnterButtonPixmap_Hover,
                &R::PasswordRequiredView_EnterButtonPixmap_Pressed,
                &R::PasswordRequiredView_EnterButtonPixmap_Disabled},
            {&R::PasswordRequiredView_EnterButtonTextColor_Normal, &R::PasswordRequiredView_EnterButtonTextColor_Hover,
                &R::PasswordRequiredView_EnterButtonTextColor_Pressed,
                &R::PasswordRequiredView_EnterButtonTextColor_Disabled}})
{
}

QWidget* LntPasswordRequiredViewUnit::CreateWidget() { return new LntDetailedPasswordRequiredView(NewWidgetParent()); }

LntCardUnlockCodeRequiredViewUnit::LntCardUnlockCodeRequiredViewUnit(const QString& id, bool detailedWindow)
    : LntCodeEntryViewUnit(id, detailedWindow,
        {"CardUnlockTriesRemained", "EnterDeviceCardUnlockCodeFailed", "App.Actions.EnterDeviceCardUnlockCode",
            "[0-9a-fA-F]{4,32}", 4, 32, false, &L::CardUnlockCodeRequiredView_InformationalLabelText,
            &L::CardUnlockCodeRequiredView_EnterButtonText, &L::CardUnlockCodeRequiredView_AdditionalTextLabelText_1,
            &L::CardUnlockCodeRequiredView_AdditionalTextLabelFormat_4,
            &L::CardUnlockCodeRequiredView_AdditionalTextLabelFormat, &L::CardUnlockCodeRequiredView_WrongCodeText, 4,
            {&R::CardUnlockCodeRequiredView_EnterButtonPixmap_Normal,
                &R::CardUnlockCodeRequiredView_EnterButtonPixmap_Hover,
                &R::CardUnlockCodeRequiredView_EnterButtonPixmap_Pressed,
                &R::CardUnlockCodeRequiredView_EnterButtonPixmap_Disabled},
            {&R::CardUnlockCodeRequiredView_EnterButtonTextColor_Normal,
                &R::CardUnlockCodeRequiredView_EnterButtonTextColor_Hover,
                &R::CardUnlockCodeRequiredView_EnterButtonTextColor_Pressed,
                &R::CardUnlockCodeRequiredView_EnterButtonTextColor_Disabled}})
{
}

QWidget* LntCardUnlockCodeRequiredViewUnit::CreateWidget() { return new LntDetailedCardUnlockCodeRequiredView(NewWidgetParent()); }

// ---- PUK ----

LntPasswordResetRequiredViewUnit::LntPasswordResetRequiredViewUnit(const QString& id)
    : LntViewUnit(id)
{
}

QWidget* LntPasswordResetRequiredViewUnit::CreateWidget() { return new LntDetailedPasswordResetRequiredView(NewWidgetParent()); }

LntDetailedPasswordResetRequiredView* LntPasswordResetRequiredViewUnit::View()
{
    return GetWidgetAs<LntDetailedPasswordResetRequiredView>();
}

void LntPasswordResetRequiredViewUnit::Init()
{
    LntViewUnit::Init();
    WatchProperty(QStringLiteral("PukTriesRemained"), [this](const QVariant& tries) { ShowMode(tries.toInt()); });
}

void LntPasswordResetRequiredViewUnit::StyleWidget()
{
    GUI::Button* enter = View()->enterButton;
    if (LntResourceManager* skin = LntResourceManager::GetInstance()) {
        enter->setBorders(4, 4, 4, 4);
        enter->setImage(skin->GreenButtonPixmap_Normal(), skin->GreenButtonPixmap_Hover(),
            skin->GreenButtonPixmap_Pressed(), skin->GrayButtonPixmap_Disabled());
    }
    enter->setCursor(Qt::PointingHandCursor);
    WireClick(enter, QStringLiteral("App.PasswordResetForm.Actions.ShowModal"));
}

void LntPasswordResetRequiredViewUnit::Localize()
{
    if (LntResourceManager* skin = LntResourceManager::GetInstance())
        View()->enterButton->setText(LntText(&L::PasswordResetRequiredView_EnterButtonText),
            QColor::fromRgba(skin->GreenButtonTextColor_Normal()), QColor::fromRgba(skin->GreenButtonTextColor_Hover()),
            QColor::fromRgba(skin->GreenButtonTextColor_Pressed()),
            QColor::fromRgba(skin->GrayButtonTextColor1_Disabled()));
    ShowMode(Property(QStringLiteral("PukTriesRemained")).toInt());
}

void LntPasswordResetRequiredViewUnit::ShowMode(int tries)
{
    const bool left = tries > 0;
    View()->titleLabel->setText(
        LntText(left ? &L::PasswordResetRequiredView_TitleLabelText : &L::PasswordResetRequiredView_TitleLabelText_0));
    View()->additionalTextLabel->setText(LntText(left ? &L::PasswordResetRequiredView_AdditionalTextLabelText
                                                      : &L::PasswordResetRequiredView_AdditionalTextLabelText_0));
    View()->enterButton->setVisible(left);
}

}
}
}
}
