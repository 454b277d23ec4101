/*
 * Drives the flasher's main window through its public calls, with no tool running behind it, and
 * checks texts, views, focus order and closing. A typical case picks the language, builds a form,
 * feeds it states, steps and progress as a run would report them, and looks at the current view or
 * the labels inside it. The language lives in a process-wide singleton that takes the stored
 * setting when it is created, so the setting is written and the singleton dropped before a form is
 * built. Some cases also save screenshots in both languages.
 */
#include "FirmwareFlasherApplication.h"
#include "FlasherTestSupport.h"
#include "FocusWalk.h"
#include "GUI/FirmwareFlasherActivityView.h"
#include "GUI/FirmwareFlasherInformationalView.h"
#include "GUI/FirmwareFlasherMainForm.h"
#include "GUI/FirmwareFlasherProgressView.h"
#include "GUI/FirmwareFlasherStartupView.h"
#include "GUI/Label.h"
#include "Localization/ResourceManager.h"
#include "Screenshot.h"

#include <QApplication>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>

using namespace Tovik::Update;
using namespace Tovik::Update::GUI;
using Tovik::Localization::LocalizationManager;

namespace {

// Counts how often a widget is hidden.
class HideCounter : public QObject
{
public:
    int hides = 0;

protected:
    // Returns false so that the watched widget still gets the event; the filter counts without
    // changing what the widget does.
    bool eventFilter(QObject*, QEvent* event) override
    {
        hides += event->type() == QEvent::Hide ? 1 : 0;
        return false;
    }
};

// Looks the label up by object name at any depth under the view. A missing label fails the case
// but yields an empty string, so the case goes on to its other checks instead of crashing.
QString LabelText(QWidget* view, const char* name = "MessageLabel")
{
    // Every label of the window is the framework's.
    auto* label = view->findChild<Tovik::GUI::Label*>(QLatin1String(name));
    EXPECT_NE(label, nullptr) << name;
    return label ? label->text() : QString();
}

}

// QApplication's font belongs to the whole process, so the fixture keeps the font it found and
// puts it back; otherwise later suites in the same run would be laid out with the flasher's font.
class FirmwareFlasherWindowTest : public FlasherTest
{
protected:
    // The window is seen with the program's font.
    void SetUp() override
    {
        FlasherTest::SetUp();
        font_ = QApplication::font();
        Tovik::FirmwareFlasherApplication::InitializeApplicationFont();
    }

    void TearDown() override
    {
        QApplication::setFont(font_);
        FlasherTest::TearDown();
    }

    QFont font_;

    // Stores the language number, 1 for English or 2 for Russian in these cases, and drops the
    // text singleton so that the next GetInstance() takes the setting anew. Pointers got from
    // GetInstance() before this call must not be used after it, which is why the cases fetch them
    // again.
    void UseLanguage(unsigned int value, bool machineWide = false)
    {
        if (machineWide)
            Tovik::System::Settings::SetGlobalDword(QStringLiteral("Language"), value);
        else
            Tovik::System::Settings::SetUserDword(QStringLiteral("Language"), value);
        LocalizationManager::DeleteInstance();
    }
};

TEST_F(FirmwareFlasherWindowTest, LanguageComesFromTheSettingAndStaysForTheProcess)
{
    struct Case
    {
        const char* name;
        int user;
        int machine;
        const char* title;
    };
    // The last row shows that an unknown user value is not skipped in favour of the machine's:
    // with user 3 and machine 1 the title is Russian, not English.
    const Case cases[] = {
        // Nothing stored: the client's first language.
        {"nothing set", -1, -1, "Обновление прошивки v1.0"},
        {"English machine-wide", -1, 1, "Firmware update v1.0"},
        {"Russian machine-wide", -1, 2, "Обновление прошивки v1.0"},
        {"the user's English wins", 1, 2, "Firmware update v1.0"},
        {"an unknown value", 3, 1, "Обновление прошивки v1.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both stores are emptied first, because a row with -1 writes nothing and would otherwise
        // see the value of the row before it.
        Tovik::System::Settings::ResetUser(QStringLiteral("Language"));
        Tovik::System::Settings::ResetGlobal(QStringLiteral("Language"));
        if (c.user >= 0)
            Tovik::System::Settings::SetUserDword(QStringLiteral("Language"), c.user);
        if (c.machine >= 0)
            Tovik::System::Settings::SetGlobalDword(QStringLiteral("Language"), c.machine);
        LocalizationManager::DeleteInstance();
        EXPECT_EQ(LocalizationManager::GetInstance()->UpdateForm_TitleText(), QString::fromUtf8(c.title));
    }
    // The usage text is Russian too; a later change of the setting changes nothing.
    UseLanguage(2);
    const LocalizationManager* texts = LocalizationManager::GetInstance();
    EXPECT_TRUE(texts->UsageTextFormat().startsWith(QStringLiteral("Запуск: %1 <консольная программа обновления>")));
    // Written directly and not through UseLanguage(), which would drop the instance: the live one
    // must go on giving Russian texts although the setting now says English.
    Tovik::System::Settings::SetUserDword(QStringLiteral("Language"), 1);
    EXPECT_EQ(LocalizationManager::GetInstance()->MsgTitle(), QStringLiteral("Внимание"));
    // Every image of the icon file, not just the first.
    const QList<QSize> sizes = Tovik::Localization::ResourceManager::GetInstance()->MainIcon().availableSizes();
    EXPECT_EQ(sizes.size(), 7);
    for (int side : {16, 24, 32, 48, 64, 128, 256})
        EXPECT_TRUE(sizes.contains(QSize(side, side))) << side;
    EXPECT_TRUE(Tovik::Localization::ResourceManager::GetInstance()->ApplicationFontFamilyName().isEmpty());
}

// With the keyboard alone a person starts the update and, once it has ended, closes the window.
TEST_F(FirmwareFlasherWindowTest, TabReachesStartAndThenClose)
{
    UseLanguage(1);
    FirmwareFlasherMainForm form;
    form.show();
    EXPECT_EQ(FocusOrderFaults(&form, {QStringLiteral("StartButton")}), QStringList());
    // Idle together with an error stands for a run that has ended. It brings up the informational
    // view, so the focus walk is repeated for the new set of widgets.
    form.processStateChanged(FIRMWARE_UPDATE_STATE_Idle, FIRMWARE_UPDATE_ERROR_UpdateFailed);
    ASSERT_EQ(form.getCurrentView(), form.getInformationalView());
    EXPECT_EQ(FocusOrderFaults(&form, {QStringLiteral("CloseButton")}), QStringList());
}

// The four warnings of a refused start, each in both languages, in the flasher's font.
TEST_F(FirmwareFlasherWindowTest, WarningsOfTheStartInBothLanguages)
{
    for (unsigned int language : {1u, 2u}) {
        UseLanguage(language);
        const LocalizationManager* texts = LocalizationManager::GetInstance();
        const QString suffix = language == 1 ? QStringLiteral("-en") : QStringLiteral("-ru");
        const std::pair<const char*, QString> rows[] = {
            {"usage", texts->UsageTextFormat().arg(QStringLiteral("FirmwareFlasher"))},
            {"not-found", texts->DirectoryNotExistText()},
            {"empty", texts->DirectoryEmptyText()},
            {"invalid", texts->DirectoryInvalidContentText()},
        };
        for (const auto& row : rows) {
            QMessageBox box;
            Tovik::FirmwareFlasherApplication::PrepareWarning(box, row.second);
            // show() returns at once, whereas exec() would block the case until someone answered
            // the box.
            box.show();
            EXPECT_EQ(box.windowTitle(), texts->MsgTitle());
            EXPECT_FALSE(SaveScreenshot(&box, QLatin1String(row.first) + suffix).isEmpty());
        }
    }
}

TEST_F(FirmwareFlasherWindowTest, StepLineNumbersTheKnownSteps)
{
    struct Case
    {
        unsigned int language;
        QStringList steps;
        const char* step;
        const char* line;
    };
    const QStringList both{QStringLiteral("FWImage"), QStringLiteral("CDImage")};
    // A number needs the step to be in the announced list: CDImage is the second of two, hence
    // "Step 2 of 2". Bootloader is not in the list and gets the bare "Upgrade", while CDImage with
    // an empty list keeps its own text but loses the number.
    const Case cases[] = {
        {1, both, "FWImage", "Step 1 of 2: Firmware upgrade."},
        {1, both, "CDImage", "Step 2 of 2: CD image upgrade."},
        {1, both, "Bootloader", "Upgrade"},
        {1, {}, "CDImage", "CD image upgrade"},
        {2, both, "FWImage", "Шаг 1/2: Обновление прошивки устройства."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        UseLanguage(c.language);
        FirmwareFlasherMainForm form;
        form.setFlashingSteps(c.steps);
        form.processFlashingStepChanged(QLatin1String(c.step));
        // The progress view changes while hidden and is ready when it shows.
        EXPECT_EQ(form.getCurrentView(), form.getStartupView());
        EXPECT_EQ(LabelText(form.getProgressView()), QString::fromUtf8(c.line));
    }
}

TEST_F(FirmwareFlasherWindowTest, ProgressOutsideItsRangeLeavesTheBar)
{
    FirmwareFlasherMainForm form;
    QProgressBar* bar = form.getProgressView()->findChild<QProgressBar*>(QStringLiteral("ProgressBar"));
    // The form gets raw numbers here. 42 sets the bar; 150 lies above the range and -3 below it,
    // and both are dropped rather than clamped, so the bar neither jumps to full nor falls back to
    // empty.
    form.processProgressChanged(42);
    form.processProgressChanged(150);
    form.processProgressChanged(-3);
    EXPECT_EQ(bar->value(), 42);
}

TEST_F(FirmwareFlasherWindowTest, ClosesOnlyWhenIdleAndActivityViewStaysShown)
{
    FirmwareFlasherMainForm form;
    form.show();
    QSignalSpy start(&form, &FirmwareFlasherMainForm::startUpdateRaised);
    form.getStartupView()->findChild<QPushButton*>(QStringLiteral("StartButton"))->click();
    EXPECT_EQ(start.count(), 1);

    form.processStateChanged(FIRMWARE_UPDATE_STATE_Starting, FIRMWARE_UPDATE_ERROR_None);
    FirmwareFlasherActivityView* activity = form.getActivityView();
    HideCounter counter;
    // The filter goes on after Starting has brought the view up, so it counts just the hides
    // caused by the change to Started. A view that was hidden and shown again would end up visible
    // too; the counter tells that flicker apart.
    activity->installEventFilter(&counter);
    form.processStateChanged(FIRMWARE_UPDATE_STATE_Started, FIRMWARE_UPDATE_ERROR_None);
    EXPECT_EQ(form.getCurrentView(), activity);
    EXPECT_TRUE(activity->isVisible());
    EXPECT_EQ(counter.hides, 0);
    EXPECT_FALSE(form.getStartupView()->isVisible());
    EXPECT_EQ(LabelText(activity), QStringLiteral("Started. Initializing..."));

    form.processStateChanged(FIRMWARE_UPDATE_STATE_UpdaterFlashing, FIRMWARE_UPDATE_ERROR_None);
    EXPECT_FALSE(form.close());
    EXPECT_TRUE(form.isVisible());

    form.processStateChanged(FIRMWARE_UPDATE_STATE_Idle, FIRMWARE_UPDATE_ERROR_UnexpectedProcessTermination);
    form.getInformationalView()->findChild<QPushButton*>(QStringLiteral("CloseButton"))->click();
    EXPECT_FALSE(form.isVisible());
}

// While the tool talks, closing is refused without a question; once the watchdog found it silent,
// closing asks, and only "Stop" ends the run (the receiver reports it ended) and closes the window.
TEST_F(FirmwareFlasherWindowTest, ClosingDuringASilentToolAsksAndEndsTheRunOnlyWhenTold)
{
    for (unsigned int language : {1u, 2u}) {
        SCOPED_TRACE(language);
        UseLanguage(language);
        const QString suffix = language == 1 ? QStringLiteral("-en") : QStringLiteral("-ru");
        FirmwareFlasherMainForm form;
        form.show();
        // abandons counts the requests to end the run, and endRun decides whether the handler
        // grants them. The handler plays the receiver: it runs on the form's own thread, inside
        // form.close(), so the state can be Idle before close() decides.
        int abandons = 0;
        bool endRun = true;
        QObject::connect(&form, &FirmwareFlasherMainForm::abandonRunRaised, &form, [&] {
            ++abandons;
            if (endRun)
                form.processStateChanged(FIRMWARE_UPDATE_STATE_Idle, FIRMWARE_UPDATE_ERROR_UpdateFailed);
        });
        // Answers the question the next close asks with the named button; records what it showed.
        QStringList asked;
        // Must be called before close(), which does not return until the question is answered: the
        // zero timer fires while the question is open and presses the button from there. The
        // button name and screenshot are copied because the timer runs after answerWith() has
        // returned; the rest is captured by reference and lives as long as the loop body.
        auto answerWith = [&](const char* button, const QString& screenshot) {
            QTimer::singleShot(0, &form, [&, button, screenshot] {
                QMessageBox* box = form.getStopQuestion();
                ASSERT_NE(box, nullptr);
                asked << box->windowTitle() << box->text();
                if (!screenshot.isEmpty()) {
                    EXPECT_FALSE(SaveScreenshot(box, screenshot).isEmpty());
                }
                box->findChild<QPushButton*>(QLatin1String(button))->click();
            });
        };

        form.processStateChanged(FIRMWARE_UPDATE_STATE_UpdaterFlashing, FIRMWARE_UPDATE_ERROR_None);
        EXPECT_FALSE(form.close());
        EXPECT_TRUE(asked.isEmpty());

        form.setToolStalled(true);
        answerWith("WaitButton", QStringLiteral("stop-question") + suffix);
        EXPECT_FALSE(form.close());
        EXPECT_TRUE(form.isVisible());
        const LocalizationManager* texts = LocalizationManager::GetInstance();
        EXPECT_EQ(asked, (QStringList{texts->MsgTitle(), texts->UpdateForm_StopStalledToolQuestionText()}));
        EXPECT_EQ(abandons, 0);

        // A report since the watchdog's proves the tool alive: no question again.
        form.processProgressChanged(50);
        asked.clear();
        EXPECT_FALSE(form.close());
        EXPECT_TRUE(asked.isEmpty());

        // Told to stop, but the run could not be ended (the tool spoke meanwhile): still open.
        form.setToolStalled(true);
        // With endRun false the handler counts the request but leaves the state at
        // UpdaterFlashing, so close() must still refuse.
        endRun = false;
        answerWith("StopButton", QString());
        EXPECT_FALSE(form.close());
        EXPECT_EQ(abandons, 1);

        endRun = true;
        answerWith("StopButton", QString());
        // The same answer now succeeds: the handler sets Idle while close() is still running, so
        // this one call both ends the run and closes the window.
        EXPECT_TRUE(form.close());
        EXPECT_EQ(abandons, 2);
        EXPECT_FALSE(form.isVisible());
        EXPECT_EQ(form.getCurrentView(), form.getInformationalView());
    }
}

// The four views in both languages, each in the state that shows its longest texts.
TEST_F(FirmwareFlasherWindowTest, Screenshots)
{
    for (unsigned int language : {1u, 2u}) {
        UseLanguage(language);
        const QString suffix = language == 1 ? QStringLiteral("-en") : QStringLiteral("-ru");
        FirmwareFlasherMainForm form;
        form.show();
        EXPECT_FALSE(SaveScreenshot(&form, QStringLiteral("startup") + suffix).isEmpty());

        form.processStateChanged(FIRMWARE_UPDATE_STATE_Started, FIRMWARE_UPDATE_ERROR_None);
        EXPECT_FALSE(SaveScreenshot(&form, QStringLiteral("activity") + suffix).isEmpty());

        // The step list goes in before the step itself, so that the picture shows the numbered
        // line for CDImage, the second of two.
        form.setFlashingSteps({QStringLiteral("FWImage"), QStringLiteral("CDImage")});
        form.processStateChanged(FIRMWARE_UPDATE_STATE_UpdaterFlashing, FIRMWARE_UPDATE_ERROR_None);
        form.processFlashingStepChanged(QStringLiteral("CDImage"));
        form.processProgressChanged(60);
        EXPECT_FALSE(SaveScreenshot(&form, QStringLiteral("progress") + suffix).isEmpty());

        form.processStateChanged(FIRMWARE_UPDATE_STATE_Idle, FIRMWARE_UPDATE_ERROR_DeviceNotFound);
        EXPECT_EQ(form.getCurrentView(), form.getInformationalView());
        EXPECT_FALSE(SaveScreenshot(&form, QStringLiteral("informational") + suffix).isEmpty());
    }
}
