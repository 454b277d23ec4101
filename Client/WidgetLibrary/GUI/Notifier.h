#pragma once

#include <QObject>
#include <QString>

namespace Tovik {
namespace GUI {

// A desktop notification service. This platform has none: Create gives null, so nothing shows
// notifications through it and messageClicked is never emitted.
class Notifier : public QObject
{
    Q_OBJECT
public:
    explicit Notifier(QObject* parent = nullptr);
    ~Notifier() override;

    static Notifier* Create(QObject* parent);

    // Shows a message; a click on it emits messageClicked.
    virtual void showMessage(const QString& title, const QString& text) = 0;

signals:
    void messageClicked();
};

// Notifiers of other desktops, declared for their signals; not made on this platform.
class GrowlNotifier : public Notifier
{
    Q_OBJECT
public:
    using Notifier::Notifier;

signals:
    void messageTimeout();
};

class NotificationCenterNotifier : public Notifier
{
    Q_OBJECT
public:
    using Notifier::Notifier;
};

}
}
