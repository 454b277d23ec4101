#include "GuiUnits/SignalAdapters.h"

#include "GuiUnits/Private/AdapterCalls.h"

#include <QEvent>
#include <QPointer>
#include <QWidget>

// Connects the source's signal to the slot of the same signature and reports a failed connection
// with the statement's text.
#define TOVIK_CONNECT_ADAPTER(source, signature)                                                                       \
    ::Tovik::GuiUnits::Private::CheckConnected(QObject::connect(source, SIGNAL(signature), this, SLOT(signature)),     \
        "QObject::connect(" #source ", SIGNAL(" #signature "), this, SLOT(" #signature "))", __FILE__, __LINE__)

#define TOVIK_PATH_ADAPTER(Class, Source, source, signature)                                                           \
    Class::Class(const QString& unitPath, Source* source)                                                              \
        : QObject(source)                                                                                              \
        , unitPath_(unitPath)                                                                                          \
    {                                                                                                                  \
        TOVIK_CONNECT_ADAPTER(source, signature);                                                                      \
    }

#define TOVIK_DELEGATE_ADAPTER(Class, Source, source, signature)                                                       \
    Class::Class(Source* source, const Handler& handler)                                                               \
        : QObject(source)                                                                                              \
        , handler_(handler)                                                                                            \
    {                                                                                                                  \
        TOVIK_CONNECT_ADAPTER(source, signature);                                                                      \
    }

namespace Tovik {
namespace GuiUnits {

using Private::Call;
using Private::CallEvenWhileDisposing;
using Private::RaiseEvent;

TOVIK_PATH_ADAPTER(ClickedSignalAdapter, QWidget, widget, clicked())
void ClickedSignalAdapter::clicked() { RaiseEvent(unitPath_, "Events.Clicked", {}); }

TOVIK_PATH_ADAPTER(BeforeHidingSignalAdapter, QWidget, widget, beforeHiding())
void BeforeHidingSignalAdapter::beforeHiding() { RaiseEvent(unitPath_, "Events.BeforeHiding", {}); }

TOVIK_PATH_ADAPTER(BeforeRestoringSignalAdapter, QWidget, widget, beforeRestoring())
void BeforeRestoringSignalAdapter::beforeRestoring() { RaiseEvent(unitPath_, "Events.BeforeRestoring", {}); }

TOVIK_PATH_ADAPTER(BeforeActivatingSignalAdapter, QWidget, widget, beforeActivating())
void BeforeActivatingSignalAdapter::beforeActivating() { RaiseEvent(unitPath_, "Events.BeforeActivating", {}); }

TOVIK_PATH_ADAPTER(BeforeClosingSignalAdapter, QWidget, widget, beforeClosing())
void BeforeClosingSignalAdapter::beforeClosing() { RaiseEvent(unitPath_, "Events.BeforeClosing", {}); }

TOVIK_PATH_ADAPTER(BeforeShowingSignalAdapter, QWidget, widget, beforeShowing())
void BeforeShowingSignalAdapter::beforeShowing() { RaiseEvent(unitPath_, "Events.BeforeShowing", {}); }

TOVIK_PATH_ADAPTER(LinkActivatedSignalAdapter, QWidget, widget, linkActivated(const QString&))
void LinkActivatedSignalAdapter::linkActivated(const QString& link)
{
    // The units of the first event may destroy the label and this adapter with it.
    const QString unitPath = unitPath_;
    const QPointer<LinkActivatedSignalAdapter> self(this);
    RaiseEvent(unitPath, "Events.LinkClicked", {QVariant(link)});
    if (!self.isNull())
        RaiseEvent(unitPath, "Events.Clicked", {});
}

TOVIK_PATH_ADAPTER(TextChangedSignalAdapter, QWidget, widget, textChanged(const QString&))
void TextChangedSignalAdapter::textChanged(const QString& text)
{
    RaiseEvent(unitPath_, "Events.TextChanged", {QVariant(text)});
}

TOVIK_PATH_ADAPTER(ReturnPressedSignalAdapter, QWidget, widget, returnPressed())
void ReturnPressedSignalAdapter::returnPressed() { RaiseEvent(unitPath_, "Events.ReturnPressed", {}); }

TOVIK_PATH_ADAPTER(StateChangedSignalAdapter, QWidget, widget, stateChanged(int))
void StateChangedSignalAdapter::stateChanged(int state)
{
    RaiseEvent(unitPath_, "Events.StateChanged", {QVariant(state)});
}

TOVIK_PATH_ADAPTER(TriggeredSignalAdapter, QObject, object, triggered())
void TriggeredSignalAdapter::triggered() { RaiseEvent(unitPath_, "Events.Triggered", {}); }

TOVIK_PATH_ADAPTER(TrayIconActivatedSignalAdapter, QObject, object, activated(QSystemTrayIcon::ActivationReason))
void TrayIconActivatedSignalAdapter::activated(QSystemTrayIcon::ActivationReason reason)
{
    RaiseEvent(unitPath_, "Events.TrayIconActivated", {QVariant(static_cast<int>(reason))});
}

TOVIK_PATH_ADAPTER(MessageClickedSignalAdapter, QObject, object, messageClicked())
void MessageClickedSignalAdapter::messageClicked() { RaiseEvent(unitPath_, "Events.BalloonClicked", {}); }

TOVIK_DELEGATE_ADAPTER(ClickedSignalAdapterDelegate, QWidget, widget, clicked())
void ClickedSignalAdapterDelegate::clicked() { Call(handler_); }

TOVIK_DELEGATE_ADAPTER(ClickedSignalAdapterSenderDelegate, QWidget, widget, clicked())
void ClickedSignalAdapterSenderDelegate::clicked() { Call(handler_, sender()); }

TOVIK_DELEGATE_ADAPTER(BeforeHidingSignalAdapterDelegate, QWidget, widget, beforeHiding())
void BeforeHidingSignalAdapterDelegate::beforeHiding() { Call(handler_); }

TOVIK_DELEGATE_ADAPTER(BeforeRestoringSignalAdapterDelegate, QWidget, widget, beforeRestoring())
void BeforeRestoringSignalAdapterDelegate::beforeRestoring() { Call(handler_); }

TOVIK_DELEGATE_ADAPTER(DeactivatedSignalAdapterDelegate, QWidget, widget, deactivated())
void DeactivatedSignalAdapterDelegate::deactivated() { CallEvenWhileDisposing(handler_); }

TOVIK_DELEGATE_ADAPTER(ResizedSignalAdapterDelegate, QWidget, widget, resized(const QSize&, const QSize&))
void ResizedSignalAdapterDelegate::resized(const QSize& size, const QSize&)
{
    CallEvenWhileDisposing(handler_, size, qobject_cast<QWidget*>(parent()));
}

TOVIK_DELEGATE_ADAPTER(BeforeClosingSignalAdapterDelegate, QWidget, widget, beforeClosing())
void BeforeClosingSignalAdapterDelegate::beforeClosing() { Call(handler_); }

TOVIK_DELEGATE_ADAPTER(LinkActivatedSignalAdapterDelegate, QWidget, widget, linkActivated(const QString&))
void LinkActivatedSignalAdapterDelegate::linkActivated(const QString& link) { Call(handler_, link); }

TOVIK_DELEGATE_ADAPTER(ChangedSignalAdapterDelegate, QObject, obj, changed())
void ChangedSignalAdapterDelegate::changed() { Call(handler_); }

TOVIK_DELEGATE_ADAPTER(TextChangedSignalAdapterDelegate, QWidget, widget, textChanged(const QString&))
void TextChangedSignalAdapterDelegate::textChanged(const QString& text) { Call(handler_, text); }

TOVIK_DELEGATE_ADAPTER(ReturnPressedSignalAdapterDelegate, QWidget, widget, returnPressed())
void ReturnPressedSignalAdapterDelegate::returnPressed() { Call(handler_); }

TOVIK_DELEGATE_ADAPTER(CurrentIndexChangedSignalAdapterDelegate, QWidget, widget, currentIndexChanged(int))
void CurrentIndexChangedSignalAdapterDelegate::currentIndexChanged(int index) { Call(handler_, index); }

TOVIK_DELEGATE_ADAPTER(StateChangedSignalAdapterDelegate, QWidget, widget, stateChanged(int))
void StateChangedSignalAdapterDelegate::stateChanged(int state) { Call(handler_, state); }

TOVIK_DELEGATE_ADAPTER(ActivatedSignalAdapterDelegate, QWidget, widget, activated(int))
void ActivatedSignalAdapterDelegate::activated(int index) { Call(handler_, index); }

TOVIK_DELEGATE_ADAPTER(LinkClickedSignalAdapterDelegate, QWidget, widget, linkClicked(const QUrl&))
void LinkClickedSignalAdapterDelegate::linkClicked(const QUrl& url) { Call(handler_, url); }

TOVIK_DELEGATE_ADAPTER(LoadFinishedSignalAdapterDelegate, QWidget, widget, loadFinished(bool))
void LoadFinishedSignalAdapterDelegate::loadFinished(bool ok) { Call(handler_, ok); }

TOVIK_DELEGATE_ADAPTER(FrameLoadFinishedSignalAdapterDelegate, QObject, object, loadFinished(bool))
void FrameLoadFinishedSignalAdapterDelegate::loadFinished(bool ok) { Call(handler_, sender(), ok); }

TOVIK_DELEGATE_ADAPTER(
    JavaScriptWindowObjectClearedSignalAdapterDelegate, QObject, object, javaScriptWindowObjectCleared())
void JavaScriptWindowObjectClearedSignalAdapterDelegate::javaScriptWindowObjectCleared() { Call(handler_, sender()); }

TOVIK_DELEGATE_ADAPTER(FrameCreatedSignalAdapterDelegate, QObject, object, frameCreated(QWebFrame*))
void FrameCreatedSignalAdapterDelegate::frameCreated(QWebFrame* frame) { Call(handler_, frame); }

TOVIK_DELEGATE_ADAPTER(TabHeaderButtonClickedSignalAdapterDelegate, QWidget, widget, clicked())
void TabHeaderButtonClickedSignalAdapterDelegate::clicked() { Call(handler_, sender()); }

TOVIK_DELEGATE_ADAPTER(TriggeredSignalAdapterDelegate, QObject, object, triggered())
void TriggeredSignalAdapterDelegate::triggered() { Call(handler_, sender()); }

TOVIK_DELEGATE_ADAPTER(
    CustomContextMenuRequestedSignalAdapterDelegate, QObject, object, customContextMenuRequested(const QPoint&))
void CustomContextMenuRequestedSignalAdapterDelegate::customContextMenuRequested(const QPoint& pos)
{
    Call(handler_, pos);
}

TOVIK_DELEGATE_ADAPTER(
    AbstractItemDoubleClickedSignalAdapterDelegate, QObject, object, doubleClicked(const QModelIndex&))
void AbstractItemDoubleClickedSignalAdapterDelegate::doubleClicked(const QModelIndex& index) { Call(handler_, index); }

TOVIK_DELEGATE_ADAPTER(AboutToShowSignalAdapterDelegate, QObject, object, aboutToShow())
void AboutToShowSignalAdapterDelegate::aboutToShow() { Call(handler_); }

TOVIK_DELEGATE_ADAPTER(FinishedSignalAdapterDelegate, QObject, object, finished())
void FinishedSignalAdapterDelegate::finished() { Call(handler_); }

TOVIK_DELEGATE_ADAPTER(ItemSelectionChangedSignalAdapterDelegate, QObject, object, itemSelectionChanged())
void ItemSelectionChangedSignalAdapterDelegate::itemSelectionChanged() { Call(handler_); }

TOVIK_DELEGATE_ADAPTER(ValueChangedSignalAdapterDelegate, QWidget, widget, valueChanged(int))
void ValueChangedSignalAdapterDelegate::valueChanged(int value) { Call(handler_, value); }

HideEventAdapterDelegate::HideEventAdapterDelegate(QWidget* widget, const Handler& handler)
    : QObject(widget)
    , handler_(handler)
{
    if (widget != nullptr)
        widget->installEventFilter(this);
}

bool HideEventAdapterDelegate::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Hide)
        CallEvenWhileDisposing(handler_);
    return false;
}

ResizeEventAdapterDelegate::ResizeEventAdapterDelegate(QWidget* widget, const Handler& handler)
    : QObject(widget)
    , handler_(handler)
{
    if (widget != nullptr)
        widget->installEventFilter(this);
}

bool ResizeEventAdapterDelegate::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize)
        CallEvenWhileDisposing(handler_, watched);
    return false;
}

}
}
