// The operator update extension loaded through UpdateExtensionsManager, as the update core drives it.

#include "Screenshot.h"
#include "UpdateLntClient.h"

#include "GUI/Button.h"
#include "GUI/Label.h"
#include "Localization/LocalizationProperty.h"
#include "Localization/UpdateLocalizationManager.h"
#include "Localization/UpdateResourceManager.h"
#include "Update/GuiUnits/UpdateFirmwareUpdatingViewUnit.h"
#include "Update/GuiUnits/UpdateFormUnit.h"
#include "Update/GuiUnits/UpdateInformationalViewUnit.h"
#include "Update/GuiUnits/UpdateProgressViewUnit.h"
#include "Update/GuiUnits/UpdateQuestionViewUnit.h"
#include "UpdateExtensionsManager.h"

#include <QFile>
#include <QProgressBar>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>

using namespace Tovik;
using namespace Tovik::Update;
using namespace Tovik::Update::GuiUnits;
using Tovik::Localization::LANGUAGE;
using Tovik::Localization::LANGUAGE_English;
using Tovik::Localization::LANGUAGE_Russian;
using Tovik::Localization::UpdateLocalizationManager;
using Tovik::Localization::UpdateResourceManager;

namespace {

const char* const kForm = "App.UpdateForm";
// View() takes an index into this array: 0 informational, 1 progress, 2 question, 3 firmware
// updating. Apply() walks it in the same order, so reordering the entries changes both.
const char* const kViews[] = {"App.UpdateForm.Views.InformationalView", "App.UpdateForm.Views.ProgressView",
    "App.UpdateForm.Views.QuestionView", "App.UpdateForm.Views.FirmwareUpdatingView"};

// SetUp of the base only loads the libraries and creates the managers. The units enter the tree in
// Start(), so each test calls it before using Form(), View() or Question().
class UpdateLntTest : public LntClientTest<UpdateExtensionsManager, UpdateResourceManager, UpdateLocalizationManager>
{
protected:
    UpdateFormUnit* Form() { return Unit<UpdateFormUnit>(kForm); }
    // Looks the unit up in the tree on each call; T has to match the unit at that index.
    template <typename T> T* View(int index) { return Unit<T>(kViews[index]); }
    UpdateQuestionViewUnit* Question() { return View<UpdateQuestionViewUnit>(2); }

    // What the update core does with a result: the form, then the views in its order.
    void Apply(UPDATE_RESULT result)
    {
        Form()->SetUpdateResult(result);
        for (const char* path : kViews)
            Unit<UpdateViewUnit>(path)->SetUpdateResult(result);
    }
    QWidget* FormWidget() { return Form()->GetWidget(); }
    // The view widget shown in the form's placeholder.
    QWidget* Shown()
    {
        // Only direct children are searched, so the labels and buttons inside a view are not
        // mistaken for views.
        QWidget* placeholder = Find<QWidget>(FormWidget(), "ViewPlaceholder");
        for (QWidget* view : placeholder->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            if (view->isVisibleTo(FormWidget()))
                return view;
        return nullptr;
    }
    // The label holds a whole HTML page, which Plain() reduces to the text a user reads. A view
    // has to be shown, as the result of Shown() is used unchecked.
    QString ShownText() { return Plain(Find<QLabel>(Shown(), "TextLabel")->text()); }
};

TEST_F(UpdateLntTest, RegistersTheFiveUnitsWithoutWidgetsAndRefusedCopiesAreDeleted)
{
    Start(LANGUAGE_English);
    // Fatal, because the following checks dereference the form.
    ASSERT_NE(Form(), nullptr);
    // Registration must leave the widgets uncreated; they come into being later, when a unit is
    // first asked for one.
    EXPECT_FALSE(Form()->IsWidgetCreated());
    for (const char* path : kViews) {
        auto* view = Unit<UpdateViewUnit>(path);
        ASSERT_NE(view, nullptr) << path;
        EXPECT_FALSE(view->IsWidgetCreated()) << path;
    }
    // A second registration finds every place taken; its units go (the sanitizer sees leaks).
    UpdateExtensionsManager::GetInstance()->InitializeExtension();
    // Takes the asserts logged during the repeated registration; their number is not checked.
    asserts_.Take();
    // Still the four views of kViews: the refused copies neither replaced a node nor added one.
    EXPECT_EQ(Node("App.UpdateForm.Views").GetChildNodes().size(), 4);
}

// value() yields null for an unknown key. The marker text then keeps a missing key apart from one
// registered with an empty text, which some rows expect.
QString TextOf(const char* key)
{
    Localization::LocalizationProperty* property =
        Localization::LocalizationProperty::PropertiesMap.value(QLatin1String(key));
    return property != nullptr ? property->GetData()->text : QStringLiteral("<unregistered>");
}

struct TextRow
{
    LANGUAGE language;
    const char* key;
    const char* text;
};

TEST_F(UpdateLntTest, OperatorTextsReplaceTheGenericOnesInBothLanguages)
{
    Start(LANGUAGE_English);
    // An empty text is a real expectation: the operator blanks that message. "%1" stays in place
    // because the stored text is compared before anything is filled in. LANGUAGE(3) lies outside
    // the known languages and falls back to Russian. It has to stay the last row, or at least a
    // Russian one, since the check after the loop reads the catalogue that the loop leaves behind.
    const TextRow rows[] = {
        {LANGUAGE_English, "UpdateWindow_NoUpdateText", "You have the latest version of<br>%1."},
        {LANGUAGE_English, "UpdateWindow_AccessDeniedAdditionalText", ""},
        {LANGUAGE_English, "UpdateWindow_CancelButtonText", "Cancel"},
        {LANGUAGE_Russian, "UpdateWindow_InstallInProgressText",
            "Ошибка. Процесс обновления уже запущен<br>другим пользователем."},
        {LANGUAGE_Russian, "UpdateWindow_NoSilentUpdateAdditionalText", ""},
        {LANGUAGE_Russian, "UpdateWindow_InstallInProgressAdditionalText",
            "Переключитесь в его учетную запись и завершите обновление."},
        {LANGUAGE_Russian, "UpdateWindow_CancelButtonText", "Отмена"},
        {LANGUAGE(3), "UpdateWindow_AccessDeniedText", "Вам нужны права администратора, чтобы запустить обновление."},
    };
    for (const TextRow& row : rows) {
        // Twice, as a repeated language change does: the same texts as once.
        for (int round = 0; round < 2; ++round)
            UpdateLocalizationManager::ResetInstance(row.language);
        // An unknown language is reported by the reset and again by the language's name.
        const int unknown = asserts_.Take().filter(QStringLiteral("Unexpected switch value: 3")).size();
        // Compares only whether there was a report, not how many. Taking the asserts in every row
        // keeps the reports of one language out of the next row.
        EXPECT_EQ(unknown > 0, row.language == LANGUAGE(3));
        EXPECT_EQ(TextOf(row.key), QString::fromUtf8(row.text)) << row.key << " in " << row.language;
    }
    // The texts of the live catalogue, as the views read them.
    EXPECT_EQ(UpdateLocalizationManager::GetInstance()->UpdateWindow_SetupCorruptedText(),
        QStringLiteral("Обновление прервано, установочный пакет содержит ошибки."));
}

TEST_F(UpdateLntTest, MessageTemplateIsFilledInOnePass)
{
    QFile file(QStringLiteral(":/Resources/UpdateWindow_Message_Template.html"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray page = file.readAll();
    // The exact size pins the template's content; even a change of line endings alone would alter
    // it.
    EXPECT_EQ(page.size(), 607);
    // Equal counts mean that every line feed has a carriage return before it.
    EXPECT_EQ(page.count("\r\n"), page.count('\n'));
    // One place for each text: a second marker would show the same text twice.
    EXPECT_EQ(page.count("%1"), 1);
    EXPECT_EQ(page.count("%2"), 1);

    Start(LANGUAGE_English);
    // Filling the markers one after the other would fail the second row: once "Marker %2 in the
    // main text" has replaced %1, the page holds two %2, and the next step would turn both into
    // "Second". The expected text keeps the %2 that belongs to the message.
    struct Row
    {
        const char* text;
        const char* additional;
        // An empty additional text still leaves its paragraph, hence the trailing line break in
        // the third row.
        const char* shown; // the page as plain text, paragraphs on lines of their own
    } rows[] = {
        {"Main", "Additional", "Main\nAdditional"},
        {"Marker %2 in the main text", "Second", "Marker %2 in the main text\nSecond"},
        {"Both %1 and %2", "", "Both %1 and %2\n"},
        {"Доступна новая версия", "Вы хотите начать обновление?",
            "Доступна новая версия\nВы хотите начать обновление?"},
        {"Line<br>break", "<b>Bold</b> stays markup", "Line\nbreak\nBold stays markup"},
    };
    for (const Row& row : rows) {
        Question()->SetTexts(QString::fromUtf8(row.text), QString::fromUtf8(row.additional));
        const QString text = Find<QLabel>(Question()->GetWidget(), "TextLabel")->text();
        EXPECT_EQ(Plain(text), QString::fromUtf8(row.shown)) << row.text;
        // A style from the template itself must survive the filling, also when the additional text
        // is empty.
        EXPECT_TRUE(text.contains(QStringLiteral("margin-top:20px"))) << row.text;
    }
}

struct ResultRow
{
    UPDATE_RESULT result;
    const char* view;
    const char* title;
    const char* text; // the start of the message
    // Unused places are null and skipped, so a view without buttons has two nulls.
    const char* buttons[2];
};

TEST_F(UpdateLntTest, ResultsShowTheirViewInBothLanguages)
{
    // Four results per language, one for each of the four views.
    const struct
    {
        LANGUAGE language;
        const char* name;
        ResultRow rows[4];
    } languages[] = {
        {LANGUAGE_English, "en",
            {{UPDATE_RESULT_UpdateAvailable, "UpdateFormQuestionViewClass", "Lunetra Internet update",
                 "New version of Lunetra Internet is available.\nUpdate now?", {"YesButton", "NoButton"}},
                {UPDATE_RESULT_UpdateDownloading, "UpdateFormProgressViewClass", "Lunetra Internet update",
                    "Downloaded: 0%", {"CancelButton", nullptr}},
                {UPDATE_RESULT_FirmwareInstalling, "UpdateFormFirmwareUpdatingViewClass", "Firmware update",
                    "The device upgrade is in progress", {nullptr, nullptr}},
                {UPDATE_RESULT_FirmwareUpdateSucceeded, "UpdateFormInformationalViewClass", "Firmware update",
                    "The update installed successfully.\nYou are ready to go!", {"OkButton", nullptr}}}},
        {LANGUAGE_Russian, "ru",
            {{UPDATE_RESULT_UpdateAvailable, "UpdateFormQuestionViewClass", "Обновление Lunetra Internet",
                 "Доступна новая версия Lunetra Internet.\nВы хотите начать обновление?", {"YesButton", "NoButton"}},
                {UPDATE_RESULT_UpdateDownloading, "UpdateFormProgressViewClass", "Обновление Lunetra Internet",
                    "Загружено: 0%", {"CancelButton", nullptr}},
                {UPDATE_RESULT_FirmwareInstalling, "UpdateFormFirmwareUpdatingViewClass", "Обновление ПО модема",
                    "Пожалуйста, подождите", {nullptr, nullptr}},
                {UPDATE_RESULT_FirmwareUpdateSucceeded, "UpdateFormInformationalViewClass", "Обновление ПО модема",
                    "Обновление успешно завершено.", {"OkButton", nullptr}}}},
    };
    Start(LANGUAGE_English);
    for (const auto& language : languages) {
        // Start() has already set English. Russian arrives as a live change instead, when the
        // widgets exist and hold English texts, so their refresh is tested as well.
        if (language.language != LANGUAGE_English)
            ChangeLanguage(language.language, kForm);
        for (const ResultRow& row : language.rows) {
            // Every view gets every result, but only the one responsible for it may end up in the
            // placeholder.
            Apply(row.result);
            FormWidget()->show();
            QWidget* shown = Shown();
            ASSERT_NE(shown, nullptr) << row.result;
            EXPECT_EQ(shown->objectName(), QLatin1String(row.view));
            // The position is relative to the placeholder, so the view has to sit in its top left
            // corner.
            EXPECT_EQ(shown->pos(), QPoint(0, 0));
            // The title appears twice, in the skin's own label and as the window title, and both
            // must follow result and language.
            EXPECT_EQ(Find<QLabel>(FormWidget(), "TitleLabel")->text(), QString::fromUtf8(row.title));
            EXPECT_EQ(FormWidget()->windowTitle(), QString::fromUtf8(row.title));
            EXPECT_EQ(Find<QLabel>(FormWidget(), "Title")->text(), QStringLiteral("Lunetra Internet"));
            // Compares the beginning only, as some rows leave out the rest of a longer message.
            EXPECT_TRUE(ShownText().startsWith(QString::fromUtf8(row.text))) << qPrintable(ShownText());
            for (const char* button : row.buttons) {
                if (button != nullptr) {
                    EXPECT_TRUE(Find<QWidget>(shown, button)->isVisibleTo(FormWidget())) << button;
                    EXPECT_EQ(Find<QWidget>(shown, button)->cursor().shape(), Qt::PointingHandCursor);
                    EXPECT_FALSE(Caption(Find<QWidget>(shown, button)).isEmpty()) << button;
                    // A long caption widens its button to the left: the right edge stays.
                    const int right = qstrcmp(button, "YesButton") == 0 ? 358 : 474;
                    // QRect::right() is left + width - 1, so 474 describes a button whose last
                    // pixel column is 474. YesButton ends at 358 because NoButton takes the place
                    // to its right.
                    EXPECT_EQ(Find<QWidget>(shown, button)->geometry().right(), right) << button;
                }
            }
            // Language and result number form the name, so no picture overwrites another.
            EXPECT_FALSE(SaveScreenshot(FormWidget(), QStringLiteral("%1_result%2").arg(language.name).arg(row.result))
                             .isEmpty());
        }
    }
    asserts_.Take();
}

TEST_F(UpdateLntTest, DownloadProgressAndCancelFollowTheCore)
{
    Start(LANGUAGE_English);
    auto* progress = View<UpdateProgressViewUnit>(1);
    // The widgets found below are used to the end of the test, across a second result; the view
    // keeps its widget when the result changes.
    Apply(UPDATE_RESULT_UpdateDownloading);
    QWidget* view = progress->GetWidget();
    auto* bar = Find<QProgressBar>(view, "ProgressBar");
    auto* text = Find<QLabel>(view, "TextLabel");
    FormWidget()->show();
    EXPECT_TRUE(Find<QWidget>(view, "CancelButton")->isVisibleTo(view));

    // QProgressBar ignores a value outside its range: at 150 the bar stays at the 42 of the step
    // before, while the label prints the number as given. The step to 100 shows that the bar still
    // moves afterwards.
    const struct
    {
        int percent;
        int bar;
        const char* text;
    } steps[] = {{42, 42, "Downloaded: 42%"}, {150, 42, "Downloaded: 150%"}, {100, 100, "Downloaded: 100%"}};
    for (const auto& step : steps) {
        progress->SetProgress(step.percent);
        EXPECT_EQ(bar->value(), step.bar);
        EXPECT_EQ(text->text(), QLatin1String(step.text));
    }
    // A firmware download cannot be cancelled.
    Apply(UPDATE_RESULT_FirmwareDownloading);
    EXPECT_FALSE(Find<QWidget>(view, "CancelButton")->isVisibleTo(view));
    // The new download starts from zero although the bar stood at 100.
    EXPECT_EQ(bar->value(), 0);
}

TEST_F(UpdateLntTest, WidgetsRaiseTheirEventsUnderTheirUnitPaths)
{
    Start(LANGUAGE_English);
    const QString question = QLatin1String(kViews[2]);
    const QString informational = QLatin1String(kViews[0]);
    // Listed in the order in which the calls below raise them, because the log is compared as a
    // sequence.
    const QStringList events = {question + ".Controls.YesButton.Events.Clicked",
        question + ".Controls.NoButton.Events.Clicked", question + ".Controls.TextLabel.Events.LinkClicked",
        question + ".Controls.TextLabel.Events.Clicked", informational + ".Controls.OkButton.Events.Clicked",
        QLatin1String(kViews[1]) + ".Controls.CancelButton.Events.Clicked",
        QStringLiteral("App.UpdateForm.Controls.CloseButton.Events.Clicked"),
        QStringLiteral("App.UpdateForm.Events.BeforeHiding")};
    // The probes must be in place before the first click; each logs under its full event path.
    for (const QString& event : events)
        Watch(event);

    Apply(UPDATE_RESULT_UpdateAvailable);
    // Click() invokes the widget's "clicked" by name, so no mouse event and no visible form are
    // needed.
    Click(Question()->GetWidget(), "YesButton");
    Click(Question()->GetWidget(), "NoButton");
    // One activated link raises two events, LinkClicked and then Clicked. That is why the seven
    // calls of this test yield eight log entries.
    ASSERT_TRUE(QMetaObject::invokeMethod(Find<QLabel>(Question()->GetWidget(), "TextLabel"), "linkActivated",
        Q_ARG(QString, QStringLiteral("OperatorCmd"))));
    // Each result brings up the view whose button is pressed next.
    Apply(UPDATE_RESULT_FirmwareUpdateSucceeded);
    Click(View<UpdateViewUnit>(0)->GetWidget(), "OkButton");
    Apply(UPDATE_RESULT_UpdateDownloading);
    Click(View<UpdateViewUnit>(1)->GetWidget(), "CancelButton");
    Click(FormWidget(), "CloseButton");
    ASSERT_TRUE(QMetaObject::invokeMethod(FormWidget(), "beforeHiding"));

    // Equality also rules out extra events, for example from the results applied in between.
    EXPECT_EQ(log_.Names(), events);
    // Entry 2 is LinkClicked, which carries the link's target as its only argument.
    EXPECT_EQ(log_.Calls()[2].args, QVariantList{QStringLiteral("OperatorCmd")});
}

TEST_F(UpdateLntTest, CloseButtonHidesAndTitleWaitsForTheFirstResult)
{
    Start(LANGUAGE_English);
    // Asks for the widget before any result is applied: the title is still empty, while the fixed
    // texts are already there.
    QWidget* form = FormWidget();
    EXPECT_EQ(Find<QLabel>(form, "TitleLabel")->text(), QString());
    EXPECT_EQ(Find<QLabel>(form, "TitleBg")->text(), QStringLiteral("Lunetra Internet"));
    EXPECT_EQ(Find<QWidget>(form, "CloseButton")->toolTip(), QStringLiteral("Close"));
    Form()->SetCloseButtonVisible(false);
    // isVisible() is false for every child of a hidden window. Without this call the check for the
    // hidden button would pass for the wrong reason, and the one for the shown button would fail.
    form->show();
    EXPECT_FALSE(Find<QWidget>(form, "CloseButton")->isVisible());
    Form()->SetCloseButtonVisible(true);
    EXPECT_TRUE(Find<QWidget>(form, "CloseButton")->isVisible());
}

}

// The firmware-update question's four safety warnings stay within reach at any text size: at the
// skin's own size they show whole, and at half as large again (a desktop's 150 %) the text scrolls
// within its place, above the buttons, instead of losing its last lines.
TEST_F(UpdateLntTest, TheFirmwareQuestionKeepsEveryWarningWithinReachAtLargeText)
{
    Start(LANGUAGE_English);
    for (const LANGUAGE language : {LANGUAGE_English, LANGUAGE_Russian}) {
        if (language != LANGUAGE_English)
            ChangeLanguage(language, kForm);
        const char* name = language == LANGUAGE_English ? "en" : "ru";
        SCOPED_TRACE(name);
        Apply(UPDATE_RESULT_FirmwareUpdateAvailable);
        FormWidget()->show();
        QWidget* shown = Shown();
        ASSERT_NE(shown, nullptr);
        ASSERT_EQ(shown->objectName(), QStringLiteral("UpdateFormQuestionViewClass"));
        auto* label = Find<QLabel>(shown, "TextLabel");
        const QWidget* yes = Find<QWidget>(shown, "YesButton");
        // 27 is 18 times 1.5. The second round still finds its pattern, because the first one
        // writes the size back in the same "font-size: 18px" form.
        for (const int size : {18, 27}) {
            SCOPED_TRACE(size);
            // The skin's message in its own size, or half as large again.
            label->setText(label->text().replace(QRegularExpression(QStringLiteral("font-size: \\d+px")),
                QStringLiteral("font-size: %1px").arg(size)));
            // Lets the layouts and a scroll area react to the new text before any geometry is
            // read.
            QCoreApplication::processEvents();
            // Where the label is seen: its own rectangle within its scrolling place, if any.
            QRect seen = QRect(label->mapTo(shown, QPoint(0, 0)), label->size());
            // Cuts the label's rectangle down by each parent on the way up to the view. All
            // rectangles are in the view's coordinates, so what remains is the part that no parent
            // clips.
            for (QWidget* up = label->parentWidget(); up != shown; up = up->parentWidget())
                seen &= QRect(up->mapTo(shown, QPoint(0, 0)), up->size());
            // Checks the visible part, not the whole label, which may well be taller than its
            // place when it scrolls.
            EXPECT_LE(seen.bottom(), yes->geometry().top()) << "the text runs under the buttons";
            // Every line is there: whole in the label, and the label whole in sight or scrollable
            // into it.
            const int needed = label->heightForWidth(label->width());
            // A label shorter than its wrapped text would cut off lines that no scrolling could
            // bring back.
            EXPECT_GE(label->height(), needed);
            // A widget inside a QScrollArea is a child of the viewport, so the area is the label's
            // grandparent. The cast gives null when the label does not scroll.
            auto* area = qobject_cast<QScrollArea*>(
                label->parentWidget() != nullptr ? label->parentWidget()->parentWidget() : nullptr);
            // With a label of 300 pixels and 200 in sight, 100 are hidden, and the scroll bar must
            // be able to move by at least 100 to reach the last line.
            const int hidden = label->height() - seen.height();
            if (hidden > 0) {
                ASSERT_NE(area, nullptr) << hidden << " pixels of text cannot be reached";
                EXPECT_GE(area->verticalScrollBar()->maximum(), hidden);
                EXPECT_TRUE(area->verticalScrollBar()->isVisibleTo(shown));
            } else if (area != nullptr) {
                EXPECT_FALSE(area->verticalScrollBar()->isVisibleTo(shown)) << "a scroll bar for text that fits";
            }
            // Works in both directions: at 18 the text has to fit, and at 27 it has to overflow.
            // Otherwise the scrolling branch above would never have been entered.
            EXPECT_EQ(size == 27, needed > seen.height()) << "the large text fits: the case tests nothing";
            if (size == 18) {
                // Only the skin's own size is pictured, once per language.
                EXPECT_FALSE(SaveScreenshot(FormWidget(), QStringLiteral("firmware_question_%1").arg(name)).isEmpty());
            }
        }
    }
    asserts_.Take();
}
