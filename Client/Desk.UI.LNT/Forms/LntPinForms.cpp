/*
 * Lays out three SIM code dialogs and runs their attempts from typed digits to reported outcome.
 * The form classes fill parallel vectors of fields, labels and digit counts, one entry per row,
 * and the form units work on those vectors by index. A unit subscribes in Init to application
 * events and property changes, then InitWidget connects the typing and the buttons. An attempt
 * goes from Ok through the unit's Send to SendCodes, which starts an action; the outcome comes
 * back separately as an event to Failed, Refused or Succeeded. Property changes update the tries
 * label, retitle the form or close it.
 */
#include "Forms/LntPinForms.h"

#include "Forms/LntFormSupport.h"

#include "GUI/Button.h"
#include "GUI/Editors.h"
#include "GUI/Label.h"
#include "GuiUnits/Executable.h"
#include "GuiUnits/GuiActionUnit.h"
#include "GuiUnits/GuiPropertiesUnit.h"
#include "GuiUnits/GuiPropertyChangeUnit.h"
#include "GuiUnits/GuiUnitsTree.h"
#include "GuiUnits/GuiUnitsTreeNode.h"
#include "GuiUnits/Widgetable.h"
#include "Localization/LntLocalizationManager.h"
#include "Localization/LntResourceManager.h"
#include "System/Assert.h"
#include "System/Delegate.h"
#include "System/DynamicDelegateImpl.h"

#include <QRegularExpressionValidator>

#include <utility>

namespace Tovik {
namespace Network {
namespace GUI {

namespace {

// Row r has its label at y = 71 + 79 * r and its field 25 px lower. Three rows therefore put the
// fields at 96, 175 and 254, and the last one ends at 291, above the tries label.
const int ROW_Y = 71;
const int ROW_STEP = 79;

const char* const TOOLTIP_STYLE =
    "Tovik--GUI--Button #TextLabel { font: 13px \"SkinNormal\"; margin-left: 15px; margin-right: 8px; }";

}

// Two passes over the rows: the first creates all the fields and labels, the second the tooltips.
// The rows must come in display order, because a row's position in the list becomes its index in
// fields, labels and digits.
LntPinForm::LntPinForm(QWidget* parent, const QString& id, const char* className, int height,
    std::initializer_list<CodeRow> rows, const char* titleName, int triesY)
    : LntDialogForm(parent, id, className, height)
{
    // Modeless by default; Succeeded asks isModal() to decide how to close the form.
    setModal(false);
    int row = 0;
    for (const CodeRow& code : rows)
        AddField(code.editName, code.labelName, row++, code.digitCount);
    row = 0;
    for (const CodeRow& code : rows) {
        // A row without a tooltip still advances the row number. With tooltips on the first and
        // third rows, tooltipRows becomes {0, 2}, so a tooltip's index is not its row.
        if (code.tooltipName != nullptr)
            AddTooltip(code.tooltipName, row);
        ++row;
    }
    // The buttons keep a fixed distance from the bottom: y = 343 for a height of 405, and 185 for
    // 247.
    const int buttonsY = height - 62;
    okButton = MakeLntButton(this, "OkButton", QRect(196, buttonsY, 110, 37), LNT_BUTTON_STYLE);
    cancelButton = MakeLntButton(this, "CancelButton", QRect(327, buttonsY, 110, 37), LNT_BUTTON_STYLE);
    AddFrame(titleName, 385);
    triesLabel = MakeLntLabel(this, "TriesCountLabel", QRect(25, triesY - 3, 340, 24), LNT_LABEL_STYLE);
    triesLabel->setText(QStringLiteral("attempts remained: "));
    // Qt stacks later siblings above earlier ones, so the tooltips are raised after the other
    // widgets are made. Otherwise a label or field could cover a tooltip that ShowTooltip has
    // widened or moved.
    for (Tovik::GUI::Button* tooltip : tooltips)
        tooltip->raise();
    triesLabel->raise();
}

// Appends one entry to each of fields, labels and digits, which must stay the same length:
// UpdateOk, InitWidget and ShowTooltip use one index across them.
void LntPinForm::AddField(const char* editName, const char* labelName, int row, int digitCount)
{
    const int y = ROW_Y + row * ROW_STEP;
    Tovik::GUI::LineEdit* edit = MakeLntLineEdit(this, editName, QRect(25, y + 25, 412, 37));
    edit->setEchoMode(QLineEdit::Password);
    edit->setContextMenuPolicy(Qt::NoContextMenu);
    // Must run before the new field is appended, while last() is still the previous row. Linking
    // each field to the one before gives a Tab order from top to bottom.
    if (!fields.isEmpty())
        setTabOrder(fields.last(), edit);
    fields << edit;
    labels << MakeLntLabel(this, labelName, QRect(25, y, 340, 24), LNT_LABEL_STYLE);
    digits << digitCount;
}

// The x position and the width of 71 are provisional, since ShowTooltip computes both again from
// the text. The height of 23 stays in use there.
void LntPinForm::AddTooltip(const char* name, int row)
{
    Tovik::GUI::Button* tooltip = MakeLntButton(this, name, QRect(365, ROW_Y + row * ROW_STEP, 71, 23), TOOLTIP_STYLE);
    tooltip->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    tooltips << tooltip;
    tooltipRows << row;
}

// The second tooltip belongs to the third row, so a mismatch is shown beside the confirmation. Ok
// relies on this layout: field 1 is the new code and field 2 its confirmation.
LntPasswordChangeForm::LntPasswordChangeForm(QWidget* parent, const QString& id)
    : LntPinForm(parent, id, "PasswordChangeFormClass", 405,
        {{"CurrentPasswordLineEdit", "CurrentPasswordLabel", 4, "CurrentPasswordErrorTooltip"},
            {"NewPasswordLineEdit", "NewPasswordLabel", 4, nullptr},
            {"ConfirmNewPasswordLineEdit", "ConfirmNewPasswordLabel", 4, "ConfirmNewPasswordErrorTooltip"}},
        "Title", 308)
{
}

// Same row order as the change form, with an 8-digit first field, so the comparison in Ok and the
// first two codes taken by SendCodes work for both.
LntPasswordResetForm::LntPasswordResetForm(QWidget* parent, const QString& id)
    : LntPinForm(parent, id, "PasswordResetFormClass", 405,
        {{"PukPasswordLineEdit", "PukPasswordLabel", 8, "PukPasswordErrorTooltip"},
            {"PinPasswordLineEdit", "PinPasswordLabel", 4, nullptr},
            {"ConfirmPinPasswordLineEdit", "ConfirmPinPasswordLabel", 4, "ConfirmPinPasswordErrorTooltip"}},
        "TitleLabel", 308)
{
}

// With a single row there is no confirmation, so Ok skips its comparison and no second tooltip is
// needed.
LntPasswordProtectionModeForm::LntPasswordProtectionModeForm(QWidget* parent, const QString& id)
    : LntPinForm(parent, id, "PasswordProtectionModeFormClass", 247,
        {{"PasswordLineEdit", "PasswordLabel", 4, "ErrorTooltip"}}, "TitleLabel", 150)
{
    labels.first()->setText(QStringLiteral("Current PIN-code"));
    ShowProductName();
}

}

namespace GuiUnits {

using Localization::LntLocalizationManager;
using Localization::LntResourceManager;
using Tovik::GuiUnits::Executable;
using Tovik::GuiUnits::GuiActionUnit;
using Tovik::GuiUnits::GuiFormUnit;
using Tovik::GuiUnits::GuiPropertiesUnit;
using Tovik::GuiUnits::GuiPropertyChangeUnit;
using Tovik::GuiUnits::GuiUnitsTree;

namespace {

const QString SOURCE = TOVIK_SOURCE_FILE_NAME;

// Keeps the alpha byte, which building a QColor directly from the number would drop: 0x80FF0000
// gives red with alpha 128.
QColor Colour(quint32 argb) { return QColor::fromRgba(argb); }

// The AppState value that all three MayStayOpen overrides require.
const int SERVICE_CONNECTED = 3;

}

LntPinFormUnit::LntPinFormUnit(const QString& id, Wiring wiring)
    : LntDialogUnit(id)
    , wiring_(std::move(wiring))
{
}

// Subscribes before the widget need exist, so the handlers first check IsWidgetCreated(). Several
// events may share a handler: the protection mode unit sends both its failure events to Failed.
void LntPinFormUnit::Init()
{
    GuiFormUnit::Init();
    Tovik::GuiUnits::GuiUnitsTreeNode& root = GuiUnitsTree::Root();
    for (const QString& event : wiring_.failedEvents)
        root[QStringLiteral("App.Events.") + event].AddChildUnit(new GuiActionUnit(
            this, System::MakeDynamicDelegate(System::Delegate<void()>(this, &LntPinFormUnit::Failed))));
    for (const QString& event : wiring_.succeededEvents)
        root[QStringLiteral("App.Events.") + event].AddChildUnit(new GuiActionUnit(
            this, System::MakeDynamicDelegate(System::Delegate<void()>(this, &LntPinFormUnit::Succeeded))));
    // This event is not tied to one operation. It carries the operation's name, and Refused uses
    // that to pick out its own.
    root[QStringLiteral("App.Events.OperationRefused")].AddChildUnit(new GuiActionUnit(
        this, System::MakeDynamicDelegate(System::Delegate<void(QString)>(this, &LntPinFormUnit::Refused))));
    // The tries property is watched along with the state properties; OnPropertyChanged tells them
    // apart by name.
    QStringList watched = wiring_.stateProperties;
    watched << wiring_.triesProperty;
    for (const QString& name : watched)
        root[QStringLiteral("App.Properties.Events.PropertyChanged")].AddChildUnit(new GuiPropertyChangeUnit(this, name,
            System::MakeDynamicDelegate(
                System::Delegate<void(QString, QVariant)>(this, &LntPinFormUnit::OnPropertyChanged))));
    AddFormNodes(false);
}

GUI::LntPinForm* LntPinFormUnit::Form() { return GetWidgetAs<GUI::LntPinForm>(); }

// A value that cannot be converted reads as 0. ShowTries treats that as no tries left, and the
// mode checks as neither 1 nor 2.
int LntPinFormUnit::IntProperty(const QString& name) { return LntProperty(name).toInt(); }

LntLocalizationManager& LntPinFormUnit::Texts() { return *LntLocalizationManager::GetInstance(); }

void LntPinFormUnit::InitWidget()
{
    GUI::LntPinForm* form = Form();
    DressLntDialog(form, form->closeButton);
    LntResourceManager& rm = *LntResourceManager::GetInstance();
    // The change form has its own button images; the reset and protection mode forms share the
    // other set.
    const bool changeImages = qobject_cast<GUI::LntPasswordChangeForm*>(form) != nullptr;
    if (changeImages) {
        SetLntButtonImages(form->okButton, rm.PasswordChangeForm_OkButtonPixmap_Normal(),
            rm.PasswordChangeForm_OkButtonPixmap_Hover(), rm.PasswordChangeForm_OkButtonPixmap_Pressed(),
            rm.PasswordChangeForm_OkButtonPixmap_Disabled());
        SetLntButtonImages(form->cancelButton, rm.PasswordChangeForm_CancelButtonPixmap_Normal(),
            rm.PasswordChangeForm_CancelButtonPixmap_Hover(), rm.PasswordChangeForm_CancelButtonPixmap_Pressed(),
            rm.PasswordChangeForm_CancelButtonPixmap_Disabled());
    } else {
        SetLntButtonImages(form->okButton, rm.PasswordProtectionModeForm_OkButtonPixmap_Normal(),
            rm.PasswordProtectionModeForm_OkButtonPixmap_Hover(),
            rm.PasswordProtectionModeForm_OkButtonPixmap_Pressed(),
            rm.PasswordProtectionModeForm_OkButtonPixmap_Disabled());
        SetLntButtonImages(form->cancelButton, rm.PasswordProtectionModeForm_CancelButtonPixmap_Normal(),
            rm.PasswordProtectionModeForm_CancelButtonPixmap_Hover(),
            rm.PasswordProtectionModeForm_CancelButtonPixmap_Pressed(),
            rm.PasswordProtectionModeForm_CancelButtonPixmap_Disabled());
    }
    for (int i = 0; i < form->fields.size(); ++i) {
        form->fields[i]->setUndoRedoEnabled(false);
        // For 4 digits the pattern is \d{4}: shorter input counts as unfinished and may be typed,
        // while a letter or a fifth digit is rejected. The field is the validator's parent and
        // deletes it.
        form->fields[i]->setValidator(new QRegularExpressionValidator(
            QRegularExpression(QStringLiteral("\\d{%1}").arg(form->digits[i])), form->fields[i]));
    }
    for (Tovik::GUI::Button* tooltip : form->tooltips) {
        tooltip->setBorders(8, 1, 1, 1);
        // The tooltip is really a button, so one image serves all its states and it does not
        // change under the mouse.
        tooltip->setImage(rm.ErrorTooltip(), rm.ErrorTooltip(), rm.ErrorTooltip(), rm.ErrorTooltip());
    }
    // Besides setting the texts this hides the tooltips, which as child widgets would otherwise
    // appear with the form, and fills the tries label.
    updateLocalization();
    for (QWidget* w : {static_cast<QWidget*>(form->okButton), static_cast<QWidget*>(form->cancelButton),
             static_cast<QWidget*>(form->closeButton)})
        w->setCursor(Qt::PointingHandCursor);
    for (Tovik::GUI::Button* tooltip : form->tooltips)
        tooltip->setCursor(Qt::PointingHandCursor);

    // When this check returns true, the signal connections and the centring below are skipped.
    if (System::Assert::AlarmIfHelperFunction(!HasNode(), QStringLiteral("!HasNode()"), SOURCE, __LINE__))
        return;
    HideOnClose(form);
    // With the form as context object, Qt drops the connection when the form is destroyed. The
    // lambda captures the unit, which must therefore live as long as the form can emit.
    QObject::connect(form->okButton, &Tovik::GUI::Button::clicked, form, [this] { Ok(); });
    for (Tovik::GUI::Button* tooltip : form->tooltips)
        QObject::connect(tooltip, &Tovik::GUI::Button::clicked, tooltip, &QWidget::hide);
    // QLineEdit emits returnPressed only if its own validator accepts the text. The other fields
    // may still be incomplete, which is why Ok checks the button again.
    for (Tovik::GUI::LineEdit* field : form->fields) {
        QObject::connect(field, &QLineEdit::textChanged, form, [this] { UpdateOk(); });
        QObject::connect(field, &QLineEdit::returnPressed, form, [this] { Ok(); });
    }

    CentreLntDialog(form, SOURCE);
}

// Runs from InitWidget and may run again later. An open tooltip is hidden rather than translated,
// as its text and width were set when it was shown.
void LntPinFormUnit::updateLocalization()
{
    if (!IsWidgetCreated())
        return;
    GUI::LntPinForm* form = Form();
    form->closeButton->setToolTip(Texts().MainWindow_CloseButtonToolTip());
    Localize();
    for (Tovik::GUI::Button* tooltip : form->tooltips)
        tooltip->hide();
    ShowTries(IntProperty(wiring_.triesProperty));
}

void LntPinFormUnit::SetButtonTexts(const QString& ok, const QString& cancel)
{
    SetLntGrayButtonTexts(Form()->okButton, ok, Form()->cancelButton, cancel);
}

// Pairs texts with labels by row, so there must not be more texts than labels.
void LntPinFormUnit::SetLabelTexts(std::initializer_list<QString> texts)
{
    int i = 0;
    for (const QString& text : texts)
        Form()->labels[i++]->setText(text);
}

// Disabling OK first makes Ok ignore another click or Return until an edit completes the fields
// again. The codes go in row order; with a count of 2 a three-row form sends its first two fields
// and leaves out the confirmation.
void LntPinFormUnit::SendCodes(const QString& action, int count)
{
    GUI::LntPinForm* form = Form();
    form->okButton->setEnabled(false);
    QList<QVariant> codes;
    for (int i = 0; i < count; ++i)
        codes << form->fields[i]->text();
    Executable::TryExecuteVariant(action, codes);
}

void LntPinFormUnit::SetTitle(const QString& text) { SetLntDialogTitle(Form(), Form()->title, Form()->titleBg, text); }

void LntPinFormUnit::ClearFields()
{
    for (Tovik::GUI::LineEdit* field : Form()->fields)
        field->clear();
    // Clearing an already empty field emits no textChanged, so UpdateOk might not run; OK is
    // disabled explicitly for that case.
    Form()->okButton->setEnabled(false);
}

// Leaves the tries label as it is; that text changes through ShowTries and Refused.
void LntPinFormUnit::Reset(bool focus)
{
    ClearFields();
    if (focus)
        Form()->fields.first()->setFocus(Qt::OtherFocusReason);
    for (Tovik::GUI::Button* tooltip : Form()->tooltips)
        tooltip->hide();
}

void LntPinFormUnit::Show()
{
    // Done before showing, so codes or tooltips from an earlier opening never appear.
    Reset(true);
    GuiFormUnit::Show();
}

int LntPinFormUnit::ShowModal()
{
    Reset(true);
    return ShowModalDimmed();
}

// Comparing lengths is enough because the validators let in nothing but digits. Lengths 4, 4 and 3
// in the change form keep OK disabled; 4, 4 and 4 enable it.
void LntPinFormUnit::UpdateOk()
{
    GUI::LntPinForm* form = Form();
    bool complete = true;
    for (int i = 0; i < form->fields.size(); ++i)
        complete = complete && form->fields[i]->text().size() == form->digits[i];
    form->okButton->setEnabled(complete);
}

// The index counts tooltips, not rows: in the three-row forms index 1 leads through tooltipRows to
// row 2.
void LntPinFormUnit::ShowTooltip(int index, const QString& text)
{
    GUI::LntPinForm* form = Form();
    Tovik::GUI::Button* tooltip = form->tooltips[index];
    const QColor colour = Colour(LntResourceManager::GetInstance()->ErrorTooltipColor());
    // The text must be set before the width is measured below, since minimumSizeHint() depends on
    // it.
    tooltip->setText(text, colour, colour, colour, colour);
    // As wide as its text, ending at the field's right end: on the label's line where the label's
    // words leave room for it (translations are longer), else inside the field, whose few digits
    // stay at its left end. Either way it hides no text.
    const int row = form->tooltipRows[index];
    Tovik::GUI::Label* label = form->labels[row];
    Tovik::GUI::LineEdit* field = form->fields[row];
    const int width = tooltip->minimumSizeHint().width();
    // QRect::right() is left + width - 1, here 25 + 412 - 1 = 436. A tooltip 100 px wide starts at
    // 336 and its last pixel column is 435.
    QRect geometry(field->geometry().right() - width, label->y(), width, tooltip->height());
    // Applies the style sheet's font now; before the form is first shown, fontMetrics() could
    // otherwise measure with the default font.
    label->ensurePolished();
    const int gap = 8;
    // With a tooltip starting at 336, a label text 290 px wide needs 25 + 290 + 8 = 323 and leaves
    // room. A text of 310 px needs 343, so the tooltip moves into the field, (37 - 23) / 2 = 7 px
    // below its top.
    if (geometry.left() < label->x() + label->fontMetrics().horizontalAdvance(label->text()) + gap)
        geometry.moveTop(field->y() + (field->height() - geometry.height()) / 2);
    tooltip->setGeometry(geometry);
    tooltip->show();
}

// Reached from the OK button and from Return in a field. Return bypasses the button, so the
// enabled state is checked here.
void LntPinFormUnit::Ok()
{
    GUI::LntPinForm* form = Form();
    if (!form->okButton->isEnabled())
        return;
    for (Tovik::GUI::Button* tooltip : form->tooltips)
        tooltip->hide();
    // Three fields mean a new code with confirmation. If they differ, say 1234 and 1243, nothing
    // is sent and the typed codes stay, with the focus on the confirmation to correct it.
    if (form->fields.size() == 3 && form->fields[1]->text() != form->fields[2]->text()) {
        ShowTooltip(1, MismatchText());
        form->fields[2]->setFocus(Qt::OtherFocusReason);
        return;
    }
    Send();
}

// The fields are cleared before the tooltip appears, and AfterFailure comes last so that an
// override can move the focus set here. The number of tries is not touched; it arrives as a
// property change.
void LntPinFormUnit::Failed()
{
    if (!IsWidgetCreated())
        return;
    ClearFields();
    ShowTooltip(0, WrongCodeText());
    Form()->fields.first()->setFocus(Qt::OtherFocusReason);
    AfterFailure();
}

void LntPinFormUnit::AfterFailure() { }

// The service's refusal of one of the form's operations (their failure events are
// "<operation>Failed"): this login may not change the PIN, so the tries do not matter to it.
void LntPinFormUnit::Refused(QString operation)
{
    // An operation named ChangeDevicePassword matches the entry ChangeDevicePasswordFailed in the
    // change form's wiring; the other two forms ignore it.
    if (!IsWidgetCreated() || !wiring_.failedEvents.contains(operation + QStringLiteral("Failed")))
        return;
    ClearFields();
    // Takes the place of the tries text until ShowTries next writes the label.
    Form()->triesLabel->setText(Texts().PinForm_ChangeRefusedText());
    Form()->fields.first()->setFocus(Qt::OtherFocusReason);
}

void LntPinFormUnit::Succeeded()
{
    if (!IsWidgetCreated())
        return;
    // Comes before the visibility check, so the codes are also cleared from a form that was hidden
    // while the request was running.
    Reset(FocusAfterSuccess());
    GUI::LntPinForm* form = Form();
    if (!form->isVisible())
        return;
    // accept() also ends a modal loop with the Accepted result; a modeless form just needs hiding.
    if (form->isModal())
        form->accept();
    else
        form->hide();
}

// Below 1 the form closes, as no attempt is possible, so TriesText is called with 1 or more.
void LntPinFormUnit::ShowTries(int tries)
{
    if (tries < 1)
        Hide();
    else
        Form()->triesLabel->setText(TriesText(tries));
}

// The name is ignored: whichever state property changed, the whole condition is evaluated again
// from the current values.
void LntPinFormUnit::OnStateProperty(const QString&)
{
    if (!MayStayOpen())
        Hide();
}

// The tries count comes from the event's value, while the state properties are read again by their
// handlers.
void LntPinFormUnit::OnPropertyChanged(QString name, QVariant value)
{
    if (!IsWidgetCreated())
        return;
    if (name == wiring_.triesProperty)
        ShowTries(value.toInt());
    else
        OnStateProperty(name);
}

// The PIN change form.

LntPasswordChangeFormUnit::LntPasswordChangeFormUnit(const QString& id)
    : LntPinFormUnit(id,
        {{QStringLiteral("ChangeDevicePasswordFailed")}, {QStringLiteral("ChangeDevicePasswordSucceeded")},
            {QStringLiteral("PasswordProtectionMode"), QStringLiteral("AppState"), QStringLiteral("MainState")},
            QStringLiteral("PinTriesRemained")})
{
}

QWidget* LntPasswordChangeFormUnit::CreateWidget()
{
    return new GUI::LntPasswordChangeForm(LntDetailedWindow(), GetNode().GetNodePath());
}

// Mode 1 means that protection is on: the protection mode unit runs the disabling action for it.
// Turning protection off therefore closes this form.
bool LntPasswordChangeFormUnit::MayStayOpen() const
{
    return IntProperty(QStringLiteral("AppState")) == SERVICE_CONNECTED
        && IntProperty(QStringLiteral("PasswordProtectionMode")) == 1
        && !LntSimUnusable(IntProperty(QStringLiteral("MainState")));
}

// The text for a single try is used as it is; the other has a placeholder for the number.
QString LntPasswordChangeFormUnit::TriesText(int tries) const
{
    return tries == 1 ? Texts().PasswordChangeForm_TriesCountLabelText_1()
                      : Texts().PasswordChangeForm_TriesCountLabelFormat().arg(tries);
}

QString LntPasswordChangeFormUnit::WrongCodeText() const { return Texts().PasswordChangeForm_WrongCurrentPinText(); }

QString LntPasswordChangeFormUnit::MismatchText() const { return Texts().PasswordChangeForm_DifferentPinsText(); }

void LntPasswordChangeFormUnit::Localize()
{
    LntLocalizationManager& texts = Texts();
    SetButtonTexts(texts.PasswordChangeForm_OkButtonText(), texts.PasswordChangeForm_CancelButtonText());
    SetLabelTexts({texts.PasswordChangeForm_CurrentPasswordLabelText(), texts.PasswordChangeForm_NewPasswordLabelText(),
        texts.PasswordChangeForm_ConfirmNewPasswordLabelText()});
    SetTitle(texts.PasswordChangeForm_TitleLabelText());
}

// Sends the current and the new code; Ok has already compared the confirmation.
bool LntPasswordChangeFormUnit::Send()
{
    SendCodes(QStringLiteral("App.Actions.ChangeDevicePassword"), 2);
    return true;
}

// The PUK reset form.

LntPasswordResetFormUnit::LntPasswordResetFormUnit(const QString& id)
    : LntPinFormUnit(id,
        {{QStringLiteral("ResetDevicePasswordFailed")}, {QStringLiteral("ResetDevicePasswordSucceeded")},
            {QStringLiteral("AppState"), QStringLiteral("MainState")}, QStringLiteral("PukTriesRemained")})
{
}

QWidget* LntPasswordResetFormUnit::CreateWidget()
{
    return new GUI::LntPasswordResetForm(LntDetailedWindow(), GetNode().GetNodePath());
}

// Needs exactly this MainState, so a change to any other value closes the form.
bool LntPasswordResetFormUnit::MayStayOpen() const
{
    return IntProperty(QStringLiteral("AppState")) == SERVICE_CONNECTED
        && IntProperty(QStringLiteral("MainState")) == 16; // PasswordResetRequired
}

// Three wordings, for languages whose plural differs between 2 to 4 and higher numbers: 1 has its
// own text, 3 takes the _4 format and 10 the general one.
QString LntPasswordResetFormUnit::TriesText(int tries) const
{
    if (tries == 1)
        return Texts().PasswordResetForm_TriesCountLabelText_1();
    return (tries <= 4 ? Texts().PasswordResetForm_TriesCountLabelFormat_4()
                       : Texts().PasswordResetForm_TriesCountLabelFormat())
        .arg(tries);
}

QString LntPasswordResetFormUnit::WrongCodeText() const { return Texts().PasswordResetForm_WrongPukText(); }

QString LntPasswordResetFormUnit::MismatchText() const { return Texts().PasswordResetForm_DifferentPinsText(); }

void LntPasswordResetFormUnit::Localize()
{
    LntLocalizationManager& texts = Texts();
    SetButtonTexts(texts.PasswordResetForm_OkButtonText(), texts.PasswordResetForm_CancelButtonText());
    SetLabelTexts({texts.PasswordResetForm_PukPasswordLabelText(), texts.PasswordResetForm_PinPasswordLabelText(),
        texts.PasswordResetForm_ConfirmPinPasswordLabelText()});
    SetTitle(texts.PasswordResetForm_TitleLabelText());
}

// Sends the PUK and the new PIN, in that order.
bool LntPasswordResetFormUnit::Send()
{
    SendCodes(QStringLiteral("App.Actions.ResetDevicePassword"), 2);
    return true;
}

// The PIN protection mode form.

LntPasswordProtectionModeFormUnit::LntPasswordProtectionModeFormUnit(const QString& id)
    : LntPinFormUnit(id,
        {{QStringLiteral("DisableDevicePasswordFailed"), QStringLiteral("EnableDevicePasswordFailed")},
            {QStringLiteral("DisableDevicePasswordSucceeded"), QStringLiteral("EnableDevicePasswordSucceeded")},
            {QStringLiteral("PasswordProtectionMode"), QStringLiteral("AppState"), QStringLiteral("MainState")},
            QStringLiteral("PinTriesRemained")})
{
}

QWidget* LntPasswordProtectionModeFormUnit::CreateWidget()
{
    return new GUI::LntPasswordProtectionModeForm(LntDetailedWindow(), GetNode().GetNodePath());
}

// Unlike the change form this does not test the protection mode, because the form serves both mode
// 1 and mode 2; UpdateTitle deals with other values.
bool LntPasswordProtectionModeFormUnit::MayStayOpen() const
{
    return IntProperty(QStringLiteral("AppState")) == SERVICE_CONNECTED
        && !LntSimUnusable(IntProperty(QStringLiteral("MainState")));
}

QString LntPasswordProtectionModeFormUnit::TriesText(int tries) const
{
    return tries == 1 ? Texts().PasswordProtectionModeForm_TriesCountLabelText_1()
                      : Texts().PasswordProtectionModeForm_TriesCountLabelFormat().arg(tries);
}

QString LntPasswordProtectionModeFormUnit::WrongCodeText() const
{
    return Texts().PasswordProtectionModeForm_WrongPasswordText();
}

void LntPasswordProtectionModeFormUnit::Localize()
{
    LntLocalizationManager& texts = Texts();
    SetButtonTexts(
        texts.PasswordProtectionModeForm_OkButtonText(), texts.PasswordProtectionModeForm_CancelButtonText());
    SetLabelTexts({texts.PasswordProtectionModeForm_PasswordLabelText()});
    // The title depends on the mode as well as the language, so it is chosen separately, and this
    // call can hide the form.
    UpdateTitle();
}

// Runs at localization and at each reported mode change, so the title follows the mode while the
// form is open. A mode other than 1 or 2, including an unset one read as 0, leaves nothing to
// switch and closes the form.
void LntPasswordProtectionModeFormUnit::UpdateTitle()
{
    const int mode = IntProperty(QStringLiteral("PasswordProtectionMode"));
    if (mode == 1)
        SetTitle(Texts().PasswordProtectionModeForm_TitleLabelEnabledText());
    else if (mode == 2)
        SetTitle(Texts().PasswordProtectionModeForm_TitleLabelDisabledText());
    else
        Hide();
}

// A mode change selects another title instead of going through MayStayOpen, which does not look at
// the mode.
void LntPasswordProtectionModeFormUnit::OnStateProperty(const QString& name)
{
    if (name == QLatin1String("PasswordProtectionMode"))
        UpdateTitle();
    else
        LntPinFormUnit::OnStateProperty(name);
}

// The mode is read at the moment of sending, not when the form opened: 1 runs the disabling action
// and 2 the enabling one. For other values it returns before SendCodes, leaving the code in the
// field and OK enabled.
bool LntPasswordProtectionModeFormUnit::Send()
{
    const int mode = IntProperty(QStringLiteral("PasswordProtectionMode"));
    if (mode != 1 && mode != 2)
        return false;
    SendCodes(mode == 1 ? QStringLiteral("App.Actions.DisableDevicePassword")
                        : QStringLiteral("App.Actions.EnableDevicePassword"),
        1);
    return true;
}

// Failed calls this after focusing the field, so the focus set here is the one that remains.
void LntPasswordProtectionModeFormUnit::AfterFailure()
{
    // The field loses the focus, so a held Return cannot send the next try at once.
    Form()->labels.first()->setFocus(Qt::OtherFocusReason);
}

}
}
}
