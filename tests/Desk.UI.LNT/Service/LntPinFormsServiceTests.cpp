/*
 * Runs the PIN change form alone against the service program and an emulated SIM. Return in the
 * form executes the ChangeDevicePassword action, which the fixture passes to the service proxy;
 * the service's answer comes back through the event receiver, is queued to the GUI thread and
 * raised there for the form. The single test first unlocks the SIM, then submits a wrong and a
 * right code in that order, as the second try count is checked against the first.
 */
#include "ServiceProgramFixture.h"

#include "Forms/LntPinForms.h"
#include "GUI/Button.h"
#include "GUI/Editors.h"
#include "GUI/Label.h"
#include "GuiUnits/Executable.h"
#include "GuiUnits/GuiActionUnit.h"
#include "GuiUnits/Widgetable.h"
#include "Localization/LntLocalizationManager.h"
#include "Localization/LntResourceManager.h"
#include "System/Delegate.h"
#include "System/DynamicDelegateImpl.h"

#include <QCoreApplication>
#include <QPointer>

using Tovik::GuiUnits::Executable;
using Tovik::GuiUnits::GuiActionUnit;
using Tovik::GuiUnits::GuiUnitBase;
using Tovik::GuiUnits::GuiUnitsTree;
using Tovik::GuiUnits::Widgetable;
using Tovik::Localization::LntLocalizationManager;
using Tovik::Localization::LntResourceManager;
using Tovik::Network::GUI::LntPinForm;
using Tovik::Network::GuiUnits::LntPasswordChangeFormUnit;

namespace {

// The client core's part the form relies on, reduced to the PIN change: the action goes to the
// service, and its two answers come back as "App.Events" on the GUI thread.
class PinEvents : public RecordingEvents
{
public:
    void ProcessChangeDevicePasswordSucceeded() override
    {
        // The name is recorded before the event is raised, so the test may look for it as soon as
        // the form has closed.
        RecordingEvents::ProcessChangeDevicePasswordSucceeded();
        Raise(QStringLiteral("App.Events.ChangeDevicePasswordSucceeded"));
    }
    void ProcessChangeDevicePasswordFailed() override
    {
        RecordingEvents::ProcessChangeDevicePasswordFailed();
        Raise(QStringLiteral("App.Events.ChangeDevicePasswordFailed"));
    }

private:
    // Queues the event for the thread that owns qApp, as the service's answer may arrive on
    // another one. The path is copied into the lambda, which outlives this call.
    static void Raise(const QString& path)
    {
        QMetaObject::invokeMethod(
            qApp, [path] { Executable::ExecuteChildren(path); }, Qt::QueuedConnection);
    }
};

// A unit that takes the "DetailedForm" place under "App" with a bare widget. It is both a tree
// unit and a Widgetable, so code that finds it by its path can ask it for a window.
class HostWindow : public GuiUnitBase, public Widgetable
{
public:
    HostWindow()
        : GuiUnitBase(QStringLiteral("DetailedForm"))
        , window_(new QWidget())
    {
        window_->resize(1008, 717);
    }
    // Deleting through the QPointer is harmless if the widget has already been destroyed
    // elsewhere, since the pointer is then null.
    ~HostWindow() override { delete window_.data(); }
    QWidget* GetWidget() override { return window_; }

private:
    QPointer<QWidget> window_;
};

// Adds to the emulated device of the base just what the form needs: the host window, the form's
// unit and one action.
class LntPinFormsServiceTest : public EmulatedDeviceProgramTest
{
protected:
    void SetUp() override
    {
        EmulatedDeviceProgramTest::SetUp();
        ServiceProxy::SetEvents(&pinEvents_);
        // The catalogues come before the form's unit, which is created further down.
        LntLocalizationManager::ResetInstance(Tovik::Localization::LANGUAGE_English);
        LntResourceManager::CreateInstance(Tovik::Localization::LANGUAGE_English);
        Tovik::GuiUnits::GuiUnitsTreeNode& app = GuiUnitsTree::Root()[QStringLiteral("App")];
        app.AddChildUnit(new HostWindow());
        app.AddChildUnit(new LntPasswordChangeFormUnit(QStringLiteral("PasswordChangeForm")));
        // The delegate takes two strings, the current PIN and the new one; the repetition typed in
        // the form is not passed on.
        GuiUnitsTree::Root()[QStringLiteral("App.Actions")].AddChildUnit(
            new GuiActionUnit(QStringLiteral("ChangeDevicePassword"),
                System::MakeDynamicDelegate(
                    System::Delegate<void(QString, QString)>(this, &LntPinFormsServiceTest::ChangePassword))));
    }
    void TearDown() override
    {
        // The base is torn down while the resource catalogue still exists.
        EmulatedDeviceProgramTest::TearDown();
        LntResourceManager::DeleteInstance();
    }
    void ChangePassword(QString current, QString next)
    {
        // Held from the null check to the end of the call, so the proxy cannot be exchanged in
        // between by code that takes the same lock.
        System::Lock guard(ServiceProxy::SyncRoot);
        if (ServiceProxy* proxy = ServiceProxy::GetInstance())
            proxy->InvokeAsync_ChangeDevicePassword(current, next);
    }
    // Fills the fields in order, one code each, and presses Return in the third, so it expects
    // codes for current, new and repeated PIN.
    static void Submit(LntPinForm* form, const QStringList& codes)
    {
        for (int i = 0; i < codes.size(); ++i)
            QTest::keyClicks(form->fields[i], codes[i]);
        QTest::keyClick(form->fields[2], Qt::Key_Return);
    }
    static QString ServiceLogText()
    {
        QFile file(Platform::Paths::LogDir() + QStringLiteral("/LunetraInternetService.log"));
        file.open(QIODevice::ReadOnly);
        return QString::fromUtf8(file.readAll());
    }

    // Its address is given to the proxy in SetUp(), so it has to live as long as the fixture.
    PinEvents pinEvents_;
};

}

// The emulated SIM judges the codes the form sends: a wrong PIN costs a try and is shown, the
// right one changes the PIN and closes the form; no code reaches a log.
TEST_F(LntPinFormsServiceTest, ChangePinOnTheEmulatedSim)
{
    StartService();
    ASSERT_TRUE(ConnectWithinTimeout());
    ASSERT_TRUE(WaitForMainState(STATE_PasswordRequired)) << emulator_.Text().toStdString();
    // This is the SIM's current PIN; the right submission below must use the same one.
    SendPassword(QStringLiteral("6284"));
    ASSERT_TRUE(WaitForMainState(STATE_ReadyToConnect)) << emulator_.Text().toStdString();
    // The protection mode is reported apart from the main state and may come later.
    ASSERT_TRUE(WaitFor([&] { return Property("PasswordProtectionMode") == QVariant(1); }));
    const int tries = Property("PinTriesRemained").toInt();
    // The test wastes one try, so at least two are needed for the right code still to be accepted.
    ASSERT_GT(tries, 1);

    Executable::Execute(QStringLiteral("App.PasswordChangeForm.Actions.Show"));
    auto* form = qobject_cast<LntPinForm*>(
        GuiUnitsTree::Root()[QStringLiteral("App.PasswordChangeForm")].GetUnitAs<Widgetable>()->GetWidget());
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(form->isVisible());

    // The two new codes agree, so the form sends the request and the refusal comes from the SIM.
    Submit(form, {"0000", "1357", "1357"});
    ASSERT_TRUE(WaitFor([&] { return form->tooltips[0]->isVisible(); })) << pinEvents_.Names().join(' ').toStdString();
    for (Tovik::GUI::LineEdit* field : form->fields)
        EXPECT_TRUE(field->text().isEmpty());
    EXPECT_TRUE(form->isVisible());
    // The lowered count is reported on its own, independent of the failure event that showed the
    // tooltip.
    EXPECT_TRUE(WaitFor([&] { return Property("PinTriesRemained").toInt() == tries - 1; }));
    // Starting from 3 tries this is "2 attempts left"; starting from 2 it is the singular form.
    EXPECT_EQ(form->triesLabel->text(),
        tries - 1 == 1 ? QStringLiteral("1 attempt left") : QStringLiteral("%1 attempts left").arg(tries - 1));

    Submit(form, {"6284", "1357", "1357"});
    ASSERT_TRUE(WaitFor([&] { return !form->isVisible(); })) << pinEvents_.Names().join(' ').toStdString();
    EXPECT_TRUE(pinEvents_.Names().contains(QStringLiteral("ProcessChangeDevicePasswordSucceeded")));
    // Success restores the full count, including the try lost to 0000.
    EXPECT_TRUE(WaitFor([&] { return Property("PinTriesRemained").toInt() == tries; }));
    for (Tovik::GUI::LineEdit* field : form->fields)
        EXPECT_TRUE(field->text().isEmpty());

    // Both the old and the new PIN are looked for as plain substrings, so they count even inside a
    // longer run of characters.
    const QString logs = Log() + ServiceLogText();
    for (const char* secret : {"6284", "1357"})
        EXPECT_FALSE(logs.contains(QLatin1String(secret))) << secret;
}
