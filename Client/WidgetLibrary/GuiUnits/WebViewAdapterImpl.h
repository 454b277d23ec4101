/*
 * Shows a unit's page in a QtWebKit view and builds that view from the unit's properties.
 * CreateWidgetableData makes a parentless CustomWebView and passes it to WebViewAdapterImpl as
 * both widget and view. The adapter's constructor first installs a CustomWebPage, then puts
 * settings, style and link policy on it, but loads nothing itself. From then on handleEvent reacts
 * to the widget events it is given, with dragArmed_ carrying the drag decision from press to
 * release, while the other methods mostly forward to the view, its page or its main frame.
 */
#pragma once

#include "GuiUnits/GuiScriptableUnit.h"
#include "GuiUnits/Private/GuiScriptableUnitWidgetableData.h"
#include "Plugin/InterfaceProvider.h"
#include "System/Assert.h"
#include "System/Lock.h"
#include "System/Logger.h"

#include <QApplication>
#include <QColor>
#include <QFileInfo>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMouseEvent>
#include <QNetworkAccessManager>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QRegularExpression>
#include <QWebElement>
#include <QWebFrame>
#include <QWebHistory>
#include <QWebHitTestResult>
#include <QWebPage>
#include <QWebSettings>
#include <QWebView>

namespace Tovik {
namespace GuiUnits {
namespace Private {

// The web view adapter over a QWebView class: fixes the page's settings and style, passes presses
// and drags on the page's background to the window behind when draggable, keeps transparent pages
// transparent in translucent windows, hands plug-in links to the view and logs the page's console.
template <typename TWebView> class WebViewAdapterImpl : public GuiScriptableUnitWidgetableData::WebViewAdapter
{
public:
    class CustomWebView : public TWebView
    {
    public:
        using TWebView::TWebView;
        ~CustomWebView() override = default;

    protected:
        void paintEvent(QPaintEvent* event) override
        {
            // The attribute belongs to the top-level window, and it is read at each paint, so a
            // change takes effect with the next one.
            if (!this->window()->testAttribute(Qt::WA_TranslucentBackground)) {
                TWebView::paintEvent(event);
                return;
            }
            // The pixmap covers the whole widget, so both use the same coordinates: an update at
            // (10, 20) is rendered at (10, 20) and copied from there without a shift. A new pixmap
            // has undefined content, hence the fill.
            QPixmap pixmap(this->size());
            pixmap.fill(Qt::transparent);
            {
                // The scope ends this painter before the pixmap is drawn from below.
                QPainter pixmapPainter(&pixmap);
                // A new painter starts with default hints; the view's own would otherwise be lost
                // on this path.
                pixmapPainter.setRenderHints(this->renderHints());
                this->page()->mainFrame()->render(&pixmapPainter, event->region());
            }
            QPainter painter(this);
            painter.drawPixmap(event->rect(), pixmap, event->rect());
        }
    };

    class CustomWebPage : public QWebPage
    {
    public:
        CustomWebPage(const QString& name, QObject* parent)
            : QWebPage(parent)
            , name_(name)
            , errorPattern_(QStringLiteral("^\\w*Error:\\s"))
        {
        }
        ~CustomWebPage() override = default;

    protected:
        // Returning false stops the load. The linkClicked signal then leaves the address to
        // whoever is connected to it.
        bool acceptNavigationRequest(QWebFrame* frame, const QNetworkRequest& request, NavigationType type) override
        {
            // Tested before the general check, so these addresses are handed over from any frame
            // and without the refusal warning.
            if (GuiScriptableUnitWidgetableData::IsFlashUrl(request.url())) {
                emit linkClicked(request.url());
                return false;
            }
            if (!GuiScriptableUnitWidgetableData::IsNavigationAllowed(request.url())) {
                TOVIK_LOG_WARN("WebKit (" << name_ << "): Navigation refused: " << request.url().toString());
                // A null frame means the page asked for a new window. A refused address is passed
                // on for that, for the main frame, and for a clicked link or sent form; a child
                // frame that merely loads its own source gets the warning alone.
                if (frame == nullptr || frame == mainFrame() || type == NavigationTypeLinkClicked
                    || type == NavigationTypeFormSubmitted)
                    emit linkClicked(request.url());
                return false;
            }
            // The base class applies the link delegation policy set in the adapter's constructor.
            return QWebPage::acceptNavigationRequest(frame, request, type);
        }

        void javaScriptConsoleMessage(const QString& message, int lineNumber, const QString& sourceId) override
        {
            const QString text = QStringLiteral("WebKit (") + name_ + QStringLiteral("): ")
                + QFileInfo(QUrl(sourceId).path()).fileName() + QStringLiteral("(") + QString::number(lineNumber)
                + QStringLiteral("): ") + message;
            // Matches "Error: x" and "TypeError: x", but not "Load Error: x", as the word
            // characters must run from the start of the message up to "Error:", nor "Error:x",
            // which lacks the space.
            if (errorPattern_.match(message).hasMatch()) {
                TOVIK_LOG_ERROR(text);
                System::Assert::AlarmIfHelperFunction(true, text, TOVIK_SOURCE_FILE_NAME, __LINE__);
            } else {
                TOVIK_LOG_INFO(text);
            }
        }

    private:
        QString name_;
        QRegularExpression errorPattern_;
    };

    WebViewAdapterImpl(
        const QString& url, bool isDraggable, QWidget* widget, TWebView* webView, const QString& backgroundColor)
        : webView_(webView)
        , widget_(widget)
        , name_(QFileInfo(QUrl(url).path()).fileName())
        , url_(url)
        , isDraggable_(isDraggable)
    {
        // This has to come first: the settings, palette, history and main frame used below are
        // those of the view's current page. The view is the page's parent and deletes it.
        webView_->setPage(new CustomWebPage(name_, webView_));
        QWebSettings* settings = webView_->settings();
        settings->setFontFamily(QWebSettings::StandardFont, QStringLiteral("Arial"));
        // Local pages reach no remote address and nothing runs plug-ins.
        settings->setAttribute(QWebSettings::LocalContentCanAccessRemoteUrls, false);
        settings->setAttribute(QWebSettings::PluginsEnabled, false);

        QString body;
        // Only a colour Qt can parse reaches the style sheet, and in the form #rrggbb: "red"
        // becomes #ff0000, and an alpha part is dropped. Empty or unknown text selects the
        // transparent branch.
        const QColor color(backgroundColor);
        if (!backgroundColor.isEmpty() && color.isValid()) {
            body = QStringLiteral("background-color: %1;").arg(color.name());
        } else {
            // WebKit fills the page with the Base brush, so that has to be transparent. Clearing
            // the opaque attribute makes Qt paint what lies behind the view first.
            QPalette palette = webView_->palette();
            palette.setBrush(QPalette::Base, Qt::transparent);
            webView_->page()->setPalette(palette);
            webView_->setAttribute(Qt::WA_OpaquePaintEvent, false);
        }
        // These are user styles, so a page's own rules for the same properties win over them. In
        // the transparent case %1 becomes empty.
        const QString sheet = QStringLiteral("img, a {-webkit-user-drag: none;}\n*:focus {outline: none;}\nbody "
                                             "{-webkit-user-select: none; cursor: default; overflow: hidden; %1}")
                                  .arg(body);
        // Base64 keeps characters such as "#" and "%" in the sheet from being read as URL syntax.
        settings->setUserStyleSheetUrl(QUrl(
            QStringLiteral("data:text/css;charset=utf-8;base64,") + QString::fromLatin1(sheet.toUtf8().toBase64())));

        QWebPage* page = webView_->page();
        page->setLinkDelegationPolicy(QWebPage::DelegateExternalLinks);
        // One item is the current page itself, so there is nothing to go back to.
        page->history()->setMaximumItemCount(1);
        // Without a registered manager the page goes on with its own.
        if (auto* manager = Plugin::InterfaceProvider::GetInterface<QNetworkAccessManager>())
            page->setNetworkAccessManager(manager);
        page->setForwardUnsupportedContent(true);
        widget_->setContextMenuPolicy(Qt::NoContextMenu);
        // Pages start as hidden until setVisibilityState says otherwise. Called from a
        // constructor, the virtual method is this class's own version.
        evaluateJavaScript(GetSetVisibilityStateStmt(false));
    }

    ~WebViewAdapterImpl() override
    {
        // A view with a parent is deleted by that parent. The parent is read here, so the view
        // must still exist when the adapter goes.
        if (webView_->parent() == nullptr)
            delete webView_;
    }

    const QString& getName() const override { return name_; }
    QWidget* getWidget() const override { return widget_; }
    QWebView* getWebView() const override { return webView_; }
    QWebPage* getPage() const override { return webView_->page(); }
    QWebFrame* getMainFrame() const override { return webView_->page()->mainFrame(); }
    const QString& getUrl() const override { return url_; }
    QUrl getRequestedUrl(QObject* frame) const override
    {
        // Null or an object that is not a frame gives an empty address.
        auto* webFrame = qobject_cast<QWebFrame*>(frame);
        return webFrame == nullptr ? QUrl() : webFrame->requestedUrl();
    }
    QUrl getMainFrameUrl() const override { return getMainFrame()->url(); }

    void handleEvent(QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            if (isDraggable_) {
                auto* mouse = static_cast<QMouseEvent*>(event);
                // A left press on an input field disarms dragging, so this press and the moves
                // after it stay with the page. Other buttons leave the state as it was.
                if (mouse->button() == Qt::LeftButton && !IsDragPoint(mouse->pos()))
                    dragArmed_ = false;
                if (dragArmed_)
                    event->ignore();
            }
            break;
        case QEvent::MouseButtonRelease:
            if (isDraggable_ && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
                dragArmed_ = true;
            break;
        case QEvent::MouseMove:
            // The pointer's place is not tested again: what the press decided holds until the left
            // button is released, even when the pointer leaves the element.
            if (isDraggable_ && dragArmed_)
                event->ignore();
            break;
        // Qt sends this event before it looks for a matching shortcut, so these keys work even
        // where the window has a shortcut on them.
        case QEvent::ShortcutOverride: {
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->matches(QKeySequence::Copy)) {
                getPage()->triggerAction(QWebPage::Copy);
            } else if (key->matches(QKeySequence::SelectAll)) {
                // The next test wants Ctrl as the sole modifier: Ctrl+Shift+R does not ask for a
                // reload.
                getPage()->triggerAction(QWebPage::SelectAll);
            } else if (key->modifiers() == Qt::ControlModifier && key->key() == Qt::Key_R) {
                // Held over both the check and the call, so the handlers run under this lock.
                System::Lock lock(reloadRequestedLock_);
                if (!ReloadRequested.IsEmpty())
                    ReloadRequested();
            }
            break;
        }
        case QEvent::Show:
        case QEvent::Hide: {
            System::Lock lock(visibilityChangedLock_);
            if (!VisibilityChanged.IsEmpty())
                VisibilityChanged(event->type() == QEvent::Show);
            break;
        }
        default:
            break;
        }
    }

    // Loading a page clears its window object, so the host has to be added again for each page.
    // The script engine owns the new proxy and deletes it.
    void addHostObject() override
    {
        getMainFrame()->addToJavaScriptWindowObject(
            QStringLiteral("Host"), new GuiScriptableUnitHostProxy(), QWebFrame::ScriptOwnership);
    }
    void postMessage(const QString& message) override { evaluateJavaScript(GetPostMessageStmt(message)); }
    void load() override { webView_->load(QUrl(url_)); }
    void load(const QUrl& url) override { webView_->load(url); }
    void setHtml(const QString& html, const QUrl& baseUrl) override { webView_->setHtml(html, baseUrl); }
    QVariant evaluateJavaScript(const QString& script) override { return getMainFrame()->evaluateJavaScript(script); }
    void setVisibilityState(bool visible) override
    {
        // The engine's own Page Visibility state first (it fires the event where it has one),
        // then the statement for pages of an engine without it.
        getPage()->setVisibilityState(visible ? QWebPage::VisibilityStateVisible : QWebPage::VisibilityStateHidden);
        evaluateJavaScript(GetSetVisibilityStateStmt(visible));
    }

private:
    // The point is relative to the frame's own top left corner.
    static bool IsDragPointInFrame(QWebFrame* frame, const QPoint& point)
    {
        // Scroll bars are not page elements, so they are asked about separately; a press there has
        // to scroll.
        if (frame->scrollBarGeometry(Qt::Vertical).contains(point)
            || frame->scrollBarGeometry(Qt::Horizontal).contains(point))
            return false;
        const QWebHitTestResult hit = frame->hitTestContent(point);
        if (hit.isNull() || hit.element().isNull())
            return true;
        // HTML elements report their tag in upper case. Tags outside this list, links and buttons
        // among them, count as background.
        const QString tag = hit.element().tagName().toLower();
        return tag != QLatin1String("input") && tag != QLatin1String("textarea") && tag != QLatin1String("embed")
            && tag != QLatin1String("object");
    }

    bool IsDragPoint(const QPoint& point) const
    {
        QWebFrame* main = getMainFrame();
        if (!IsDragPointInFrame(main, point))
            return false;
        // A child's geometry is relative to the main frame: for a child at (100, 50) the point
        // (130, 70) becomes (30, 20) inside it. One refusal is enough to keep the press for the
        // page.
        for (QWebFrame* child : main->childFrames()) {
            const QRect geometry = child->geometry();
            if (geometry.contains(point) && !IsDragPointInFrame(child, point - geometry.topLeft()))
                return false;
        }
        return true;
    }

    TWebView* webView_;
    QWidget* widget_;
    QString name_;
    QString url_;
    bool isDraggable_;
    // Starts armed, so moves before the first press are ignored by a draggable view too.
    bool dragArmed_ = true;
};

}

template <typename TWebView> QWidget* GuiScriptableUnit::CreateWidgetableData()
{
    // The data is created once; a repeated call raises the alarm and gives the existing widget.
    if (TOVIK_ALARM_IF(obj_.Get() != NULL))
        return GetWidget();
    auto* data = new Private::GuiScriptableUnitWidgetableData();
    obj_.Set(data);
    const QString backgroundColor = GetProperty<QString>(QStringLiteral("backgroundColor"), QString());
    const QString minFlashVersion = GetProperty<QString>(QStringLiteral("minFlashVersion"), QString());
    const QString url = GetProperty<QString>(QStringLiteral("url"), QString());
    const bool isFlashRequired = GetProperty<bool>(QStringLiteral("isFlashRequired"), false);
    const bool isDraggable = GetProperty<bool>(QStringLiteral("isDraggable"), true);
    const bool isLazy = GetProperty<bool>(QStringLiteral("isLazy"), true);
    data->flashRequired_ = isFlashRequired;
    data->minFlashVersion_ = minFlashVersion;
    using Adapter = Private::WebViewAdapterImpl<TWebView>;
    auto* view = new typename Adapter::CustomWebView(nullptr);
    data->adapter_.reset(new Adapter(url, isDraggable, view, view, backgroundColor));
    // InitAdapter works on adapter_, so the adapter is set first. The argument is the reverse of
    // isLazy: the default, lazy, passes false.
    data->InitAdapter(!isLazy);
    data->SetFlashHtmlPages(
        flashRequiredHtml_, flashDownloadProgressHtml_, flashDownloadCompleteHtml_, flashDownloadErrorHtml_);
    return data->GetWidget();
}

}
}
