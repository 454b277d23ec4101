// A window's widget tree as a JSON file, for the cold-start benchmark's plain same-content window:
// the probe writes the client's first window and tray menu with it, the plain program rebuilds them
// from the file, and the two trees are compared. Pictures and the application's fonts are written
// beside the file, a picture named by the hash of its pixels.
#pragma once

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QIcon>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMetaObject>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSpacerItem>
#include <QStackedLayout>
#include <QStackedWidget>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTextEdit>
#include <QWidget>

#include <link.h>

namespace WidgetTree {

// The nearest class Qt itself defines: the project's own classes live in a namespace.
inline const QMetaObject* QtClass(const QObject* object)
{
    const QMetaObject* meta = object->metaObject();
    while (meta != nullptr && (meta->className()[0] != 'Q' || QByteArray(meta->className()).contains("::")))
        meta = meta->superClass();
    return meta;
}

inline QString PictureId(const QPixmap& pixmap)
{
    if (pixmap.isNull())
        return QString();
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    QCryptographicHash hash(QCryptographicHash::Md5);
    hash.addData(QByteArray::number(image.width()) + 'x' + QByteArray::number(image.height()));
    for (int y = 0; y < image.height(); ++y)
        hash.addData(reinterpret_cast<const char*>(image.constScanLine(y)), image.width() * 4);
    return QString::fromLatin1(hash.result().toHex().left(16)) + QStringLiteral(".png");
}

// The picture a widget shows or an icon's default pixmap, saved into folder once.
inline QString SavePicture(const QPixmap& pixmap, const QString& folder)
{
    const QString id = PictureId(pixmap);
    if (!id.isEmpty() && !folder.isEmpty() && !QFile::exists(folder + QLatin1Char('/') + id))
        pixmap.save(folder + QLatin1Char('/') + id, "PNG");
    return id;
}

inline QPixmap IconPixmap(const QIcon& icon, QSize size)
{
    if (icon.isNull())
        return QPixmap();
    const QList<QSize> sizes = icon.availableSizes();
    return icon.pixmap(sizes.isEmpty() ? size : sizes.first());
}

inline QJsonArray Size(QSize size) { return {size.width(), size.height()}; }
inline QJsonArray Rect(QRect rect) { return {rect.x(), rect.y(), rect.width(), rect.height()}; }
inline QJsonArray Margins(QMargins m) { return {m.left(), m.top(), m.right(), m.bottom()}; }

// Children a composite widget makes for itself are not part of the tree.
inline bool OwnsItsChildren(const QWidget* widget)
{
    return (qobject_cast<const QAbstractScrollArea*>(widget) != nullptr && qobject_cast<const QScrollArea*>(widget) == nullptr)
        || qobject_cast<const QComboBox*>(widget) != nullptr || qobject_cast<const QTabWidget*>(widget) != nullptr;
}

class Writer
{
public:
    explicit Writer(QString folder) : folder_(std::move(folder)) {}

    QJsonObject Widget(QWidget* widget)
    {
        QJsonObject node;
        node[QStringLiteral("class")] = QLatin1String(widget->metaObject()->className());
        node[QStringLiteral("qt")] = QLatin1String(QtClass(widget)->className());
        QJsonArray chain;
        for (const QMetaObject* meta = widget->metaObject(); meta != QtClass(widget); meta = meta->superClass())
            chain.append(QLatin1String(meta->className()));
        node[QStringLiteral("chain")] = chain;
        node[QStringLiteral("name")] = widget->objectName();
        node[QStringLiteral("hidden")] = widget->isHidden();
        node[QStringLiteral("visible")] = widget->isVisible();
        node[QStringLiteral("font")] = widget->font().toString();
        node[QStringLiteral("setFont")] = widget->testAttribute(Qt::WA_SetFont);
        node[QStringLiteral("styleSheet")] = widget->styleSheet();
        node[QStringLiteral("geometry")] = Rect(widget->geometry());
        node[QStringLiteral("min")] = Size(widget->minimumSize());
        node[QStringLiteral("max")] = Size(widget->maximumSize());
        const QSizePolicy policy = widget->sizePolicy();
        node[QStringLiteral("policy")] = QJsonArray{int(policy.horizontalPolicy()), int(policy.verticalPolicy()),
            policy.horizontalStretch(), policy.verticalStretch()};
        node[QStringLiteral("contentsMargins")] = Margins(widget->contentsMargins());
        node[QStringLiteral("autoFill")] = widget->autoFillBackground();
        node[QStringLiteral("translucent")] = widget->testAttribute(Qt::WA_TranslucentBackground);
        node[QStringLiteral("enabled")] = widget->isEnabled();
        node[QStringLiteral("toolTip")] = widget->toolTip();
        node[QStringLiteral("cursor")] = int(widget->cursor().shape());
        if (widget->isWindow()) {
            node[QStringLiteral("flags")] = int(widget->windowFlags());
            node[QStringLiteral("title")] = widget->windowTitle();
            node[QStringLiteral("windowIcon")] = SavePicture(IconPixmap(widget->windowIcon(), QSize(32, 32)), folder_);
        }
        QString text;
        QString picture;
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            text = label->text();
            picture = SavePicture(label->pixmap(Qt::ReturnByValue), folder_);
            node[QStringLiteral("alignment")] = int(label->alignment());
            node[QStringLiteral("wordWrap")] = label->wordWrap();
            node[QStringLiteral("scaled")] = label->hasScaledContents();
            node[QStringLiteral("textFormat")] = int(label->textFormat());
        } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            text = button->text();
            picture = SavePicture(IconPixmap(button->icon(), button->iconSize()), folder_);
            node[QStringLiteral("iconSize")] = Size(button->iconSize());
            node[QStringLiteral("checkable")] = button->isCheckable();
            node[QStringLiteral("checked")] = button->isChecked();
        } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
            text = edit->text();
            node[QStringLiteral("placeholder")] = edit->placeholderText();
            node[QStringLiteral("echo")] = int(edit->echoMode());
        } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
            text = group->title();
        } else if (auto* rich = qobject_cast<QTextEdit*>(widget)) {
            text = rich->toHtml();
        } else if (auto* plain = qobject_cast<QPlainTextEdit*>(widget)) {
            text = plain->toPlainText();
        } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
            QJsonArray items;
            for (int i = 0; i < combo->count(); ++i)
                items.append(combo->itemText(i));
            node[QStringLiteral("items")] = items;
            node[QStringLiteral("current")] = combo->currentIndex();
            text = combo->currentText();
        } else if (auto* progress = qobject_cast<QProgressBar*>(widget)) {
            node[QStringLiteral("range")] = QJsonArray{progress->minimum(), progress->maximum(), progress->value()};
            node[QStringLiteral("textVisible")] = progress->isTextVisible();
        }
        node[QStringLiteral("text")] = text;
        node[QStringLiteral("picture")] = picture;
        if (auto* frame = qobject_cast<QFrame*>(widget))
            node[QStringLiteral("frame")] = QJsonArray{int(frame->frameShape()), int(frame->frameShadow()), frame->lineWidth()};

        // Children by their place in the tree; the layout names them by that place.
        QList<QWidget*> children;
        if (auto* stack = qobject_cast<QStackedWidget*>(widget)) {
            for (int i = 0; i < stack->count(); ++i)
                children.append(stack->widget(i));
            node[QStringLiteral("current")] = stack->currentIndex();
        } else if (auto* scroll = qobject_cast<QScrollArea*>(widget)) {
            if (scroll->widget() != nullptr)
                children.append(scroll->widget());
            node[QStringLiteral("resizable")] = scroll->widgetResizable();
        } else if (!OwnsItsChildren(widget)) {
            for (QObject* child : widget->children())
                if (child->isWidgetType() && !static_cast<QWidget*>(child)->isWindow())
                    children.append(static_cast<QWidget*>(child));
        }
        QJsonArray childNodes;
        for (QWidget* child : children)
            childNodes.append(Widget(child));
        node[QStringLiteral("children")] = childNodes;
        if (widget->layout() != nullptr && qobject_cast<QStackedWidget*>(widget) == nullptr)
            node[QStringLiteral("layout")] = Layout(widget->layout(), children);
        return node;
    }

    QJsonObject Menu(QMenu* menu)
    {
        QJsonObject node = Widget(menu);
        QJsonArray actions;
        for (QAction* action : menu->actions()) {
            QJsonObject item;
            item[QStringLiteral("text")] = action->text();
            item[QStringLiteral("separator")] = action->isSeparator();
            item[QStringLiteral("enabled")] = action->isEnabled();
            item[QStringLiteral("visible")] = action->isVisible();
            item[QStringLiteral("checkable")] = action->isCheckable();
            item[QStringLiteral("checked")] = action->isChecked();
            item[QStringLiteral("font")] = action->font().toString();
            item[QStringLiteral("picture")] = SavePicture(IconPixmap(action->icon(), QSize(16, 16)), folder_);
            if (action->menu() != nullptr)
                item[QStringLiteral("menu")] = Menu(action->menu());
            actions.append(item);
        }
        node[QStringLiteral("actions")] = actions;
        return node;
    }

    QJsonObject Application()
    {
        QJsonObject node;
        node[QStringLiteral("styleSheet")] = qApp->styleSheet();
        node[QStringLiteral("font")] = QApplication::font().toString();
        // The application's own resources (its fonts and the pictures its style sheets name), as a
        // resource collection file to compile, outside Qt's own.
        QJsonArray fonts;
        QByteArray collection("<RCC><qresource prefix=\"/\">\n");
        QDirIterator it(QStringLiteral(":/"), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (path.startsWith(QLatin1String(":/qt-project.org/")))
                continue;
            const QString relative = path.mid(2);
            if (!folder_.isEmpty()) {
                QDir(folder_).mkpath(QStringLiteral("resources/") + QFileInfo(relative).path());
                QFile::copy(path, folder_ + QStringLiteral("/resources/") + relative);
            }
            collection += "<file alias=\"" + relative.toUtf8() + "\">resources/" + relative.toUtf8() + "</file>\n";
            if (path.endsWith(QLatin1String(".ttf"), Qt::CaseInsensitive) || path.endsWith(QLatin1String(".otf"), Qt::CaseInsensitive))
                fonts.append(path);
        }
        collection += "</qresource></RCC>\n";
        if (!folder_.isEmpty()) {
            QFile file(folder_ + QStringLiteral("/resources.qrc"));
            if (file.open(QIODevice::WriteOnly))
                file.write(collection);
        }
        node[QStringLiteral("fonts")] = fonts;
        // Fonts set per class (QApplication::setFont(font, className)), for the classes the tree holds.
        QJsonObject classFonts;
        for (const char* name : {"QAbstractButton", "QFrame", "QLineEdit", "QLabel", "QWidget", "QMenu"}) {
            const QFont font = QApplication::font(name);
            if (font != QApplication::font())
                classFonts[QLatin1String(name)] = font.toString();
        }
        node[QStringLiteral("classFonts")] = classFonts;
        return node;
    }

private:
    QJsonObject Layout(QLayout* layout, const QList<QWidget*>& children)
    {
        QJsonObject node;
        node[QStringLiteral("qt")] = QLatin1String(QtClass(layout)->className());
        node[QStringLiteral("name")] = layout->objectName();
        node[QStringLiteral("margins")] = Margins(layout->contentsMargins());
        node[QStringLiteral("spacing")] = layout->spacing();
        node[QStringLiteral("sizeConstraint")] = int(layout->sizeConstraint());
        auto* box = qobject_cast<QBoxLayout*>(layout);
        auto* grid = qobject_cast<QGridLayout*>(layout);
        if (box != nullptr)
            node[QStringLiteral("direction")] = int(box->direction());
        if (auto* stack = qobject_cast<QStackedLayout*>(layout))
            node[QStringLiteral("stack")] = QJsonArray{stack->currentIndex(), int(stack->stackingMode())};
        if (grid != nullptr)
            node[QStringLiteral("spacings")] = QJsonArray{grid->horizontalSpacing(), grid->verticalSpacing()};
        QJsonArray items;
        for (int i = 0; i < layout->count(); ++i) {
            QLayoutItem* item = layout->itemAt(i);
            QJsonObject entry;
            if (item->widget() != nullptr)
                entry[QStringLiteral("widget")] = children.indexOf(item->widget());
            else if (item->layout() != nullptr)
                entry[QStringLiteral("layout")] = Layout(item->layout(), children);
            else if (QSpacerItem* spacer = item->spacerItem())
                entry[QStringLiteral("spacer")] = QJsonArray{spacer->sizeHint().width(), spacer->sizeHint().height(),
                    int(spacer->sizePolicy().horizontalPolicy()), int(spacer->sizePolicy().verticalPolicy())};
            entry[QStringLiteral("alignment")] = int(item->alignment());
            if (box != nullptr)
                entry[QStringLiteral("stretch")] = box->stretch(i);
            if (grid != nullptr) {
                int row = 0, column = 0, rows = 0, columns = 0;
                grid->getItemPosition(i, &row, &column, &rows, &columns);
                entry[QStringLiteral("cell")] = QJsonArray{row, column, rows, columns};
            }
            items.append(entry);
        }
        node[QStringLiteral("items")] = items;
        return node;
    }

    QString folder_;
};

// The project's classes of the tree, as style sheets name them in type selectors.
inline QStringList Classes(const QJsonObject& node)
{
    QStringList classes;
    for (const QJsonValue& name : node[QStringLiteral("chain")].toArray())
        classes.append(name.toString().replace(QLatin1String("::"), QLatin1String("--")));
    for (const QJsonValue& child : node[QStringLiteral("children")].toArray())
        classes += Classes(child.toObject());
    return classes;
}

// A program without the project's classes matches their type selectors by a property that lists
// them (PlainWindow sets it on each widget).
inline QString WithoutClasses(QString styleSheet, const QStringList& classes)
{
    for (const QString& name : classes)
        styleSheet.replace(QRegularExpression(QStringLiteral("(?<![\\w-])%1(?![\\w-])").arg(QRegularExpression::escape(name))),
            QStringLiteral("*[skinClass~=\"%1\"]").arg(name));
    return styleSheet;
}

// The tree of a program at its first window: the application, the window and the tray menu.
inline QJsonObject Dump(QWidget* window, QMenu* trayMenu, const QString& folder)
{
    Writer writer(folder);
    QJsonObject root;
    root[QStringLiteral("application")] = writer.Application();
    root[QStringLiteral("window")] = writer.Widget(window);
    if (trayMenu != nullptr)
        root[QStringLiteral("trayMenu")] = writer.Menu(trayMenu);
    QSystemTrayIcon* tray = nullptr;
    for (QObject* object : qApp->findChildren<QSystemTrayIcon*>())
        tray = static_cast<QSystemTrayIcon*>(object);
    for (QWidget* widget : QApplication::topLevelWidgets())
        for (QSystemTrayIcon* icon : widget->findChildren<QSystemTrayIcon*>())
            tray = icon;
    // The libraries loaded at this moment, for the plain window that loads them without calling them.
    QJsonArray libraries;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            if (info->dlpi_name != nullptr && info->dlpi_name[0] != '\0')
                static_cast<QJsonArray*>(data)->append(QString::fromLocal8Bit(info->dlpi_name));
            return 0;
        },
        &libraries);
    root[QStringLiteral("libraries")] = libraries;
    if (tray != nullptr) {
        root[QStringLiteral("trayToolTip")] = tray->toolTip();
        root[QStringLiteral("trayIcon")] = SavePicture(IconPixmap(tray->icon(), QSize(16, 16)), folder);
    }
    return root;
}

}
