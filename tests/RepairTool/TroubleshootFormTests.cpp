/*
 * Drives the real form through its widgets and checks texts, order, launch pause, keyboard use and
 * the message shown after an elevated action. MakeForm stores the language, rebuilds the manager
 * and then the form, so the actions file must be written, or removed, before it is called.
 * Launches are counted by the scripts the manager writes, and the pause between them follows the
 * simulated clock. Tables of cases repeat the same steps in English and Russian and save a
 * screenshot of each.
 */
#include "FakePkexec.h"
#include "FocusWalk.h"
#include "RepairToolFixture.h"

#include "LayoutCheck.h"
#include "Screenshot.h"
#include "Support/GUI/TroubleshootForm.h"

#include "Support/TroubleshootAction.h"

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using Tovik::Localization::LANGUAGE;
using Tovik::Localization::LANGUAGE_English;
using Tovik::Localization::LANGUAGE_Russian;
using Tovik::Support::GUI::TroubleshootForm;

namespace {

// The section with id 7 stands before the one with id 3, so a form that kept the file's order
// would show the wrong entry first.
const char kActions[] = "[seven]\ntype=cmd\nid=7\nname_en_US=Reset network settings\nname_ru_RU=Сбросить настройки "
                        "сети\ncommand=true\n"
                        "[three]\ntype=cmd\nid=3\nname_en_US=Renew the IP address\nname_ru_RU=Обновить IP-адрес\n"
                        "command=true\n";

class TroubleshootFormTest : public RepairToolTest
{
protected:
    void SetUp() override
    {
        RepairToolTest::SetUp();
        Platform::Clock::UseSimulated(100000);
    }
    void MakeForm(LANGUAGE language)
    {
        // The setting is written and the old localization instance deleted before anything new is
        // built, so that no texts of the previous language are kept. The form takes no arguments,
        // so the manager and its loaded actions must be ready before it is constructed.
        Tovik::System::Settings::SetUserDword(QStringLiteral("Language"), language);
        Tovik::Localization::LocalizationManager::DeleteInstance();
        MakeManager(language);
        form_.reset(new TroubleshootForm());
        form_->show();
        // The widgets are found by object name. Renaming one in the form gives null here, and the
        // assertion below stops the helper.
        combo_ = form_->findChild<QComboBox*>(QStringLiteral("ActionComboBox"));
        button_ = form_->findChild<QPushButton*>(QStringLiteral("LaunchButton"));
        ASSERT_TRUE(combo_ && button_);
    }
    void TearDown() override
    {
        // The form goes before the base class destroys the manager whose actions it shows.
        form_.reset();
        Tovik::System::Settings::ResetUser(QStringLiteral("Language"));
        RepairToolTest::TearDown();
    }
    // Every launch writes one script.
    int Launches() { return Scripts().size(); }

    std::unique_ptr<TroubleshootForm> form_;
    // Both widgets belong to the form. The pointers are good only until form_ is replaced, so
    // MakeForm looks them up again each time.
    QComboBox* combo_ = nullptr;
    QPushButton* button_ = nullptr;
};

struct FormCase
{
    // Names both the test instance and its screenshot, so it may hold only letters, digits and
    // underscores.
    const char* label;
    LANGUAGE language;
    const char* title;
    const char* button;
    const char* firstEntry;
    // Only the beginning of the message is compared, so its remaining wording can change without
    // touching the table.
    const char* messageStart;
};

class TroubleshootFormLanguageTest : public TroubleshootFormTest, public ::testing::WithParamInterface<FormCase>
{
};

TEST_P(TroubleshootFormLanguageTest, ShowsTextsAndActionsInIdOrder)
{
    const FormCase& c = GetParam();
    WriteActions(kActions);
    MakeForm(c.language);
    EXPECT_EQ(form_->windowTitle(), QString::fromUtf8(c.title));
    EXPECT_EQ(button_->text(), QString::fromUtf8(c.button));
    ASSERT_EQ(combo_->count(), 2);
    EXPECT_EQ(combo_->itemText(0), QString::fromUtf8(c.firstEntry));
    EXPECT_TRUE(combo_->itemText(1).startsWith(QLatin1String("7: ")));
    EXPECT_EQ(form_->size(), QSize(545, 156));
    // The whole message must fit its label: nothing may be cut off at the bottom.
    auto* message = form_->findChild<QLabel*>(QStringLiteral("MessageLabel"));
    ASSERT_TRUE(message);
    EXPECT_TRUE(message->text().startsWith(QString::fromUtf8(c.messageStart))) << message->text().toStdString();
    // heightForWidth gives the height the wrapped text needs at the label's present width.
    EXPECT_LE(message->heightForWidth(message->width()), message->height());
    auto* icon = form_->findChild<QLabel*>(QStringLiteral("label"));
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->pixmap(Qt::ReturnByValue).size(), QSize(24, 24));
    EXPECT_FALSE(SaveScreenshot(form_.get(), QLatin1String(c.label)).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Languages, TroubleshootFormLanguageTest,
    ::testing::Values(
        FormCase{"English", LANGUAGE_English, "Troubleshooting Assistant", "Launch", "3: Renew the IP address",
            "Please select the required action from the list"},
        // The introductory word is set off by a comma, as Russian writes it.
        FormCase{"Russian", LANGUAGE_Russian, "Устранение неполадок", "Запустить", "3: Обновить IP-адрес",
            "Пожалуйста, выберите нужное действие из списка"}),
    [](const ::testing::TestParamInfo<FormCase>& param) { return std::string(param.param.label); });

// The clock starts at 100000, where the first click launches. The click at 103000 falls within the
// ten seconds and is ignored; the one at 111000 is 11 s after the launch and works. It comes only
// 8 s after the ignored click, so this also shows that an ignored click does not start the pause
// anew.
TEST_F(TroubleshootFormTest, LaunchPausesTenSecondsUnlessTheListIsChosenAgain)
{
    WriteActions(kActions);
    MakeForm(LANGUAGE_English);
    combo_->setCurrentIndex(0);
    button_->click();
    EXPECT_EQ(Launches(), 1);
    Platform::Clock::Advance(3000);
    button_->click();
    EXPECT_EQ(Launches(), 1) << "a click 3 s later is ignored";
    Platform::Clock::Advance(8000);
    button_->click();
    EXPECT_EQ(Launches(), 2) << "a click 11 s after the launch launches";

    button_->click();
    EXPECT_EQ(Launches(), 2);
    // setCurrentIndex does not emit activated, which Qt keeps for a choice made by the user, so
    // the signal is raised by hand. Choosing the same entry again is enough.
    QMetaObject::invokeMethod(combo_, "activated", Q_ARG(int, 0));
    button_->click();
    EXPECT_EQ(Launches(), 3) << "choosing from the list again lifts the pause";
}

TEST_F(TroubleshootFormTest, UntrustedActionsAreNotOfferedAndTheFormSaysSo)
{
    WriteActions(kActions);
    AppendToActions("\n");
    MakeForm(LANGUAGE_English);
    EXPECT_FALSE(button_->isEnabled());
    EXPECT_FALSE(combo_->isEnabled());
    ASSERT_EQ(combo_->count(), 1);
    EXPECT_EQ(combo_->itemText(0), QStringLiteral("The list of actions is not signed and was not loaded"));
    // A disabled button ignores click(), so no script may appear.
    button_->click();
    EXPECT_EQ(Launches(), 0);
    EXPECT_FALSE(SaveScreenshot(form_.get(), QStringLiteral("untrusted")).isEmpty());
    // The list is disabled, but what it says explains the form: it reads as text does, at 4.5:1.
    const QImage drawn = combo_->grab().toImage();
    // Starts from white, so the first darker pixel replaces it. Only the left half is searched:
    // the text begins there, and the arrow at the right edge must not be taken for it.
    QRgb darkest = 0xFFFFFFFF;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width() / 2; ++x)
            if (qGray(drawn.pixel(x, y)) < qGray(darkest))
                darkest = drawn.pixel(x, y);
    // A point in the middle, two pixels below the top edge, stands for the background behind the
    // text.
    const QRgb behind = drawn.pixel(drawn.width() / 2, 2);
    EXPECT_GE(ContrastRatio(darkest, behind), 4.5) << std::hex << darkest << " on " << behind;
}

// An installation that ships no list of actions (a run's own, without content) says so; a list
// that is there but unsigned is told as unsigned. Either way there is nothing to launch.
TEST_F(TroubleshootFormTest, AMissingListIsToldAsMissingAndAnUnsignedOneAsUnsigned)
{
    // The two reasons for an empty list need different texts, so both are tried in both languages.
    // In each row the list holds a single entry, which carries the explanation.
    const struct
    {
        LANGUAGE language;
        bool shipped;
        const char* text;
        const char* screenshot;
    } rows[] = {
        {LANGUAGE_English, false, "This installation has no list of actions", "no-actions-en"},
        {LANGUAGE_Russian, false, "В этой установке нет списка действий", "no-actions-ru"},
        {LANGUAGE_English, true, "The list of actions is not signed and was not loaded", "unsigned-en"},
        {LANGUAGE_Russian, true, "Список действий не подписан и не загружен", "unsigned-ru"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.screenshot);
        // Clears what an earlier row left, so a row with nothing shipped really finds no folder,
        // whatever the order of the table.
        QDir(DataFolder()).removeRecursively();
        if (row.shipped) {
            WriteActions(kActions);
            AppendToActions("\n");
        }
        MakeForm(row.language);
        EXPECT_FALSE(combo_->isEnabled());
        EXPECT_FALSE(button_->isEnabled());
        ASSERT_EQ(combo_->count(), 1);
        EXPECT_EQ(combo_->itemText(0), QString::fromUtf8(row.text));
        EXPECT_FALSE(SaveScreenshot(form_.get(), QLatin1String(row.screenshot)).isEmpty());
    }
}

// With the keyboard alone a person picks an action and launches it: the list, then its button.
TEST_F(TroubleshootFormTest, TabReachesTheListThenTheLaunchButton)
{
    WriteActions(kActions);
    MakeForm(LANGUAGE_English);
    // The helper returns the deviations it found, so an empty list means the order is right.
    EXPECT_EQ(FocusOrderFaults(form_.get(), {QStringLiteral("ActionComboBox"), QStringLiteral("LaunchButton")}),
        QStringList());
}

// Escape closes the window, as its title bar's button does.
TEST_F(TroubleshootFormTest, EscapeClosesTheWindow)
{
    WriteActions(kActions);
    MakeForm(LANGUAGE_English);
    // Key handling needs an active window, and activation may take a moment, hence the wait.
    form_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form_.get()));
    // The key goes to the list and not to the window, so closing must also work while a child
    // widget has the focus.
    QTest::keyClick(combo_, Qt::Key_Escape);
    EXPECT_FALSE(form_->isVisible());
}

// pkexec as a desktop has it: it refuses a parent that has gone, and otherwise runs the program
// (here as the user) or exits 127 when not authorised.
const char kAdminActions[] = "[done]\ntype=cmd\nid=5\nname_en_US=Reset the modem\nname_ru_RU=Сбросить модем\n"
                             "command=true\nrun_as_admin=1\n"
                             "[failing]\ntype=cmd\nid=6\nname_en_US=Repair the driver\nname_ru_RU=Починить драйвер\n"
                             "command=false\nrun_as_admin=1\n";

// How a launched elevated action went shows in a box over the form, in the form's language, once
// it has ended.
TEST_F(TroubleshootFormTest, TheElevationsOutcomeIsShown)
{
    const QString pkexec = root_.File(QStringLiteral("pkexec"));
    {
        QFile file(pkexec);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(kFakePkexec);
        file.close();
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    // This file is never created. Its path is also part of the expected message, which names the
    // program that was not found.
    const QString missing = root_.File(QStringLiteral("no-pkexec"));
    const struct
    {
        LANGUAGE language;
        // Position in the list, which is ordered by id: 0 is id 5, whose command succeeds, and 1
        // is id 6, whose command false ends with exit code 1. That is the code in the last row's
        // text.
        int action;
        const char* answer;
        bool present;
        QMessageBox::Icon icon;
        QString text;
        const char* screenshot;
    } rows[] = {
        {LANGUAGE_English, 0, "refused", true, QMessageBox::Warning,
            "The action was not run: the administrator's password was not given, or the run was refused.",
            "refused-en"},
        {LANGUAGE_Russian, 0, "refused", true, QMessageBox::Warning,
            "Действие не выполнено: пароль администратора не введён или запуск запрещён.", "refused-ru"},
        {LANGUAGE_English, 0, "noauthority", true, QMessageBox::Warning,
            "The action was not run: the system service that asks for the administrator's password (polkit) is not "
            "available.",
            "no-authority-en"},
        {LANGUAGE_Russian, 0, "noauthority", true, QMessageBox::Warning,
            "Действие не выполнено: системная служба, которая запрашивает пароль администратора (polkit), недоступна.",
            "no-authority-ru"},
        {LANGUAGE_English, 0, "", false, QMessageBox::Warning,
            "The action needs administrator rights, but the program that asks for them (" + missing
                + ") is not installed.",
            "missing-en"},
        {LANGUAGE_Russian, 0, "", false, QMessageBox::Warning,
            "Для этого действия нужны права администратора, но программа, которая их запрашивает (" + missing
                + "), не установлена.",
            "missing-ru"},
        {LANGUAGE_English, 0, "", true, QMessageBox::Information, "The action has been run.", "done-en"},
        {LANGUAGE_Russian, 1, "", true, QMessageBox::Warning, "Действие завершилось с кодом 1.", "failed-ru"},
    };
    WriteActions(kAdminActions);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.screenshot);
        Tovik::System::Settings::SetGlobalString(QStringLiteral("ElevationProgram"), row.present ? pkexec : missing);
        qputenv("PKEXEC_ANSWER", row.answer);
        MakeForm(row.language);
        // Declared before the timer, so at the end of a row the timer is destroyed first and
        // cannot write to a list that is gone.
        QStringList seen;
        QTimer poll;
        // The box is modal and runs its own event loop, in which this timer still fires. That lets
        // the test read the box and press OK from inside. Once something has been seen, later
        // ticks do nothing, so one box is recorded per row.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr || !seen.isEmpty())
                return;
            // The icon is stored as a number beside the text, so one comparison covers both and a
            // failure prints both.
            seen << QString::number(int(box->icon())) << box->text();
            EXPECT_FALSE(SaveScreenshot(box, QLatin1String(row.screenshot)).isEmpty());
            box->button(QMessageBox::Ok)->click();
        });
        poll.start(20);
        combo_->setCurrentIndex(row.action);
        button_->click();
        // The box appears only after the launched program has ended, so the outcome is waited for
        // and not expected right after the click.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !seen.isEmpty(); }, 20000)) << Log().toStdString();
        // The extra parentheses keep the commas inside the braces from splitting the macro's
        // arguments.
        EXPECT_EQ(seen, (QStringList{QString::number(int(row.icon)), row.text}));
        // The box must be gone before the next row replaces the form it lies over, or the next
        // timer could read the old text.
        ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activeModalWidget() == nullptr; }, 20000));
    }
    // The environment belongs to the whole process, so without this later tests would inherit the
    // last row's answer.
    qunsetenv("PKEXEC_ANSWER");
    Tovik::System::Settings::ResetGlobal(QStringLiteral("ElevationProgram"));
}
}
