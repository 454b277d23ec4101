#include "Support/GUI/TroubleshootForm.h"

#include "Localization/LocalizationManager.h"
#include "Localization/ResourceManager.h"
#include "Support/TroubleshootAction.h"
#include "Support/TroubleshootManager.h"
#include "System/Assert.h"
#include "System/Environment.h"

#include "GUI/Label.h"
#include <QApplication>
#include <QComboBox>
#include <QDesktopWidget>

#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>

namespace Tovik {
namespace Support {
namespace GUI {

TroubleshootForm::TroubleshootForm()
    : QFrame(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint)
    , ui_(new Ui())
    , lastLaunch_(0)
    , launchAllowed_(true)
{
    SetupUi();
    updateLocalization();
    TOVIK_ALARM_IF_NOT_EQUAL(
        static_cast<bool>(connect(ui_->launchButton, SIGNAL(clicked()), this, SLOT(launchButton_clicked()))), true);
    TOVIK_ALARM_IF_NOT_EQUAL(static_cast<bool>(connect(ui_->actionComboBox, SIGNAL(activated(int)), this,
                                 SLOT(actionComboBox_activated(int)))),
        true);
    // The window has no button of its own to close it from the keyboard.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &QWidget::close);
    // The newest form shows the outcomes; a run that ends after its form has gone shows nothing.
    QPointer<TroubleshootForm> self(this);
    TroubleshootAction::SetOutcomeHandler([self](TroubleshootAction::ElevationOutcome outcome, int exitCode) {
        if (self)
            self->ShowOutcome(outcome, exitCode);
    });
    CenterOnScreen();
}

TroubleshootForm::~TroubleshootForm() = default;

void TroubleshootForm::ShowOutcome(int outcome, int exitCode)
{
    using Localization::LocalizationManagerBase;
    Localization::LocalizationManager::GetInstance();
    const auto text = [](const char* key) { return LocalizationManagerBase::LookupValue(QLatin1String(key)); };
    QString shown;
    switch (outcome) {
    case TroubleshootAction::ElevationDone:
        shown = text("Elevation_DoneText");
        break;
    case TroubleshootAction::ElevationRefused:
        shown = text("Elevation_RefusedText");
        break;
    case TroubleshootAction::ElevationUnavailable:
        shown = text("Elevation_UnavailableText");
        break;
    case TroubleshootAction::ElevationMissing:
        shown = text("Elevation_MissingText").arg(TroubleshootAction::GetElevationProgram());
        break;
    default:
        shown = text("Elevation_FailedText").arg(exitCode);
        break;
    }
    QMessageBox box(outcome == TroubleshootAction::ElevationDone ? QMessageBox::Information : QMessageBox::Warning,
        windowTitle(), shown, QMessageBox::Ok, this);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

void TroubleshootForm::SetupUi()
{
    setObjectName(QStringLiteral("TroubleshootFormClass"));
    setFixedSize(545, 156);
    setWindowTitle(QStringLiteral("TroubleshootFormClass"));

    ui_->label = new QLabel(this);
    ui_->label->setObjectName(QStringLiteral("label"));
    ui_->label->setGeometry(20, 30, 24, 24);
    ui_->label->setPixmap(Localization::ResourceManager::GetInstance()->GetWarningPixmap());

    ui_->messageLabel = new Tovik::GUI::Label(this);
    ui_->messageLabel->setObjectName(QStringLiteral("MessageLabel"));
    ui_->messageLabel->setGeometry(60, 30, 455, 63);
    ui_->messageLabel->setStyleSheet(QStringLiteral("font-size: 12px;"));
    ui_->messageLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    ui_->messageLabel->setWordWrap(true);

    ui_->actionComboBox = new QComboBox(this);
    ui_->actionComboBox->setObjectName(QStringLiteral("ActionComboBox"));
    ui_->actionComboBox->setGeometry(20, 109, 403, 26);
    // Disabled, the list still explains why there is nothing to launch: it is read as text, at 4.5:1.
    ui_->actionComboBox->setStyleSheet(
        QStringLiteral("QComboBox { font-size: 12px; } QComboBox:disabled { color: rgb(96, 96, 96); }"));
    ui_->actionComboBox->setSizeAdjustPolicy(QComboBox::AdjustToContentsOnFirstShow);
    ui_->actionComboBox->setFrame(false);

    ui_->launchButton = new QPushButton(this);
    ui_->launchButton->setObjectName(QStringLiteral("LaunchButton"));
    ui_->launchButton->setGeometry(431, 108, 94, 28);
    // The style's disabled grey is too faint to read: the list and the button stay readable while
    // there is nothing to launch.
    ui_->launchButton->setStyleSheet(
        QStringLiteral("QPushButton { font-size: 12px; } QPushButton:disabled { color: rgb(128, 128, 128); }"));
}

void TroubleshootForm::CenterOnScreen()
{
    QScreen* screen = QGuiApplication::screenAt(geometry().center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    QRect frame = geometry();
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
}

void TroubleshootForm::updateLocalization()
{
    using Localization::LocalizationManagerBase;
    Localization::LocalizationManager::GetInstance();
    setWindowTitle(LocalizationManagerBase::LookupValue(QStringLiteral("MainWindow_TitileText")));
    ui_->launchButton->setText(LocalizationManagerBase::LookupValue(QStringLiteral("LaunchButtonText")));
    ui_->messageLabel->setText(LocalizationManagerBase::LookupValue(QStringLiteral("MainWindow_MessageText")));

    const int index = ui_->actionComboBox->currentIndex();
    ui_->actionComboBox->clear();
    TroubleshootManager* manager = TroubleshootManager::GetInstance();
    const QSharedPointer<const TroubleshootManager::ActionList> actions =
        manager ? manager->GetActionList() : QSharedPointer<const TroubleshootManager::ActionList>();
    const bool refused = !manager || !actions || manager->IsActionsFileRefused();
    ui_->actionComboBox->setEnabled(!refused);
    ui_->launchButton->setEnabled(!refused);
    if (refused) {
        // A list that is not there is told as such: only one that is there can be unsigned.
        if (manager)
            ui_->actionComboBox->addItem(LocalizationManagerBase::LookupValue(manager->IsActionsFileMissing()
                                                 ? QStringLiteral("MainWindow_NoActionsText")
                                                 : QStringLiteral("MainWindow_NotTrustedText")),
                -1);
        return;
    }
    for (int i = 0; i < actions->size(); ++i)
        ui_->actionComboBox->addItem(
            QString::number(actions->at(i)->GetId()) + QStringLiteral(": ") + actions->at(i)->GetName(), i);
    if (index >= 0)
        ui_->actionComboBox->setCurrentIndex(index);
}

void TroubleshootForm::launchButton_clicked()
{
    const int index = ui_->actionComboBox->currentIndex();
    if (index < 0)
        return;
    TroubleshootManager* manager = TroubleshootManager::GetInstance();
    const QSharedPointer<const TroubleshootManager::ActionList> actions =
        manager ? manager->GetActionList() : QSharedPointer<const TroubleshootManager::ActionList>();
    if (!actions)
        return;
    const int position = ui_->actionComboBox->itemData(index, Qt::UserRole).toInt();
    if (position < 0 || position >= actions->size())
        return;
    const unsigned int now = System::Environment::GetTickCount();
    if (!launchAllowed_ && now - lastLaunch_ > LaunchPauseMs)
        launchAllowed_ = true;
    if (!launchAllowed_)
        return;
    lastLaunch_ = now;
    launchAllowed_ = false;
    actions->at(position)->Run();
}

void TroubleshootForm::actionComboBox_activated(int) { launchAllowed_ = true; }

}
}
}
