#pragma once

#include <QIcon>
#include <QObject>
#include <QRect>
#include <QString>
#include <QSystemTrayIcon>

#include <functional>

class QMenu;

namespace Tovik {
namespace GUI {

// The notification-area icon as the tray unit uses it: a QSystemTrayIcon in the client, a recording
// stand-in in tests (installed through SetFactory). Emits the two signals of QSystemTrayIcon that
// the unit's signal adapters listen to.
class TrayIcon : public QObject
{
    Q_OBJECT
public:
    using Factory = std::function<TrayIcon*()>;

    // A new parentless icon from the installed factory.
    static TrayIcon* Create();
    // An empty factory brings back the QSystemTrayIcon one.
    static void SetFactory(const Factory& factory);
    // Whether the desktop has a notification area for the icon: without one a window hidden to
    // the tray could not be found again. The installed check answers, else the desktop.
    static bool IsHostAvailable();
    // An empty check brings back the desktop's answer.
    static void SetHostCheck(const std::function<bool()>& check);

    virtual void setIcon(const QIcon& icon) = 0;
    virtual void setToolTip(const QString& text) = 0;
    virtual void setContextMenu(QMenu* menu) = 0;
    virtual void showMessage(
        const QString& title, const QString& text, QSystemTrayIcon::MessageIcon icon, int millisecondsTimeoutHint) = 0;
    virtual void show() = 0;
    virtual void hide() = 0;
    virtual bool isVisible() const = 0;
    // Empty when the notification area does not tell where the icon is.
    virtual QRect geometry() const = 0;

signals:
    void activated(QSystemTrayIcon::ActivationReason reason);
    void messageClicked();
};

// The client's icon.
class SystemTrayIcon : public TrayIcon
{
    Q_OBJECT
public:
    SystemTrayIcon();

    void setIcon(const QIcon& icon) override;
    void setToolTip(const QString& text) override;
    void setContextMenu(QMenu* menu) override;
    void showMessage(const QString& title, const QString& text, QSystemTrayIcon::MessageIcon icon,
        int millisecondsTimeoutHint) override;
    void show() override;
    void hide() override;
    bool isVisible() const override;
    QRect geometry() const override;

private:
    QSystemTrayIcon* icon_;
};

}
}
