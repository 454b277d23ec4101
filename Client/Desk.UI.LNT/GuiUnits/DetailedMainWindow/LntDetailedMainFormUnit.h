#pragma once

#include "GuiUnits/MainWindow/LntMainFormUnit.h"

#include <functional>

#include <QPointer>
#include <QSharedPointer>
#include <QSize>

namespace Tovik {
namespace GuiUnits {
namespace DetailedMainWindow {

// One tab of the detailed window's strip; the widgets are guarded, Qt deletes them with the window.
struct TabInfo
{
    QString Name;
    QPointer<QWidget> TabButton;
    QPointer<QWidget> TabButtonPlaceholder;
    bool IsCreated = false;
    QString NotificationText;
    bool IsNotificationVisible = false;
};

// The unit "App.DetailedForm": builds, skins and wires the detailed main window, follows the state
// properties with its two view areas, and keeps the tab strip below "Tabs" with its notification
// marks; the messages tab, which has no button in the strip, carries its mark on the footer's
// messages button. Its close button hides it; closing the window itself ends the client.
class LntDetailedMainFormUnit : public MainWindow::LntMainFormUnit
{
public:
    static const QSize TabButtonSize;

    explicit LntDetailedMainFormUnit(const QString& id = QStringLiteral("DetailedForm"));
    ~LntDetailedMainFormUnit() override;

    void SwitchToTab(QString tabId);
    void SetTabNotificationVisible(const QString& tabId, bool visible);
    void SetTabNotificationText(QString tabId, QString text);
    bool SetTabButtonText(const QString& tabId, const QString& text);
    void ReloadTab(QString tabId);

protected:
    void LocalizeWindow(
        QWidget* form, Localization::LntLocalizationManager& texts, Localization::LntResourceManager& skin) override;
    void AddWindowActions() override;
    QWidget* CreateWidget() override;
    void InitWidget() override;

private:
    using TabInfoPtr = QSharedPointer<TabInfo>;

    void LoadTabs();
    void InitTabs();
    void CreateTabButton(const TabInfoPtr& tabInfo);
    void UpdateTabHeaderLayout();
    TabInfoPtr FindTab(const QString& tabId) const;
    QString TabTitle(const QString& tabId);
    // Updates the stored mark of a tab and, once the strip exists, its icon.
    void UpdateNotification(const QString& tabId, const std::function<void(TabInfo&, QWidget* icon)>& change);
    // The notification icon over a button's top right corner, shown and titled by the stored mark.
    static QWidget* CreateNotificationIcon(const TabInfo& mark, QWidget* button);

    void Tabs_TabUnitActivating(QString tabPath);
    void Tabs_TabUnitDeactivating(QString tabPath);
    void TabButton_Clicked(QObject* sender);
    void ShowTabNotification(QString tabId) { SetTabNotificationVisible(tabId, true); }
    void HideTabNotification(QString tabId) { SetTabNotificationVisible(tabId, false); }
    void CompactModeButton_Clicked();
    void MessagesButton_Clicked() { SwitchToTab(QStringLiteral("MessagesTab")); }
    void FeedbackButton_Clicked();

    QList<TabInfoPtr> tabInfos_;
    // The unread-messages mark of the messages button, kept while the window does not exist.
    TabInfo messagesMark_;
    QPointer<QWidget> messagesMarkIcon_;
};

}
}
}
