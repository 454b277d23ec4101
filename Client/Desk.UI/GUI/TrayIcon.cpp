#include "GUI/TrayIcon.h"

#include "System/Assert.h"

namespace Tovik {
namespace GUI {

namespace {

TrayIcon::Factory& InstalledFactory()
{
    static TrayIcon::Factory factory;
    return factory;
}

}

TrayIcon* TrayIcon::Create()
{
    const Factory& factory = InstalledFactory();
    return factory ? factory() : new SystemTrayIcon();
}

void TrayIcon::SetFactory(const Factory& factory) { InstalledFactory() = factory; }

namespace {

std::function<bool()>& InstalledHostCheck()
{
    static std::function<bool()> check;
    return check;
}

}

bool TrayIcon::IsHostAvailable()
{
    const std::function<bool()>& check = InstalledHostCheck();
    return check ? check() : QSystemTrayIcon::isSystemTrayAvailable();
}

void TrayIcon::SetHostCheck(const std::function<bool()>& check) { InstalledHostCheck() = check; }

SystemTrayIcon::SystemTrayIcon()
    : icon_(new QSystemTrayIcon(this))
{
    TOVIK_ALARM_IF_NOT_EQUAL(
        static_cast<bool>(connect(icon_, &QSystemTrayIcon::activated, this, &TrayIcon::activated)), true);
    TOVIK_ALARM_IF_NOT_EQUAL(
        static_cast<bool>(connect(icon_, &QSystemTrayIcon::messageClicked, this, &TrayIcon::messageClicked)), true);
}

void SystemTrayIcon::setIcon(const QIcon& icon) { icon_->setIcon(icon); }
void SystemTrayIcon::setToolTip(const QString& text) { icon_->setToolTip(text); }
void SystemTrayIcon::setContextMenu(QMenu* menu) { icon_->setContextMenu(menu); }

void SystemTrayIcon::showMessage(
    const QString& title, const QString& text, QSystemTrayIcon::MessageIcon icon, int millisecondsTimeoutHint)
{
    icon_->showMessage(title, text, icon, millisecondsTimeoutHint);
}

void SystemTrayIcon::show() { icon_->show(); }
void SystemTrayIcon::hide() { icon_->hide(); }
bool SystemTrayIcon::isVisible() const { return icon_->isVisible(); }
QRect SystemTrayIcon::geometry() const { return icon_->geometry(); }

}
}
