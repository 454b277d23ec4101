/*
 * Links a view's handlers to the unit tree and keeps its widget in step with properties and
 * language. WatchProperty stores a handler in the view and hangs a change unit in the tree;
 * InitWidget replays the stored handlers with current values when the widget is made, and
 * OnPropertyChanged runs them on later changes. Actions and events go through Routine, which
 * adapts a std::function to the delegate the tree's units take. The static helpers read the
 * localization and resource singletons and cope with their absence.
 */
#include "GuiUnits/MainWindow/Views/LntViewUnit.h"

#include "GUI/Button.h"
#include "GUI/Label.h"
#include "GuiUnits/Executable.h"
#include "GuiUnits/GuiActionUnit.h"
#include "GuiUnits/GuiPropertiesUnit.h"
#include "GuiUnits/GuiPropertyChangeUnit.h"
#include "GuiUnits/GuiUnitsTree.h"
#include "GuiUnits/GuiUnitsTreeNode.h"
#include "System/Delegate.h"
#include "System/DynamicDelegateImpl.h"

#include "Localization/LntLocalizationManager.h"
#include "Localization/LntResourceManager.h"
#include "Localization/LocalizationManager.h"
#include "Localization/ResourceManager.h"

#include <QLabel>
#include <QScriptValue>

namespace Tovik {
namespace GuiUnits {
namespace MainWindow {
namespace Views {

namespace {

// Runs a routine of the view for an action or event unit, whatever the call form, with the first
// argument as text (empty without one); the unit owns it.
class Routine : public System::DynamicDelegateBase
{
public:
    explicit Routine(std::function<void(const QString&)> run)
        : run_(std::move(run))
    {
    }
    QVariant InvokeVariant(const QList<QVariant>& arguments, bool) override
    {
        // value(0) gives an invalid QVariant for an empty list, whose text is empty, so a call
        // without arguments needs no check here.
        run_(arguments.value(0).toString());
        return QVariant();
    }
    QScriptValue InvokeScriptable(QScriptEngine*, const QScriptValue) override
    {
        run_(QString());
        return QScriptValue(QScriptValue::UndefinedValue);
    }
    QScriptValue InvokeScriptable(QScriptEngine*, const QList<QScriptValue>& arguments, bool) override
    {
        run_(arguments.isEmpty() ? QString() : arguments.first().toString());
        return QScriptValue(QScriptValue::UndefinedValue);
    }

private:
    std::function<void(const QString&)> run_;
};

System::DynamicDelegate RoutineDelegate(std::function<void(const QString&)> run)
{
    return System::DynamicDelegate(new Routine(std::move(run)));
}

// A lambda picks its overload by what it can be called with: one without parameters lands here and
// is wrapped so that the text is dropped, one taking a QString goes to the overload above.
System::DynamicDelegate RoutineDelegate(std::function<void()> run)
{
    return RoutineDelegate([run](const QString&) { run(); });
}

// Dots separate the levels of a node path, so a path used as the id of a single node must lose
// them: "App.DetailedForm" becomes "App_DetailedForm".
QString NodeId(GuiUnitBase& unit) { return unit.GetNode().GetNodePath().replace(QLatin1Char('.'), QLatin1Char('_')); }

}

LntViewUnit::LntViewUnit(const QString& id)
    : ViewUnit(id)
{
}

void LntViewUnit::StyleWidget() { }

void LntViewUnit::InitWidget()
{
    StyleWidget();
    for (const Watch& watch : watches_)
        watch.apply(Property(watch.name));
    // This goes through the widget check of updateLocalization, so the widget must already count
    // as created when InitWidget runs, or the texts would stay unset.
    updateLocalization();
}

QVariant LntViewUnit::Property(const QString& name)
{
    // With no properties unit in the tree the result is an invalid QVariant. InitWidget passes
    // that on as it is, so a watch handler must cope with it.
    auto* properties = GuiUnitsTree::Root()[QStringLiteral("App.Properties")].GetUnitAs<GuiPropertiesUnit>();
    return properties != nullptr ? properties->GetPropertyVariant(name) : QVariant();
}

QString LntViewUnit::BaseText(const QString& (Localization::LocalizationManager::*text)() const)
{
    const Localization::LocalizationManager* catalogue = Localization::LocalizationManager::GetInstance();
    return catalogue != nullptr ? (catalogue->*text)() : QString();
}

QString LntViewUnit::LntText(const QString& (Localization::LntLocalizationManager::*text)() const)
{
    const Localization::LntLocalizationManager* catalogue = Localization::LntLocalizationManager::GetInstance();
    return catalogue != nullptr ? (catalogue->*text)() : QString();
}

void LntViewUnit::StyleButton(GUI::Button* button, ButtonSkin skin, bool shadow)
{
    // Without the skin the button is left as it is, cursor and borders included.
    Localization::LntResourceManager* res = Localization::LntResourceManager::GetInstance();
    if (res == nullptr)
        return;
    if (shadow)
        button->setTextShadow(res->SmartButton_ShadowOffset(), res->SmartButton_ShadowColor());
    button->setBorders(4, 4, 4, 4);
    // Each state's picture is decoded when the button first shows that state.
    using Skin = Localization::LntResourceManager;
    if (skin == GreenButton)
        button->setImage(GUI::FromCatalogue(
            &Skin::GreenButtonPixmap_Normal, &Skin::GreenButtonPixmap_Hover, &Skin::GreenButtonPixmap_Pressed));
    else
        button->setImage(GUI::FromCatalogue(
            &Skin::GrayButtonPixmap_Normal, &Skin::GrayButtonPixmap_Hover, &Skin::GrayButtonPixmap_Pressed));
    button->setCursor(Qt::PointingHandCursor);
}

void LntViewUnit::SetButtonText(GUI::Button* button, ButtonSkin skin, const QString& text)
{
    Localization::LntResourceManager* res = Localization::LntResourceManager::GetInstance();
    if (res == nullptr) {
        button->setText(text);
        return;
    }
    // fromRgba keeps the alpha part of the skin's colour, which the QColor constructor from a QRgb
    // would ignore.
    if (skin == GreenButton)
        button->setText(text, QColor::fromRgba(res->GreenButtonTextColor_Normal()),
            QColor::fromRgba(res->GreenButtonTextColor_Hover()), QColor::fromRgba(res->GreenButtonTextColor_Pressed()),
            GUI::Button::DEFAULT_COLOR);
    else
        button->setText(text, QColor::fromRgba(res->GrayButtonTextColor2_Normal()),
            QColor::fromRgba(res->GrayButtonTextColor2_Hover()), QColor::fromRgba(res->GrayButtonTextColor2_Pressed()),
            GUI::Button::DEFAULT_COLOR);
}

void LntViewUnit::WireClick(GUI::Button* button, const QString& actionPath, std::function<void()> after)
{
    // The button is also the context object, so the connection ends with it. The path and `after`
    // are copied into the lambda because they are used after this call has returned.
    QObject::connect(button, &GUI::Button::clicked, button, [actionPath, after] {
        Executable::Execute(actionPath);
        if (after)
            after();
    });
}

void LntViewUnit::SetTitleShadow(GUI::Label* label)
{
    if (Localization::ResourceManager* skin = Localization::ResourceManager::GetInstance())
        label->setTextShadow(skin->TitleLabel_ShadowOffset(), skin->TitleLabel_ShadowColor());
}

void LntViewUnit::SetPlainText(GUI::Label* label, const QString& text)
{
    // The format is set before the text, or a label on automatic detection could take a name
    // holding tags as rich text. Polishing applies the style sheet's font before anything is
    // measured. A label without word wrap is cut to its width at the time of the call, so its size
    // must be settled beforehand.
    label->setTextFormat(Qt::PlainText);
    label->ensurePolished();
    label->setText(label->wordWrap() ? text : FitName(label, text, label->contentsRect().width()));
}

// A name from the network can be longer than its fixed place on one line: it ends in an ellipsis
// there, and the tooltip shows it whole.
QString LntViewUnit::FitName(QLabel* label, const QString& text, int width)
{
    label->ensurePolished();
    const QString shown = label->fontMetrics().elidedText(text, Qt::ElideRight, width);
    // The tooltip is cleared when the text fits, or a long name shown earlier would stay there.
    label->setToolTip(shown == text ? QString() : text);
    return shown;
}

void LntViewUnit::SetConnectionPixmap(QLabel* icon, int signalLevel)
{
    Localization::ResourceManager* skin = Localization::ResourceManager::GetInstance();
    // Levels outside the pictures' range keep what is shown rather than ask the skin for nothing.
    if (skin == nullptr || signalLevel < 0 || signalLevel > 5)
        return;
    icon->setPixmap(skin->ConnectionPixmap(static_cast<Network::SIGNAL_LEVEL>(signalLevel)));
}

void LntViewUnit::updateLocalization()
{
    if (IsWidgetCreated())
        Localize();
}

void LntViewUnit::WatchProperty(const QString& name, std::function<void(const QVariant&)> apply)
{
    watches_.push_back({name, std::move(apply)});
    GuiUnitsTree::Root()[QStringLiteral("App.Properties.Events.PropertyChanged")].AddChildUnit(
        new GuiPropertyChangeUnit(NodeId(*this), name,
            System::MakeDynamicDelegate(
                System::Delegate<void(QString, QVariant)>(this, &LntViewUnit::OnPropertyChanged))));
}

void LntViewUnit::OnPropertyChanged(QString name, QVariant value)
{
    // A change that comes without a widget can be dropped, since InitWidget reads the current
    // value when the widget is made.
    if (!IsWidgetCreated())
        return;
    for (const Watch& watch : watches_) {
        if (watch.name == name)
            watch.apply(value);
    }
}

void LntViewUnit::AddOwnAction(const QString& id, std::function<void()> run)
{
    GetNode()[QStringLiteral("Actions")].AddChildUnit(new GuiActionUnit(id, RoutineDelegate(std::move(run))));
}

void LntViewUnit::HandleEvent(const QString& eventName, std::function<void()> run)
{
    // The id is the node path alone, so a second handler of the same event from the same view
    // would carry the same id.
    GuiUnitsTree::Root()[QStringLiteral("App.Events.") + eventName].AddChildUnit(
        new GuiActionUnit(NodeId(*this), RoutineDelegate(std::move(run))));
}

void LntViewUnit::HandleTextEvent(const QString& eventName, std::function<void(const QString&)> run)
{
    GuiUnitsTree::Root()[QStringLiteral("App.Events.") + eventName].AddChildUnit(
        new GuiActionUnit(NodeId(*this), RoutineDelegate(std::move(run))));
}

}
}
}
}
