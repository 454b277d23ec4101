// A stand-in client plug-in core, built under the three plug-in names and in two broken forms: one
// without DisposeGuiPlugin (TEST_PLUGIN_NO_DISPOSE) and one whose CreateGuiPlugin gives null
// (TEST_PLUGIN_NULL_CREATE). It tells every call, and the moment its library goes. Built with
// TEST_PLUGIN_SHOTS it also saves the first window the client shows, for the operator library's
// own forms, which tell nothing themselves.
#include "../TestEvents.h"

#include "GuiUnits/GuiPlugin.h"
#include "Localization/LocalizationManager.h"
#include "VozidSettings.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <memory>

using namespace Tovik;

namespace {

const QByteArray kName = TEST_PLUGIN_NAME;

#ifdef TEST_PLUGIN_SHOTS
// Saves the first window shown into the folder of LUNETRA_TEST_SCREENSHOTS, once it is laid out.
class FirstWindowShot : public QObject
{
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The event's kind first: every event of the program passes here, some to objects that
        // are still being made or taken down, which must not be touched.
        if (done_ || event->type() != QEvent::Show)
            return false;
        auto* window = qobject_cast<QWidget*>(watched);
        if (window == nullptr || !window->isWindow()
            || (window->windowType() != Qt::Window && window->windowType() != Qt::Dialog))
            return false;
        done_ = true;
        QPointer<QWidget> shown(window);
        QTimer::singleShot(0, this, [shown]() {
            if (!shown)
                return;
            const QByteArray language = QByteArray::number(VozidSettings::GetLanguage());
            const QString file = QDir(qEnvironmentVariable("LUNETRA_TEST_SCREENSHOTS"))
                                     .filePath(QStringLiteral("first-form-%1.png").arg(QLatin1String(language)));
            shown->grab().save(file);
            TestEvent(QByteArray("window ") + shown->metaObject()->className() + " " + language);
        });
        return false;
    }

private:
    bool done_ = false;
};
#endif

class TestPlugin : public GuiPlugin
{
public:
    void Initialize() override
    {
        TestEvent("plugin " + kName + " initialize");
#ifdef TEST_PLUGIN_SHOTS
        shot_.reset(new FirstWindowShot);
        qApp->installEventFilter(shot_.get());
#endif
    }
    void Deinitialize() override { TestEvent("plugin " + kName + " deinitialize"); }
    void ChangeLanguage(Localization::LANGUAGE language) override
    {
        // What a plug-in reads here must already be the new language.
        Localization::LocalizationManager* texts = Localization::LocalizationManager::GetInstance();
        TestEvent("plugin " + kName + " language " + QByteArray::number(language) + " texts "
            + QByteArray::number(texts ? texts->GetLanguage() : 0) + " stored "
            + QByteArray::number(VozidSettings::GetLanguage()));
    }
#ifdef TEST_PLUGIN_SHOTS
    ~TestPlugin() override
    {
        if (shot_)
            qApp->removeEventFilter(shot_.get());
    }

private:
    std::unique_ptr<QObject> shot_;
#endif
};

std::unique_ptr<TestPlugin> plugin;

struct UnloadProbe
{
    ~UnloadProbe() { TestEvent("plugin " + kName + " unloaded"); }
} unloadProbe;

}

extern "C" {

__attribute__((visibility("default"))) GuiPlugin* CreateGuiPlugin()
{
    TestEvent("plugin " + kName + " create");
#ifdef TEST_PLUGIN_NULL_CREATE
    return nullptr;
#else
    plugin.reset(new TestPlugin);
    return plugin.get();
#endif
}

#ifndef TEST_PLUGIN_NO_DISPOSE
__attribute__((visibility("default"))) void DisposeGuiPlugin()
{
    TestEvent("plugin " + kName + " dispose");
    plugin.reset();
}
#endif
}
