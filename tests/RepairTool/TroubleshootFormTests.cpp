#include "RepairToolFixture.h"

#include "LayoutCheck.h"
#include "Screenshot.h"
#include "Support/GUI/TroubleshootForm.h"

#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QPushButton>

using Tovik::Localization::LANGUAGE;
using Tovik::Localization::LANGUAGE_English;
using Tovik::Localization::LANGUAGE_Russian;
using Tovik::Support::GUI::TroubleshootForm;

namespace {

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
        Tovik::System::Settings::SetUserDword(QStringLiteral("Language"), language);
        Tovik::Localization::LocalizationManager::DeleteInstance();
        MakeManager(language);
        form_.reset(new TroubleshootForm());
        form_->show();
        combo_ = form_->findChild<QComboBox*>(QStringLiteral("ActionComboBox"));
        button_ = form_->findChild<QPushButton*>(QStringLiteral("LaunchButton"));
        ASSERT_TRUE(combo_ && button_);
    }
    void TearDown() override
    {
        form_.reset();
        Tovik::System::Settings::ResetUser(QStringLiteral("Language"));
        RepairToolTest::TearDown();
    }
    // Every launch writes one script.
    int Launches() { return Scripts().size(); }

    std::unique_ptr<TroubleshootForm> form_;
    QComboBox* combo_ = nullptr;
    QPushButton* button_ = nullptr;
};

struct FormCase
{
    const char* label;
    LANGUAGE language;
    const char* title;
    const char* button;
    const char* firstEntry;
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
    EXPECT_LE(message->heightForWidth(message->width()), message->height());
    auto* icon = form_->findChild<QLabel*>(QStringLiteral("label"));
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->pixmap(Qt::ReturnByValue).size(), QSize(24, 24));
    EXPECT_FALSE(SaveScreenshot(form_.get(), QLatin1String(c.label)).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Languages, TroubleshootFormLanguageTest,
    ::testing::Values(
        FormCase{"English", LANGUAGE_English, "Troubleshooting Assistant", "Launch", "3: Renew the IP address"},
        FormCase{"Russian", LANGUAGE_Russian, "Устранение неполадок", "Запустить", "3: Обновить IP-адрес"}),
    [](const ::testing::TestParamInfo<FormCase>& param) { return std::string(param.param.label); });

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
    button_->click();
    EXPECT_EQ(Launches(), 0);
    EXPECT_FALSE(SaveScreenshot(form_.get(), QStringLiteral("untrusted")).isEmpty());
    // The list is disabled, but what it says explains the form: it reads as text does, at 4.5:1.
    const QImage drawn = combo_->grab().toImage();
    QRgb darkest = 0xFFFFFFFF;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width() / 2; ++x)
            if (qGray(drawn.pixel(x, y)) < qGray(darkest))
                darkest = drawn.pixel(x, y);
    const QRgb behind = drawn.pixel(drawn.width() / 2, 2);
    EXPECT_GE(ContrastRatio(darkest, behind), 4.5) << std::hex << darkest << " on " << behind;
}

}
