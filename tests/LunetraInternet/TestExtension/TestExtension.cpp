// A stand-in operator GUI library for the client program's tests: its catalogues, a detailed main
// window with a label and a button in the catalogue's language, and a probe that tells the test
// what the client does. Built with its fonts and, with TEST_EXTENSION_NO_FONTS, without them.
#include "../TestEvents.h"

#include "GUI/Form.h"
#include "GUI/Label.h"
#include "GUI/TrayIcon.h"
#include "GuiUnits/Executable.h"
#include "GuiUnits/GuiActionUnit.h"
#include "GuiUnits/GuiFormUnit.h"
#include "GuiUnits/GuiPropertyChangeUnit.h"
#include "GuiUnits/GuiUnitsTree.h"
#include "GuiUnits/GuiUnitsTreeNode.h"
#include "Localization/LocalizationManager.h"
#include "Localization/ResourceManager.h"
#include "Localization/RussianLocalizationManager.h"
#include "System/DynamicDelegateImpl.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariant>

#include <memory>

using namespace Tovik;
using namespace Tovik::Localization;
using Tovik::System::Delegate;
using Tovik::System::MakeDynamicDelegate;

namespace {

// Gives the same null pixmap or icon for whatever index it is asked. The members are returned by
// reference, so what a caller holds lasts only as long as this manager, which
// CreateVozidResourceManager replaces.
class TestResourceManager : public ResourceManager
{
public:
    explicit TestResourceManager(LANGUAGE language)
        : ResourceManager(language)
    {
    }
    const QPixmap& FormProgressAnimationBitmap(int) override { return pixmap_; }
    const QIcon& ConnectingIcon(int) override { return icon_; }
    const QIcon& ScanningIcon(int) override { return icon_; }

private:
    QPixmap pixmap_;
    QIcon icon_;
};

QString Text(const char* key) { return LocalizationManagerBase::LookupValue(QLatin1String(key)); }

// The detailed main window: what a user sees first.
class MainFormUnit : public GuiUnits::GuiFormUnit
{
public:
    MainFormUnit()
        : GuiUnits::GuiFormUnit(QStringLiteral("DetailedForm"))
    {
    }
    void Init() override { AddFormNodes(false); }
    // Runs from CreateWidget and may also run with no widget there: the QPointers are null before
    // the form is built and again once it is deleted, and the checks then skip the work.
    void updateLocalization() override
    {
        if (label_)
            label_->setText(Text("StatusTooltip_ReadyToConnectState_Text"));
        if (button_)
            button_->setText(Text("MainWindow_ConnectButtonText"));
    }

protected:
    QWidget* CreateWidget() override
    {
        // The form has no parent and goes to the caller. It is the parent of the layout, the label
        // and the button, so deleting it deletes them too.
        auto* form = new GUI::Form(nullptr, QString(), QString());
        auto* layout = new QVBoxLayout(form);
        layout->setContentsMargins(24, 24, 24, 24);
        label_ = new GUI::Label(form);
        button_ = new QPushButton(form);
        layout->addWidget(label_);
        layout->addWidget(button_, 0, Qt::AlignRight);
        // Must follow the two assignments above. Run earlier, it would find both pointers null and
        // leave the texts empty.
        updateLocalization();
        form->resize(360, 140);
        return form;
    }
    void Show() override
    {
        // The base shows the form first, so the test reads "shown" only after that call has
        // returned.
        GuiUnits::GuiFormUnit::Show();
        const QByteArray language = QByteArray::number(LocalizationManager::GetInstance()->GetLanguage());
        TestEvent("shown " + language);
        // The zero timer puts the hide off until control is back in the event loop, so it never
        // runs inside this Show. The path is made of the "App" node the unit is added to and the
        // name given in the constructor; change them together.
        if (qEnvironmentVariableIsSet("LUNETRA_TEST_HIDE_AFTER_SHOW"))
            QTimer::singleShot(
                0, []() { GuiUnits::Executable::Execute(QStringLiteral("App.DetailedForm.Actions.Hide")); });
    }

private:
    QPointer<QLabel> label_;
    QPointer<QPushButton> button_;
};

// Runs as the action under App.Events.Initialized. The order matters: the wait blocks here, so the
// exit hook and the language change come only after the release file appears.
void Initialized()
{
    TestEvent("initialized");
    // Runs the event loop before the start until the test's file appears, as a nested loop during
    // the start-up would.
    const QString release = qEnvironmentVariable("LUNETRA_TEST_WAIT_FOR_FILE");
    if (!release.isEmpty()) {
        TestEvent("waiting");
        QEventLoop loop;
        QTimer poll;
        // The lambda holds loop and release by reference, which is sound because exec() returns
        // before either goes out of scope.
        QObject::connect(&poll, &QTimer::timeout, &loop, [&loop, &release]() {
            if (QFile::exists(release))
                loop.quit();
        });
        // Looks for the file every 20 ms. The wait has no time limit of its own.
        poll.start(20);
        loop.exec();
    }
    // Being set is enough here, even to an empty value, while the file and language variables
    // count only when they are not empty.
    if (qEnvironmentVariableIsSet("LUNETRA_TEST_HANG_ON_EXIT"))
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, []() {
            TestEvent("hanging");
            // The handler never returns, so the quit stops here and the process has to be ended
            // from outside. The sleep keeps the wait from using up a processor.
            for (;;)
                QThread::sleep(1);
        });
    const QByteArray language = qgetenv("LUNETRA_TEST_CHANGE_LANGUAGE");
    // Text that is not a number becomes 0 and is passed on all the same.
    if (!language.isEmpty())
        GuiUnits::Executable::ExecuteVariant(QStringLiteral("App.Actions.ChangeLanguage"), {language.toInt()});
}

// Sees changes by name and reports just the four listed. For example, "Language" with the value 2
// gives "property Language=2", while a name outside the list gives no line.
void PropertyChanged(const QString& name, const QVariant& value)
{
    static const QStringList followed{QStringLiteral("Language"), QStringLiteral("LanguageName"),
        QStringLiteral("IsMainFormDetailed"), QStringLiteral("AppState")};
    if (followed.contains(name))
        TestEvent("property " + name.toUtf8() + "=" + value.toString().toUtf8());
}

// These two own the managers, and the getters below lend out plain pointers. Such a pointer is
// null before the first creation and goes stale when its manager is replaced or the extension is
// deinitialized.
std::unique_ptr<ResourceManager> resources;
std::unique_ptr<LocalizationManager> texts;

}

extern "C" {

__attribute__((visibility("default"))) void CreateVozidResourceManager(LANGUAGE language)
{
    resources.reset(new TestResourceManager(language));
}

__attribute__((visibility("default"))) ResourceManager* GetVozidResourceManager() { return resources.get(); }

__attribute__((visibility("default"))) void ResetVozidLocalizationManager(LANGUAGE language)
{
    // The old manager goes first, then the base's state, then the new manager is built. In this
    // order neither the old destructor nor Reset can undo what the new constructor sets up.
    texts.reset();
    LocalizationManagerBase::Reset();
    if (language == LANGUAGE_Russian)
        texts.reset(new RussianLocalizationManager());
    else
        texts.reset(new LocalizationManager(language));
}

__attribute__((visibility("default"))) LocalizationManager* GetVozidLocalizationManager() { return texts.get(); }

__attribute__((visibility("default"))) void InitializeVozidExtension(const QString& path, bool)
{
    TestEvent("extension storage " + path.toUtf8());
    // The client is tried as on a desktop with a notification area, unless the case leaves the
    // answer to the display it runs on.
    if (!qEnvironmentVariableIsSet("LUNETRA_TEST_DESKTOP_TRAY"))
        GUI::TrayIcon::SetHostCheck([] { return true; });
    // The form goes in under "App", which together with its own name gives the path that Show uses
    // to hide it.
    GuiUnits::GuiUnitsTree::Root()[QStringLiteral("App")].AddChildUnit(new MainFormUnit);
    GuiUnits::GuiUnitsTree::Root()[QStringLiteral("App.Events.Initialized")].AddChildUnit(
        new GuiUnits::GuiActionUnit(QStringLiteral("TestProbe"), MakeDynamicDelegate(Delegate<void()>(&Initialized))));
    GuiUnits::GuiUnitsTree::Root()[QStringLiteral("App.Properties.Events.PropertyChanged")].AddChildUnit(
        new GuiUnits::GuiPropertyChangeUnit(QStringLiteral("TestProbe"), QString(),
            MakeDynamicDelegate(Delegate<void(const QString&, const QVariant&)>(&PropertyChanged))));
}

// Afterwards both getters give null until the managers are created again.
__attribute__((visibility("default"))) void DeinitializeVozidExtension()
{
    TestEvent("extension deinitialize");
    texts.reset();
    resources.reset();
}
}
