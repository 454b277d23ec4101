#include "Forms/LntNetworkProfileForm.h"

#include "Forms/LntFormSupport.h"
#include "GUI/Button.h"
#include "GUI/Editors.h"
#include "GUI/Label.h"
#include "GuiUnits/Executable.h"
#include "GuiUnits/GuiActionUnit.h"
#include "GuiUnits/GuiPropertyChangeUnit.h"
#include "GuiUnits/GuiUnitsTree.h"
#include "GuiUnits/GuiUnitsTreeNode.h"
#include "Localization/LntLocalizationManager.h"
#include "Localization/LntResourceManager.h"
#include "Network/NetworkTechnology.h"
#include "System/Assert.h"
#include "System/Delegate.h"
#include "System/DynamicDelegateImpl.h"

#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpressionValidator>

#include <algorithm>

// As the client core declares it when it mirrors the service's figures; the name makes it one type.
Q_DECLARE_METATYPE(QFlags<Tovik::Network::NETWORK_TECHNOLOGY>)

namespace Tovik {
namespace Network {
namespace GUI {

LntNetworkProfileForm::LntNetworkProfileForm(QWidget* parent, const QString& id)
    : LntDialogForm(parent, id, "NetworkProfileFormClass", 536)
{
    setWindowTitle(QStringLiteral("NetworkProfileFormClass"));
    cancelButton = MakeLntButton(this, "CancelButton", QRect(172, 474, 125, 37), LNT_BUTTON_STYLE);
    // Room round the Russian "Save" caption.
    saveButton = MakeLntButton(this, "SaveButton", QRect(312, 474, 125, 37), LNT_BUTTON_STYLE);
    const char* labelNames[5] = {"ProfileNameLabel", "ApnLabel", "NumberLabel", "LoginNameLabel", "PasswordLabel"};
    const char* editNames[5] = {
        "ProfileNameLineEdit", "ApmLineEdit", "NumberLineEdit", "LoginNameLineEdit", "PasswordLineEdit"};
    const char* texts[5] = {"Profile name:", "APN:", "Access number:", "User name:", "Password:"};
    for (int i = 0; i < 5; ++i) {
        const int y = 71 + 79 * i;
        labels[i] = MakeLntLabel(this, labelNames[i], QRect(26, y, i == 0 ? 408 : 340, 24), LNT_LABEL_STYLE);
        labels[i]->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        labels[i]->setText(QLatin1String(texts[i]));
        edits[i] = MakeLntLineEdit(this, editNames[i], QRect(25, y + 25, 412, 37));
        if (i > 0)
            setTabOrder(edits[i - 1], edits[i]);
    }
    edits[4]->setEchoMode(QLineEdit::Password);
    edits[4]->setContextMenuPolicy(Qt::NoContextMenu);
    // From the last field on to Save, then Cancel; Return in any field saves.
    setTabOrder(edits[4], saveButton);
    setTabOrder(saveButton, cancelButton);
    saveButton->setDefault(true);
    AddFrame("Title", 329);
    ShowProductName();
}

}

namespace GuiUnits {

using Localization::LntLocalizationManager;
using Localization::LntResourceManager;
using Tovik::GuiUnits::GuiUnitsTree;

namespace {

const QString SOURCE = TOVIK_SOURCE_FILE_NAME;
}

LntNetworkProfileFormUnit::LntNetworkProfileFormUnit(const QString& id)
    : LntDialogUnit(id)
{
}

void LntNetworkProfileFormUnit::Init()
{
    GuiFormUnit::Init();
    for (const char* name : {"AppState", "MainState", "SupportedNetworkTechnologies"})
        GuiUnitsTree::Root()[QStringLiteral("App.Properties.Events.PropertyChanged")].AddChildUnit(
            new Tovik::GuiUnits::GuiPropertyChangeUnit(this, QLatin1String(name),
                System::MakeDynamicDelegate(
                    System::Delegate<void(QString, QVariant)>(this, &LntNetworkProfileFormUnit::OnPropertyChanged))));
    GuiUnitsTree::Root()[QStringLiteral("App.Properties.Events.PropertyChanged")].AddChildUnit(
        new Tovik::GuiUnits::GuiPropertyChangeUnit(this, QStringLiteral("NetworkProfiles"),
            System::MakeDynamicDelegate(
                System::Delegate<void(QString, QVariant)>(this, &LntNetworkProfileFormUnit::OnProfilesChanged))));
    GetNode()[QStringLiteral("Actions")].AddChildUnit(new Tovik::GuiUnits::GuiActionUnit(QStringLiteral("SetProfile"),
        System::MakeDynamicDelegate(System::Delegate<void(QVariant)>(this, &LntNetworkProfileFormUnit::OnSetProfile))));
    GuiUnitsTree::Root()[QStringLiteral("App.Events.NetworkProfileSaveFailed")].AddChildUnit(
        new Tovik::GuiUnits::GuiActionUnit(this,
            System::MakeDynamicDelegate(System::Delegate<void()>(this, &LntNetworkProfileFormUnit::OnSaveFailed))));
    AddFormNodes(false);
}

// The form closed on Save and the list no longer shows the profile: without a word the user would
// think it saved. The form opens again with what was typed (profile_ holds it), so that the box's
// "save the profile again" can be done. One box however many reports come; it does not hold up the
// reports after it.
void LntNetworkProfileFormUnit::OnSaveFailed()
{
    const LntLocalizationManager* texts = LntLocalizationManager::GetInstance();
    if (texts == nullptr)
        return;
    QWidget* parent = LntDetailedWindow();
    if (savePending_ && IsWidgetCreated()) {
        savePending_ = false;
        ShowProfile();
        Show();
        parent = Form();
    }
    if (saveFailedBox_ == nullptr) {
        saveFailedBox_ = new QMessageBox(QMessageBox::Warning, texts->NetworkProfileForm_TitleLabelText(),
            texts->NetworkProfileForm_SaveFailedText(), QMessageBox::Ok, parent);
        saveFailedBox_->setObjectName(QStringLiteral("NetworkProfileSaveFailedBox"));
        saveFailedBox_->setAttribute(Qt::WA_DeleteOnClose);
        saveFailedBox_->button(QMessageBox::Ok)->setText(texts->MessageBox_OkButtonText());
        saveFailedBox_->open();
    }
    saveFailedBox_->raise();
    saveFailedBox_->activateWindow();
}

GUI::LntNetworkProfileForm* LntNetworkProfileFormUnit::Form() { return GetWidgetAs<GUI::LntNetworkProfileForm>(); }

QWidget* LntNetworkProfileFormUnit::CreateWidget()
{
    return new GUI::LntNetworkProfileForm(LntDetailedWindow(), GetNode().GetNodePath());
}

void LntNetworkProfileFormUnit::InitWidget()
{
    GUI::LntNetworkProfileForm* form = Form();
    DressLntDialog(form, form->closeButton);
    LntResourceManager& rm = *LntResourceManager::GetInstance();
    SetLntButtonImages(form->saveButton, rm.NetworkProfileForm_SaveButtonPixmap_Normal(),
        rm.NetworkProfileForm_SaveButtonPixmap_Hover(), rm.NetworkProfileForm_SaveButtonPixmap_Pressed(),
        rm.NetworkProfileForm_SaveButtonPixmap_Disabled());
    SetLntButtonImages(form->cancelButton, rm.NetworkProfileForm_CancelButtonPixmap_Normal(),
        rm.NetworkProfileForm_CancelButtonPixmap_Hover(), rm.NetworkProfileForm_CancelButtonPixmap_Pressed(),
        rm.NetworkProfileForm_CancelButtonPixmap_Disabled());
    const char* patterns[3] = {"^\\S.*", "\\S{1,}", "(\\d|\\#|\\*){1,}"};
    for (int i = 0; i < 3; ++i)
        form->edits[i]->setValidator(
            new QRegularExpressionValidator(QRegularExpression(QLatin1String(patterns[i])), form));
    form->edits[4]->setUndoRedoEnabled(false);
    updateLocalization();
    for (Tovik::GUI::Button* button : {form->saveButton, form->cancelButton, form->closeButton})
        button->setCursor(Qt::PointingHandCursor);
    HideOnClose(form);
    QObject::connect(form->saveButton, &Tovik::GUI::Button::clicked, form, [this] { OnSaveButtonClicked(); });
    for (int i = 0; i < 3; ++i)
        QObject::connect(form->edits[i], &QLineEdit::textChanged, form, [this] { UpdateSaveButton(); });
    CentreLntDialog(form, SOURCE);
    ShowProfile();
}

void LntNetworkProfileFormUnit::updateLocalization()
{
    if (!IsWidgetCreated())
        return;
    LntLocalizationManager& texts = *LntLocalizationManager::GetInstance();
    GUI::LntNetworkProfileForm* form = Form();
    SetLntGrayButtonTexts(form->saveButton, texts.NetworkProfileForm_SaveButtonText(), form->cancelButton,
        texts.NetworkProfileForm_CancelButtonText());
    LocalizeLntDialog(form, texts.NetworkProfileForm_TitleLabelText());
    const QString labels[5] = {texts.NetworkProfileForm_ProfileNameLabelText(), texts.NetworkProfileForm_ApnLabelText(),
        texts.NetworkProfileForm_NumberLabelText(), texts.NetworkProfileForm_LoginNameLabelText(),
        texts.NetworkProfileForm_PasswordLabelText()};
    for (int i = 0; i < 5; ++i)
        form->labels[i]->setText(labels[i]);
}

int LntNetworkProfileFormUnit::ShowModal() { return ShowModalDimmed(); }

void LntNetworkProfileFormUnit::OnSetProfile(QVariant profile)
{
    profile_ = NetworkProfile::FromVariantMap(profile.toMap());
    savePending_ = false;
    if (IsWidgetCreated())
        ShowProfile();
}

void LntNetworkProfileFormUnit::ShowProfile()
{
    GUI::LntNetworkProfileForm* form = Form();
    const QString values[5] = {
        profile_.GetName(), profile_.GetApn(), profile_.GetNumber(), profile_.GetUserName(), profile_.GetPassword()};
    for (int i = 0; i < 5; ++i) {
        const bool blocked = form->edits[i]->blockSignals(true);
        form->edits[i]->setText(values[i]);
        form->edits[i]->blockSignals(blocked);
        form->edits[i]->setDisabled(profile_.IsAuto());
    }
    form->saveButton->setDisabled(profile_.IsAuto());
    UpdateSaveButton();
    form->edits[0]->setFocus(Qt::OtherFocusReason);
}

void LntNetworkProfileFormUnit::UpdateSaveButton()
{
    GUI::LntNetworkProfileForm* form = Form();
    form->saveButton->setEnabled(!profile_.IsAuto() && !form->edits[0]->text().isEmpty()
        && !form->edits[1]->text().isEmpty() && !form->edits[2]->text().isEmpty());
}

void LntNetworkProfileFormUnit::OnSaveButtonClicked()
{
    GUI::LntNetworkProfileForm* form = Form();
    profile_.SetName(form->edits[0]->text());
    profile_.SetApn(form->edits[1]->text());
    profile_.SetNumber(form->edits[2]->text());
    profile_.SetUserName(form->edits[3]->text());
    profile_.SetPassword(form->edits[4]->text());
    // A save that changes nothing the list holds cannot be taken back.
    savePending_ = !IsListed(profile_);
    Hide();
    Tovik::GuiUnits::Executable::TryExecuteVariant(
        QStringLiteral("App.Actions.AddChangeNetworkProfile"), {QVariant(profile_.ToVariantMap())});
}

bool LntNetworkProfileFormUnit::IsListed(const NetworkProfile& profile)
{
    const QVariantList profiles = LntProperty(QStringLiteral("NetworkProfiles")).toList();
    return std::any_of(profiles.begin(), profiles.end(),
        [&](const QVariant& item) { return NetworkProfile::FromVariantMap(item.toMap()) == profile; });
}

// The service lists a profile once it is saved: a refusal after that is another's (another
// client's save, the mark of the active profile), not this one's.
void LntNetworkProfileFormUnit::OnProfilesChanged(QString, QVariant)
{
    if (savePending_ && IsListed(profile_))
        savePending_ = false;
}

void LntNetworkProfileFormUnit::OnPropertyChanged(QString, QVariant)
{
    if (!IsWidgetCreated())
        return;
    const QVariant technologies = LntProperty(QStringLiteral("SupportedNetworkTechnologies"));
    const int flags = technologies.userType() == qMetaTypeId<NetworkTechnologies>()
        ? int(technologies.value<NetworkTechnologies>())
        : 0;
    const int mainState = LntProperty(QStringLiteral("MainState")).toInt();
    const bool editable = LntProperty(QStringLiteral("AppState")).toInt() == 3 && mainState != 0 && mainState != 19
        && (flags & (NETWORK_TECHNOLOGY_Lte | NETWORK_TECHNOLOGY_2g | NETWORK_TECHNOLOGY_3g)) != 0;
    if (!editable)
        Hide();
}

}
}
}
