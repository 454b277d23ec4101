#include "GuiUnits/GuiTrayIconUnit.h"

#include "GUI/TrayIcon.h"
#include "GuiUnits/Executable.h"
#include "GuiUnits/GuiActionUnit.h"
#include "GuiUnits/GuiPropertiesUnit.h"
#include "GuiUnits/GuiUnitsTreeNode.h"
#include "GuiUnits/Menuable.h"
#include "GuiUnits/SignalAdapters.h"
#include "Localization/LocalizationManager.h"
#include "System/Assert.h"
#include "System/DynamicDelegateImpl.h"

#include <QCursor>
#include <QMenu>
#include <QPainter>

namespace Tovik {
namespace GuiUnits {

using System::Delegate;
using System::MakeDynamicDelegate;

namespace {

const QString kProperties = QStringLiteral("Properties");
const QString kMenuProperties = QStringLiteral("Menu.Properties");
const QString kIsVisible = QStringLiteral("IsVisible");
const int kBalloonTimeoutMs = 30000;

QSystemTrayIcon::MessageIcon MessageIconOf(const QString& kind)
{
    const QString lower = kind.toLower();
    if (lower == QLatin1String("warn") || lower == QLatin1String("warning"))
        return QSystemTrayIcon::Warning;
    if (lower == QLatin1String("error") || lower == QLatin1String("critical"))
        return QSystemTrayIcon::Critical;
    return QSystemTrayIcon::Information;
}

void Place(GuiUnitsTreeNode& parent, GuiUnitBase* unit)
{
    // A name already taken keeps its unit.
    if (parent.AddChildUnit(unit) == nullptr)
        delete unit;
}

}

GuiTrayIconUnit::GuiTrayIconUnit(const QString& id)
    : GuiUnitBase(id)
{
}

GuiTrayIconUnit::~GuiTrayIconUnit()
{
    if (trayIcon_.isNull())
        return;
    trayIcon_->hide();
    if (trayIcon_->parent() == nullptr)
        delete trayIcon_.data();
}

void GuiTrayIconUnit::Init()
{
    GuiUnitBase::Init();
    if (TOVIK_ALARM_IF(!HasNode()))
        return;
    GuiUnitsTreeNode& node = GetNode();
    GuiUnitsTreeNode& actions = node[QStringLiteral("Actions")];
    using Text = Delegate<void(const QString&)>;
    using Text3 = Delegate<void(const QString&, const QString&, const QString&)>;
    using Text4 = Delegate<void(const QString&, const QString&, const QString&, const QString&)>;
    using None = Delegate<void()>;
    const auto action = [](const char* id, const System::DynamicDelegate& callback) {
        return new GuiActionUnit(QLatin1String(id), callback);
    };
    Place(actions, action("SetToolTip", MakeDynamicDelegate(Text(this, &GuiTrayIconUnit::SetToolTip))));
    Place(actions, action("ShowBalloon", MakeDynamicDelegate(Text3(this, &GuiTrayIconUnit::ShowBalloon))));
    Place(actions,
        action("ShowBalloonWithTitle", MakeDynamicDelegate(Text4(this, &GuiTrayIconUnit::ShowBalloonWithTitle))));
    Place(actions, action("HideBalloon", MakeDynamicDelegate(None(this, &GuiTrayIconUnit::HideBalloon))));
    Place(actions, action("Show", MakeDynamicDelegate(None(this, &GuiTrayIconUnit::ShowIcon))));
    Place(actions, action("Hide", MakeDynamicDelegate(None(this, &GuiTrayIconUnit::HideIcon))));
    GuiUnitsTreeNode& menuActions = node[QStringLiteral("Menu.Actions")];
    Place(menuActions, action("Show", MakeDynamicDelegate(None(this, &GuiTrayIconUnit::ShowMenu))));
    Place(menuActions, action("Hide", MakeDynamicDelegate(None(this, &GuiTrayIconUnit::HideMenu))));
    Place(node, new GuiPropertiesUnit(kProperties));
    Place(node[QStringLiteral("Menu")], new GuiPropertiesUnit(kProperties));
}

void GuiTrayIconUnit::updateLocalization() { }

GUI::TrayIcon* GuiTrayIconUnit::GetTrayIcon()
{
    if (trayIcon_.isNull()) {
        CreateTrayIcon();
        if (!TOVIK_ALARM_IF(!HasNode()))
            Executable::ExecuteChildren(GetNode().GetNodePath(QStringLiteral("Events.Created")));
    }
    return trayIcon_.data();
}

void GuiTrayIconUnit::CreateTrayIcon()
{
    if (TOVIK_ALARM_IF(trayIcon_ != NULL) || TOVIK_ALARM_IF(!HasNode()))
        return;
    const QString path = GetNode().GetNodePath();
    trayIcon_ = GUI::TrayIcon::Create();
    if (auto* menuable = dynamic_cast<Menuable*>(GetNode()[QStringLiteral("Menu")].GetUnit())) {
        if (menuable->GetMenu() != nullptr || menuable->CreateMenu(Menuable::ActionFactory()) != nullptr)
            trayIcon_->setContextMenu(menuable->GetMenu());
    }
    // Both go with the icon, their Qt parent.
    new TrayIconActivatedSignalAdapter(path, trayIcon_.data());
    new MessageClickedSignalAdapter(path, trayIcon_.data());
}

GuiPropertiesUnit* GuiTrayIconUnit::Properties(const QString& path)
{
    return HasNode() ? dynamic_cast<GuiPropertiesUnit*>(GetNode()[path].GetUnit()) : nullptr;
}

QMenu* GuiTrayIconUnit::Menu()
{
    auto* menuable = HasNode() ? dynamic_cast<Menuable*>(GetNode()[QStringLiteral("Menu")].GetUnit()) : nullptr;
    return menuable != nullptr ? menuable->GetMenu() : nullptr;
}

void GuiTrayIconUnit::SetToolTip(const QString& text)
{
    QString nativeText = text;
    if (TOVIK_ALARM_IF(nativeText.length() > 127))
        nativeText.truncate(127);
    GetTrayIcon()->setToolTip(nativeText);
}

void GuiTrayIconUnit::ShowBalloon(const QString& text, const QString& kind, const QString& context)
{
    ShowBalloonWithTitle(QString(), text, kind, context);
}

void GuiTrayIconUnit::ShowBalloonWithTitle(
    const QString& title, const QString& text, const QString& kind, const QString& context)
{
    // A later "Events.BalloonClicked" handler tells by it which balloon was clicked.
    if (GuiPropertiesUnit* properties = Properties(kProperties))
        properties->SetPropertyVariant(QStringLiteral("BalloonContext"), context);
    QString nativeTitle = title.isEmpty() ? QStringLiteral("Lunetra Internet") : title;
    if (TOVIK_ALARM_IF(nativeTitle.length() > 63))
        nativeTitle.truncate(63);
    QString nativeText = text;
    if (TOVIK_ALARM_IF(nativeText.length() > 255))
        nativeText.truncate(255);
    GetTrayIcon()->showMessage(nativeTitle, nativeText, MessageIconOf(kind), kBalloonTimeoutMs);
}

void GuiTrayIconUnit::HideBalloon()
{
    GetTrayIcon()->showMessage(QString(), QString(), QSystemTrayIcon::Information, kBalloonTimeoutMs);
}

void GuiTrayIconUnit::ShowIcon()
{
    GetTrayIcon()->show();
    if (GuiPropertiesUnit* properties = Properties(kProperties))
        properties->SetPropertyVariant(kIsVisible, true);
}

void GuiTrayIconUnit::HideIcon()
{
    if (!trayIcon_.isNull())
        trayIcon_->hide();
    if (GuiPropertiesUnit* properties = Properties(kProperties))
        properties->SetPropertyVariant(kIsVisible, false);
}

void GuiTrayIconUnit::ShowMenu()
{
    QMenu* menu = Menu();
    if (trayIcon_.isNull() || menu == nullptr)
        return;
    const QRect area = trayIcon_->geometry();
    // Some notification areas do not tell where the icon is: the menu then opens at the pointer.
    const QPoint at =
        area.isEmpty() ? QCursor::pos() : QPoint((area.left() + area.right()) / 2, (area.top() + area.bottom()) / 2);
    menu->popup(at);
    if (GuiPropertiesUnit* properties = Properties(kMenuProperties))
        properties->SetPropertyVariant(kIsVisible, true);
}

void GuiTrayIconUnit::HideMenu()
{
    QMenu* menu = Menu();
    if (menu == nullptr)
        return;
    menu->hide();
    if (GuiPropertiesUnit* properties = Properties(kMenuProperties))
        properties->SetPropertyVariant(kIsVisible, false);
}

void GuiTrayIconUnit::SetIcon(const QIcon& icon) { GetTrayIcon()->setIcon(icon); }

QString GuiTrayIconUnit::ChooseText(const QString& english, const QString& russian)
{
    Localization::LocalizationManager* texts = Localization::LocalizationManager::GetInstance();
    if (texts == nullptr)
        return russian;
    switch (texts->GetLanguage()) {
    case Localization::LANGUAGE_English:
        return english;
    case Localization::LANGUAGE_Russian:
        return russian;
    default:
        TOVIK_UNEXPECTED_SWITCH_VALUE(texts->GetLanguage());
        return russian;
    }
}

QIcon GuiTrayIconUnit::MergeIcons(const QIcon& base, const QIcon& overlay)
{
    QIcon merged;
    for (const QSize& size : base.availableSizes(QIcon::Normal, QIcon::Off)) {
        QPixmap pixmap = base.pixmap(size, QIcon::Normal, QIcon::Off);
        const QPixmap top = overlay.pixmap(size, QIcon::Normal, QIcon::Off);
        if (pixmap.isNull() || top.isNull())
            continue;
        QPainter painter(&pixmap);
        painter.drawPixmap(0, 0, top);
        painter.end();
        merged.addPixmap(pixmap, QIcon::Normal, QIcon::Off);
    }
    return merged;
}

}
}
