#include "Forms/LntNetworkSelectionForm.h"

#include "Forms/LntFormSupport.h"
#include "GUI/Button.h"
#include "GUI/Label.h"
#include "GuiUnits/Executable.h"
#include "GuiUnits/GuiActionUnit.h"
#include "GuiUnits/GuiPropertyChangeUnit.h"
#include "GuiUnits/GuiUnitsTree.h"
#include "GuiUnits/GuiUnitsTreeNode.h"
#include "Localization/LntLocalizationManager.h"
#include "Localization/LntResourceManager.h"
#include "System/Assert.h"
#include "System/Delegate.h"
#include "System/DynamicDelegateImpl.h"

#include <QFrame>
#include <QListWidget>

#include <map>

namespace Tovik {
namespace Network {
namespace GUI {

namespace {

QFrame* MakePanel(QWidget* parent, const char* name, const char* labelName, Tovik::GUI::Label** label)
{
    auto* panel = new QFrame(parent);
    panel->setObjectName(QLatin1String(name));
    panel->setGeometry(25, 106, 412, 228);
    panel->setStyleSheet(
        QStringLiteral("#%1 { border: 1px solid rgb(191,191,191); background-color: rgb(255,255,255); }")
            .arg(QLatin1String(name)));
    *label = MakeLntLabel(panel, labelName, QRect(0, 0, 412, 228), "");
    (*label)->setStyleSheet(QStringLiteral("#%1 { background: none; color: rgb(88,88,88); font: 18px \"SkinNormal\"; }")
                                .arg(QLatin1String(labelName)));
    (*label)->setAlignment(Qt::AlignCenter);
    (*label)->setWordWrap(true);
    (*label)->setTextFormat(Qt::RichText);
    return panel;
}

}

LntNetworkSelectionForm::LntNetworkSelectionForm(QWidget* parent, const QString& id)
    : LntDialogForm(parent, id, "NetworkSelectionFormClass", 421)
{
    setWindowTitle(QStringLiteral("NetworkSelectionFormClass"));
    cancelButton = MakeLntButton(this, "CancelButton", QRect(327, 359, 110, 37), LNT_BUTTON_STYLE);
    selectButton = MakeLntButton(this, "SelectButton", QRect(196, 359, 110, 37), LNT_BUTTON_STYLE);
    networksLabel = MakeLntLabel(this, "NetworksLabel", QRect(26, 71, 408, 24), LNT_LABEL_STYLE);
    networksLabel->setText(QStringLiteral("Select a network for connection from list:"));
    scanningButton = MakeLntButton(this, "ScanningButton", QRect(25, 359, 130, 37), LNT_BUTTON_STYLE);
    networksList = new QListWidget(this);
    networksList->setObjectName(QStringLiteral("NetworksList"));
    networksList->setGeometry(25, 106, 412, 228);
    networksList->setFrameShape(QFrame::NoFrame);
    networksList->setStyleSheet(QStringLiteral(
        "QListWidget { color: rgb(32,32,32); font: 18px \"SkinNormal\"; border: 1px solid rgb(191,191,191); "
        "selection-color: white; selection-background-color: rgb(0,79,114); }"
        "QAbstractItemView::item { padding: 0; min-height: 33px; max-height: 33px; height: 33px; }"));
    errorPanel = MakePanel(this, "ErrorPanel", "ErrorLabel", &errorLabel);
    errorLabel->setText(QStringLiteral("Error"));
    progressPanel = MakePanel(this, "ProgressPanel", "ProgressLabel", &progressLabel);
    progressLabel->setText(QStringLiteral("Progress..."));
    // The list first, then the buttons left to right; Return in the list selects.
    setTabOrder(networksList, scanningButton);
    setTabOrder(scanningButton, selectButton);
    setTabOrder(selectButton, cancelButton);
    selectButton->setDefault(true);
    AddFrame("Title", 329);
    ShowProductName();
}

}

namespace GuiUnits {

using Localization::LntLocalizationManager;
using Localization::LntResourceManager;
using Tovik::GuiUnits::Executable;
using Tovik::GuiUnits::GuiActionUnit;
using Tovik::GuiUnits::GuiUnitsTree;

namespace {

const QString SOURCE = TOVIK_SOURCE_FILE_NAME;
}

LntNetworkSelectionFormUnit::LntNetworkSelectionFormUnit(const QString& id)
    : LntDialogUnit(id)
{
}

void LntNetworkSelectionFormUnit::Init()
{
    GuiFormUnit::Init();
    Tovik::GuiUnits::GuiUnitsTreeNode& events = GuiUnitsTree::Root()[QStringLiteral("App.Events")];
    using Self = LntNetworkSelectionFormUnit;
    events[QStringLiteral("NetworkSelectionSucceeded")].AddChildUnit(new GuiActionUnit(
        this, System::MakeDynamicDelegate(System::Delegate<void()>(this, &Self::OnSelectionSucceeded))));
    events[QStringLiteral("NetworkSelectionFailed")].AddChildUnit(
        new GuiActionUnit(this, System::MakeDynamicDelegate(System::Delegate<void()>(this, &Self::OnSelectionFailed))));
    events[QStringLiteral("NetworkListRetrievalSucceeded")].AddChildUnit(new GuiActionUnit(
        this, System::MakeDynamicDelegate(System::Delegate<void(QVariant)>(this, &Self::OnListSucceeded))));
    events[QStringLiteral("NetworkListRetrievalFailed")].AddChildUnit(
        new GuiActionUnit(this, System::MakeDynamicDelegate(System::Delegate<void()>(this, &Self::OnListFailed))));
    for (const char* name : {"AppState", "MainState"})
        GuiUnitsTree::Root()[QStringLiteral("App.Properties.Events.PropertyChanged")].AddChildUnit(
            new Tovik::GuiUnits::GuiPropertyChangeUnit(this, QLatin1String(name),
                System::MakeDynamicDelegate(
                    System::Delegate<void(QString, QVariant)>(this, &Self::OnPropertyChanged))));
    AddFormNodes(false);
}

GUI::LntNetworkSelectionForm* LntNetworkSelectionFormUnit::Form()
{
    return GetWidgetAs<GUI::LntNetworkSelectionForm>();
}

QWidget* LntNetworkSelectionFormUnit::CreateWidget()
{
    return new GUI::LntNetworkSelectionForm(LntDetailedWindow(), GetNode().GetNodePath());
}

void LntNetworkSelectionFormUnit::InitWidget()
{
    GUI::LntNetworkSelectionForm* form = Form();
    DressLntDialog(form, form->closeButton);
    LntResourceManager& rm = *LntResourceManager::GetInstance();
    SetLntButtonImages(form->scanningButton, rm.NetworkSelectionForm_ScanningButtonPixmap_Normal(),
        rm.NetworkSelectionForm_ScanningButtonPixmap_Hover(), rm.NetworkSelectionForm_ScanningButtonPixmap_Pressed(),
        rm.NetworkSelectionForm_ScanningButtonPixmap_Disabled());
    SetLntButtonImages(form->selectButton, rm.NetworkSelectionForm_SelectButtonPixmap_Normal(),
        rm.NetworkSelectionForm_SelectButtonPixmap_Hover(), rm.NetworkSelectionForm_SelectButtonPixmap_Pressed(),
        rm.NetworkSelectionForm_SelectButtonPixmap_Disabled());
    SetLntButtonImages(form->cancelButton, rm.NetworkSelectionForm_CancelButtonPixmap_Normal(),
        rm.NetworkSelectionForm_CancelButtonPixmap_Hover(), rm.NetworkSelectionForm_CancelButtonPixmap_Pressed(),
        rm.NetworkSelectionForm_CancelButtonPixmap_Disabled());
    updateLocalization();
    for (Tovik::GUI::Button* button : {form->scanningButton, form->selectButton, form->cancelButton, form->closeButton})
        button->setCursor(Qt::PointingHandCursor);
    if (System::Assert::AlarmIfHelperFunction(!HasNode(), QStringLiteral("!HasNode()"), SOURCE, __LINE__))
        return;
    HideOnClose(form);
    QObject::connect(form->scanningButton, &Tovik::GUI::Button::clicked, form, [this] { OnScanningButtonClicked(); });
    QObject::connect(form->selectButton, &Tovik::GUI::Button::clicked, form, [this] { OnSelectButtonClicked(); });
    QObject::connect(form->networksList, &QListWidget::itemSelectionChanged, form, [this] { UpdateSelectButton(); });
    EnterState(STATE_Idle);
    CentreLntDialog(form, SOURCE);
}

void LntNetworkSelectionFormUnit::updateLocalization()
{
    if (!IsWidgetCreated())
        return;
    LntLocalizationManager& texts = *LntLocalizationManager::GetInstance();
    GUI::LntNetworkSelectionForm* form = Form();
    form->networksLabel->setText(texts.NetworkSelectionForm_NetworksLabelText());
    GUI::FitLntLabelText(form->networksLabel, GUI::LNT_LABEL_STYLE, 18);
    SetLntGrayButtonTexts(form->selectButton, texts.NetworkSelectionForm_SelectButtonText(), form->cancelButton,
        texts.NetworkSelectionForm_CancelButtonText());
    SetLntGrayButtonTexts(form->scanningButton, texts.NetworkSelectionForm_ScanningButtonText(), form->scanningButton,
        texts.NetworkSelectionForm_ScanningButtonText());
    LocalizeLntDialog(form, texts.NetworkSelectionForm_TitleLabelText());
    UpdatePanels();
}

void LntNetworkSelectionFormUnit::Show()
{
    GetWidget();
    EnterState(STATE_Idle);
    GuiFormUnit::Show();
}

int LntNetworkSelectionFormUnit::ShowModal()
{
    GetWidget();
    EnterState(STATE_Idle);
    return ShowModalDimmed();
}

void LntNetworkSelectionFormUnit::Hide()
{
    if (!Busy())
        GuiFormUnit::Hide();
}

void LntNetworkSelectionFormUnit::EnterState(int state)
{
    state_ = state;
    if (IsWidgetCreated())
        DisableReject(Busy());
    UpdateControls();
}

void LntNetworkSelectionFormUnit::UpdateControls()
{
    if (!IsWidgetCreated())
        return;
    UpdatePanels();
    Form()->scanningButton->setEnabled(!Busy());
    UpdateSelectButton();
    Form()->cancelButton->setEnabled(!Busy());
}

void LntNetworkSelectionFormUnit::UpdatePanels()
{
    if (!IsWidgetCreated())
        return;
    GUI::LntNetworkSelectionForm* form = Form();
    LntLocalizationManager& texts = *LntLocalizationManager::GetInstance();
    switch (state_) {
    case STATE_Idle:
        form->errorPanel->hide();
        form->progressPanel->hide();
        form->networksList->raise();
        break;
    case STATE_Scanning:
    case STATE_Selecting:
        form->errorPanel->hide();
        form->progressLabel->setText(state_ == STATE_Scanning
                ? texts.NetworkSelectionForm_ProgressLabel_ScanningText()
                : texts.NetworkSelectionForm_ProgressLabel_SelectingText());
        form->progressPanel->show();
        form->progressPanel->raise();
        break;
    case STATE_ScanFailed:
    case STATE_SelectionFailed:
        form->progressPanel->hide();
        form->errorLabel->setText(state_ == STATE_ScanFailed
                ? texts.NetworkSelectionForm_ErrorLabel_NetworkListRetrievalFailedText()
                : texts.NetworkSelectionForm_ErrorLabel_NetworkSelectionFailedText());
        form->errorPanel->show();
        form->errorPanel->raise();
        break;
    default:
        TOVIK_UNEXPECTED_SWITCH_VALUE(state_);
    }
}

void LntNetworkSelectionFormUnit::UpdateSelectButton()
{
    if (IsWidgetCreated())
        Form()->selectButton->setEnabled(!Busy() && !Form()->networksList->selectedItems().isEmpty());
}

void LntNetworkSelectionFormUnit::OnScanningButtonClicked()
{
    Executable::TryExecute(QStringLiteral("App.Actions.RetrieveNetworkList"));
    EnterState(STATE_Scanning);
}

void LntNetworkSelectionFormUnit::OnSelectButtonClicked()
{
    const QList<QListWidgetItem*> selected = Form()->networksList->selectedItems();
    if (System::Assert::AlarmIfHelperFunction(
            selected.isEmpty(), QStringLiteral("selectedItems.size() == 0"), SOURCE, __LINE__))
        return;
    const uint id = selected.first()->data(NETWORK_ID_ROLE).toUInt();
    Executable::TryExecuteVariant(QStringLiteral("App.Actions.SelectNetwork"), {QVariant(id)});
    EnterState(STATE_Selecting);
}

void LntNetworkSelectionFormUnit::OnListSucceeded(QVariant networks)
{
    if (!IsWidgetCreated())
        return;
    // Keys are the ids as decimal text; sorted as numbers, not as text.
    std::map<uint, QString> sorted;
    const QVariantMap map = networks.toMap();
    for (auto it = map.constBegin(); it != map.constEnd(); ++it)
        sorted[it.key().toUInt()] = it.value().toString();
    QListWidget* list = Form()->networksList;
    const bool blocked = list->blockSignals(true);
    list->clear();
    for (const auto& network : sorted) {
        auto* item = new QListWidgetItem(network.second, list);
        item->setData(NETWORK_ID_ROLE, network.first);
    }
    list->blockSignals(blocked);
    EnterState(STATE_Idle);
}

void LntNetworkSelectionFormUnit::OnListFailed()
{
    if (IsWidgetCreated())
        EnterState(STATE_ScanFailed);
}

void LntNetworkSelectionFormUnit::OnSelectionSucceeded()
{
    if (!IsWidgetCreated())
        return;
    EnterState(STATE_Idle);
    Hide();
}

void LntNetworkSelectionFormUnit::OnSelectionFailed()
{
    if (IsWidgetCreated())
        EnterState(STATE_SelectionFailed);
}

void LntNetworkSelectionFormUnit::OnPropertyChanged(QString, QVariant)
{
    if (!IsWidgetCreated())
        return;
    if (LntProperty(QStringLiteral("AppState")).toInt() != 3
        || LntSimUnusable(LntProperty(QStringLiteral("MainState")).toInt())) {
        EnterState(STATE_Idle);
        Hide();
    }
}

}
}
}
