#pragma once

#include "System/Delegate.h"

#include <QModelIndex>
#include <QObject>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QSystemTrayIcon>
#include <QUrl>

class QEvent;
class QWebFrame;
class QWidget;

namespace Tovik {
namespace GuiUnits {

// Signal adapters: made on the heap with the watched object as their Qt parent, and never kept.
// A path adapter runs the event units under its path + "." + an event node on every emission; a
// delegate adapter calls its delegate (never an empty one). Both ignore signals once the unit
// tree is being disposed, except DeactivatedSignalAdapterDelegate, ResizedSignalAdapterDelegate
// and the two event adapters at the end.

class ClickedSignalAdapter : public QObject
{
    Q_OBJECT
public:
    ClickedSignalAdapter(const QString& unitPath, QWidget* widget);

private slots:
    void clicked();

private:
    QString unitPath_;
};

class BeforeHidingSignalAdapter : public QObject
{
    Q_OBJECT
public:
    BeforeHidingSignalAdapter(const QString& unitPath, QWidget* widget);

private slots:
    void beforeHiding();

private:
    QString unitPath_;
};

class BeforeRestoringSignalAdapter : public QObject
{
    Q_OBJECT
public:
    BeforeRestoringSignalAdapter(const QString& unitPath, QWidget* widget);

private slots:
    void beforeRestoring();

private:
    QString unitPath_;
};

class BeforeActivatingSignalAdapter : public QObject
{
    Q_OBJECT
public:
    BeforeActivatingSignalAdapter(const QString& unitPath, QWidget* widget);

private slots:
    void beforeActivating();

private:
    QString unitPath_;
};

class BeforeClosingSignalAdapter : public QObject
{
    Q_OBJECT
public:
    BeforeClosingSignalAdapter(const QString& unitPath, QWidget* widget);

private slots:
    void beforeClosing();

private:
    QString unitPath_;
};

class BeforeShowingSignalAdapter : public QObject
{
    Q_OBJECT
public:
    BeforeShowingSignalAdapter(const QString& unitPath, QWidget* widget);

private slots:
    void beforeShowing();

private:
    QString unitPath_;
};

class LinkActivatedSignalAdapter : public QObject
{
    Q_OBJECT
public:
    LinkActivatedSignalAdapter(const QString& unitPath, QWidget* widget);

private slots:
    void linkActivated(const QString& link);

private:
    QString unitPath_;
};

class TextChangedSignalAdapter : public QObject
{
    Q_OBJECT
public:
    TextChangedSignalAdapter(const QString& unitPath, QWidget* widget);

private slots:
    void textChanged(const QString& text);

private:
    QString unitPath_;
};

class ReturnPressedSignalAdapter : public QObject
{
    Q_OBJECT
public:
    ReturnPressedSignalAdapter(const QString& unitPath, QWidget* widget);

private slots:
    void returnPressed();

private:
    QString unitPath_;
};

class StateChangedSignalAdapter : public QObject
{
    Q_OBJECT
public:
    StateChangedSignalAdapter(const QString& unitPath, QWidget* widget);

private slots:
    void stateChanged(int state);

private:
    QString unitPath_;
};

class TriggeredSignalAdapter : public QObject
{
    Q_OBJECT
public:
    TriggeredSignalAdapter(const QString& unitPath, QObject* object);

private slots:
    void triggered();

private:
    QString unitPath_;
};

class TrayIconActivatedSignalAdapter : public QObject
{
    Q_OBJECT
public:
    TrayIconActivatedSignalAdapter(const QString& unitPath, QObject* object);

private slots:
    void activated(QSystemTrayIcon::ActivationReason reason);

private:
    QString unitPath_;
};

class MessageClickedSignalAdapter : public QObject
{
    Q_OBJECT
public:
    MessageClickedSignalAdapter(const QString& unitPath, QObject* object);

private slots:
    void messageClicked();

private:
    QString unitPath_;
};

class ClickedSignalAdapterDelegate : public QObject
{
    Q_OBJECT
public:
    using Handler = System::Delegate<void()>;
    ClickedSignalAdapterDelegate(QWidget* widget, const Handler& handler);

private slots:
    void clicked();

private:
    Handler handler_;
};

class ClickedSignalAdapterSenderDelegate : public QObject
{
    Q_OBJECT
public:
    using Handler = System::Delegate<void(QObject*)>;
    ClickedSignalAdapterSenderDelegate(QWidget* widget, const Handler& handler);

private slots:
    void clicked();

private:
    Handler handler_;
};

class BeforeHidingSignalAdapterDelegate : public QObject
{
    Q_OBJECT
public:
    using Handler = System::Delegate<void()>;
    BeforeHidingSignalAdapterDelegate(QWidget* widget, const Handler& handler);

private slots:
    void beforeHiding();

private:
    Handler handler_;
};

class BeforeRestoringSignalAdapterDelegate : public QObject
{
    Q_OBJECT
public:
    using Handler = System::Delegate<void()>;
    BeforeRestoringSignalAdapterDelegate(QWidget* widget, const Handler& handler);

private slots:
    void beforeRestoring();

private:
    Handler handler_;
};

class DeactivatedSignalAdapterDelegate : public QObject
{
    Q_OBJECT
public:
    using Handler = System::Delegate<void()>;
    DeactivatedSignalAdapterDelegate(QWidget* widget, const Handler& handler);

private slots:
    void deactivated();

private:
    Handler handler_;
};

class ResizedSignalAdapterDelegate : public QObject
{
    Q_OBJECT
public:
    using Handler = System::Delegate<void(const QSize&, QWidget*)>;
    ResizedSignalAdapterDelegate(QWidget* widget, const Handler& handler);

private slots:
    void resized(const QSize& size, const QSize&);

private:
    Handler handler_;
};

class BeforeClosingSignalAdapterDelegate : public QObject
{
    Q_OBJECT
public:
    using Handler = System::Delegate<void()>;
    BeforeClosingSignalAdapterDelegate(QWidget* widget, const Handler& handler);

private slots:
    void beforeClosing();

private:
    Handler handler_;
};

class LinkActivatedSignalAdapterDelegate : public QObject
{
    Q_OBJECT
public:
    using Handler = System::Delegate<void(const QString&)>;
    LinkActivatedSignalAdapterDelegate(QWidget* widget, const Handler& handler);

private slots:
    void linkActivated(const QString& link);

private:
    Handler handler_;
};

class ChangedSignalAdapterDelegate : public QObject
{
    Q_OBJECT
public:
    using Handler = System::Delegate<void()>;
    ChangedSignalAdapterDelegate(QObject* obj, const Handler& handler);

private slots:
    void changed();

private:
    Handler handler_;
};

class TextChangedSignalAdapterDelegate : public QObject
{
    Q_OBJECT
public:
    using Handler = System::Delegate<void(const QString&)>;
    TextChangedSignalAdapterDelegate(QWidget* widget, const Handler& handler);

private slots:
    void textChanged(const QString& text);

private:
    Handler handler_;
};

class ReturnPressedSignalAdapterDelegate : public QObject
{
    Q_OBJECT
public:
    using Handler = System::Delegate<void()>;
    ReturnPressedSignalAdapterDelegate(QWidget* widget, const Handler& handler);

private slots:
    void returnPressed();

private:
    Handler handler_;
};

class CurrentIndexChangedSignalAdapterDelegate : public QObject
{
    Q_OBJECT
public:
    using Handler = System::Delegate<void(int)>;
    CurrentIndexChangedSignalAdapterDelegate(QWidget* widget, const Handler& handler);

private slots:
    void currentIndexChanged(int index);

private:
    Handler handler_;
};

class StateChangedSignalAdapterDelegate : public QObject
{
    Q_OBJECT
public:
    using Handler = System::Delegate<void(int)>;
    StateChangedSignalAdapterDelegate(QWidget* widget, const Handler& handler);

private slots:
    void stateChanged(int state);

private:
    Handler handler_;
};

class ActivatedSignalAdapterDelegate : public QObject
{
    Q_OBJECT
public:
    using Handler = System::Delegate<void(int)>;
    ActivatedSignalAdapterDelegate(QWidget* widget, const Handler& handler);

private slots:
    void activated(int index);

private:
    Handler handler_;
};

class LinkClickedSignalAdapterDelegate : public QObject
{
    Q_OBJECT
public:
    using Handler = System::Delegate<void(const QUrl&)>;
    LinkClickedSignalAdapterDelegate(QWidget* widget, const Handler& handler);

private slots:
    void linkClicked(const QUrl& url);

private:
    Handler handler_;
};

class LoadFinishedSignalAdapterDelegate : public QObject
{
    Q_OBJECT
public:
    using Handler = System::Delegate<void(bool)>;
    LoadFinishedSignalAdapterDelegate(QWidget* widget, const Handler& handler);

private slots:
    void loadFinished(bool ok);

private:
    Handler handler_;
};

class FrameLoadFinishedSignalAdapterDelegate : public QObject
{
    Q_OBJECT
public:
    using Handler = System::Delegate<void(QObject*, bool)>;
    FrameLoadFinishedSignalAdapterDelegate(QObject* object, const Handler& handler);

private slots:
    void loadFinished(bool ok);

private:
    Handler handler_;
};

class JavaScriptWindowObjectClearedSignalAdapterDelegate : public QObject
{
    Q_OBJECT
public:
    using Handler = System::Delegate<void(QObject*)>;
    JavaScriptWindowObjectClearedSignalAdapterDelegate(QObject* object, const Handler& handler);

private slots:
    void javaScriptWindowObjectCleared();

private:
    Handler handler_;
};

class FrameCreatedSignalAdapterDelegate : public QObject
{
    Q_OBJECT
public:
    using Handler = System::Delegate<void(QWebFrame*)>;
    FrameCreatedSignalAdapterDelegate(QObject* object, const Handler& handler);

private slots:
    void frameCreated(QWebFrame* frame);

private:
    Handler handler_;
};

class TabHeaderButtonClickedSignalAdapterDelegate : public QObject
{
    Q_OBJECT
public:
    using Handler = System::Delegate<void(QObject*)>;
    TabHeaderButtonClickedSignalAdapterDelegate(QWidget* widget, const Handler& handler);

private slots:
    void clicked();

private:
    Handler handler_;
};

class TriggeredSignalAdapterDelegate : public QObject
{
    Q_OBJECT
public:
    using Handler = System::Delegate<void(QObject*)>;
    TriggeredSignalAdapterDelegate(QObject* object, const Handler& handler);

private slots:
    void triggered();

private:
    Handler handler_;
};

class CustomContextMenuRequestedSignalAdapterDelegate : public QObject
{
    Q_OBJECT
public:
    using Handler = System::Delegate<void(const QPoint&)>;
    CustomContextMenuRequestedSignalAdapterDelegate(QObject* object, const Handler& handler);

private slots:
    void customContextMenuRequested(const QPoint& pos);

private:
    Handler handler_;
};

class AbstractItemDoubleClickedSignalAdapterDelegate : public QObject
{
    Q_OBJECT
public:
    using Handler = System::Delegate<void(const QModelIndex&)>;
    AbstractItemDoubleClickedSignalAdapterDelegate(QObject* object, const Handler& handler);

private slots:
    void doubleClicked(const QModelIndex& index);

private:
    Handler handler_;
};

class AboutToShowSignalAdapterDelegate : public QObject
{
    Q_OBJECT
public:
    using Handler = System::Delegate<void()>;
    AboutToShowSignalAdapterDelegate(QObject* object, const Handler& handler);

private slots:
    void aboutToShow();

private:
    Handler handler_;
};

class FinishedSignalAdapterDelegate : public QObject
{
    Q_OBJECT
public:
    using Handler = System::Delegate<void()>;
    FinishedSignalAdapterDelegate(QObject* object, const Handler& handler);

private slots:
    void finished();

private:
    Handler handler_;
};

class ItemSelectionChangedSignalAdapterDelegate : public QObject
{
    Q_OBJECT
public:
    using Handler = System::Delegate<void()>;
    ItemSelectionChangedSignalAdapterDelegate(QObject* object, const Handler& handler);

private slots:
    void itemSelectionChanged();

private:
    Handler handler_;
};

class ValueChangedSignalAdapterDelegate : public QObject
{
    Q_OBJECT
public:
    using Handler = System::Delegate<void(int)>;
    ValueChangedSignalAdapterDelegate(QWidget* widget, const Handler& handler);

private slots:
    void valueChanged(int value);

private:
    Handler handler_;
};

class HideEventAdapterDelegate : public QObject
{
    Q_OBJECT
public:
    using Handler = System::Delegate<void()>;
    HideEventAdapterDelegate(QWidget* widget, const Handler& handler);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Handler handler_;
};

class ResizeEventAdapterDelegate : public QObject
{
    Q_OBJECT
public:
    using Handler = System::Delegate<void(QObject*)>;
    ResizeEventAdapterDelegate(QWidget* widget, const Handler& handler);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Handler handler_;
};

}
}
