/*
 * Stands in for the tray icon in tests: Install sets a factory that makes these objects, the unit
 * under test calls them, and the test reads what was recorded or sends signals back through
 * Activate and ClickMessage.
 */
#pragma once

#include "GUI/TrayIcon.h"

#include <QMenu>
#include <QPointer>
#include <QStringList>

// The tray layer for tests: records what the unit asks of it, one line per call, and reports the
// geometry it is given.
class RecordingTrayIcon : public Tovik::GUI::TrayIcon
{
public:
    struct Message
    {
        QString title;
        QString text;
        QSystemTrayIcon::MessageIcon icon;
        int timeout;
    };

    // Installs the factory; the made icons land in `made`.
    static void Install(QList<QPointer<RecordingTrayIcon>>& made)
    {
        // The list is captured by reference, so it must live as long as the factory can be called.
        // Its QPointer entries become null when an icon is deleted.
        Tovik::GUI::TrayIcon::SetFactory([&made] {
            auto* icon = new RecordingTrayIcon();
            made.append(icon);
            return icon;
        });
    }

    void setIcon(const QIcon& icon) override
    {
        icon_ = icon;
        // Icon changes share one list with show and hide, so a test can check their order.
        // Tooltip, menu and messages are kept in their own fields.
        calls.append(QStringLiteral("setIcon"));
    }
    void setToolTip(const QString& text) override { toolTip = text; }
    void setContextMenu(QMenu* menu) override { contextMenu = menu; }
    void showMessage(const QString& title, const QString& text, QSystemTrayIcon::MessageIcon icon, int timeout) override
    {
        messages.append({title, text, icon, timeout});
    }
    void show() override
    {
        visible_ = true;
        calls.append(QStringLiteral("show"));
    }
    void hide() override
    {
        visible_ = false;
        calls.append(QStringLiteral("hide"));
    }
    bool isVisible() const override { return visible_; }
    QRect geometry() const override { return geometry_; }

    void Activate(QSystemTrayIcon::ActivationReason reason) { emit activated(reason); }
    void ClickMessage() { emit messageClicked(); }

    QStringList calls;
    QString toolTip;
    QPointer<QMenu> contextMenu;
    QList<Message> messages;
    // Set by the test and null until then.
    QRect geometry_;
    QIcon icon_;

private:
    bool visible_ = false;
};
