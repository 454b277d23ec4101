// The plain same-content window of the cold-start benchmark: a Qt Widgets program that builds the
// client's first window and tray menu again from the tree the probe wrote (WidgetTree.h) - the same
// Qt classes, names, visibility, fonts, texts, pictures, style sheets and layouts - so that the
// client's start can be set against what that content costs any Qt program.
//   PlainWindow --prepare FOLDER       writes FOLDER/plain.json: FOLDER/tree.json with its style
//                                      sheets as this program sets them, read once before the runs
//   PlainWindow FOLDER                 shows the window of FOLDER/plain.json
//   PlainWindow --compare A.json B.json  prints where two trees differ in class, name, visibility,
//                                      font, text or picture; exit status 1 when they do
#include "WidgetTree.h"

#include <QCheckBox>
#include <QCursor>
#include <QFontDatabase>
#include <QPushButton>
#include <QRadioButton>
#include <QResource>
#include <QTextBrowser>
#include <QToolButton>

#include <cstdio>
#include <ctime>
#include <memory>

namespace {

QString folder;
QStringList classes;

QSize SizeOf(const QJsonValue& value) { return {value[0].toInt(), value[1].toInt()}; }
QMargins MarginsOf(const QJsonValue& value)
{
    return {value[0].toInt(), value[1].toInt(), value[2].toInt(), value[3].toInt()};
}
QPixmap Picture(const QJsonValue& id)
{
    return id.toString().isEmpty() ? QPixmap() : QPixmap(folder + QLatin1Char('/') + id.toString());
}

QWidget* Make(const QString& qt, QWidget* parent)
{
    if (qt == QLatin1String("QLabel"))
        return new QLabel(parent);
    if (qt == QLatin1String("QFrame"))
        return new QFrame(parent);
    if (qt == QLatin1String("QPushButton"))
        return new QPushButton(parent);
    if (qt == QLatin1String("QToolButton"))
        return new QToolButton(parent);
    if (qt == QLatin1String("QCheckBox"))
        return new QCheckBox(parent);
    if (qt == QLatin1String("QRadioButton"))
        return new QRadioButton(parent);
    if (qt == QLatin1String("QLineEdit"))
        return new QLineEdit(parent);
    if (qt == QLatin1String("QComboBox"))
        return new QComboBox(parent);
    if (qt == QLatin1String("QProgressBar"))
        return new QProgressBar(parent);
    if (qt == QLatin1String("QStackedWidget"))
        return new QStackedWidget(parent);
    if (qt == QLatin1String("QScrollArea"))
        return new QScrollArea(parent);
    if (qt == QLatin1String("QGroupBox"))
        return new QGroupBox(parent);
    if (qt == QLatin1String("QTextBrowser"))
        return new QTextBrowser(parent);
    if (qt == QLatin1String("QTextEdit"))
        return new QTextEdit(parent);
    if (qt == QLatin1String("QPlainTextEdit"))
        return new QPlainTextEdit(parent);
    if (qt == QLatin1String("QMenu"))
        return new QMenu(parent);
    // Anything else is told by the comparison.
    return new QWidget(parent);
}

QLayout* BuildLayout(const QJsonObject& node, const QList<QWidget*>& children)
{
    const QString qt = node[QStringLiteral("qt")].toString();
    QLayout* layout = nullptr;
    QBoxLayout* box = nullptr;
    QGridLayout* grid = nullptr;
    QStackedLayout* stack = nullptr;
    if (qt == QLatin1String("QGridLayout"))
        layout = grid = new QGridLayout;
    else if (qt == QLatin1String("QStackedLayout"))
        layout = stack = new QStackedLayout;
    else if (qt == QLatin1String("QHBoxLayout"))
        layout = box = new QHBoxLayout;
    else if (qt == QLatin1String("QVBoxLayout"))
        layout = box = new QVBoxLayout;
    else
        layout = box = new QBoxLayout(QBoxLayout::Direction(node[QStringLiteral("direction")].toInt()));
    layout->setObjectName(node[QStringLiteral("name")].toString());
    layout->setContentsMargins(MarginsOf(node[QStringLiteral("margins")]));
    layout->setSpacing(node[QStringLiteral("spacing")].toInt());
    layout->setSizeConstraint(QLayout::SizeConstraint(node[QStringLiteral("sizeConstraint")].toInt()));
    if (grid != nullptr) {
        grid->setHorizontalSpacing(node[QStringLiteral("spacings")][0].toInt());
        grid->setVerticalSpacing(node[QStringLiteral("spacings")][1].toInt());
    }
    if (stack != nullptr)
        stack->setStackingMode(QStackedLayout::StackingMode(node[QStringLiteral("stack")][1].toInt()));
    for (const QJsonValue& value : node[QStringLiteral("items")].toArray()) {
        const QJsonObject entry = value.toObject();
        const Qt::Alignment alignment(entry[QStringLiteral("alignment")].toInt());
        QLayoutItem* item = nullptr;
        QWidget* widget = nullptr;
        if (entry.contains(QStringLiteral("widget"))) {
            const int index = entry[QStringLiteral("widget")].toInt();
            if (index < 0 || index >= children.size())
                continue;
            widget = children[index];
        } else if (entry.contains(QStringLiteral("layout"))) {
            item = BuildLayout(entry[QStringLiteral("layout")].toObject(), children);
        } else if (entry.contains(QStringLiteral("spacer"))) {
            const QJsonArray s = entry[QStringLiteral("spacer")].toArray();
            item = new QSpacerItem(s[0].toInt(), s[1].toInt(), QSizePolicy::Policy(s[2].toInt()), QSizePolicy::Policy(s[3].toInt()));
        } else {
            continue;
        }
        if (grid != nullptr) {
            const QJsonArray cell = entry[QStringLiteral("cell")].toArray();
            if (widget != nullptr)
                grid->addWidget(widget, cell[0].toInt(), cell[1].toInt(), cell[2].toInt(), cell[3].toInt(), alignment);
            else
                grid->addItem(item, cell[0].toInt(), cell[1].toInt(), cell[2].toInt(), cell[3].toInt(), alignment);
        } else if (box != nullptr) {
            const int stretch = entry[QStringLiteral("stretch")].toInt();
            if (widget != nullptr)
                box->addWidget(widget, stretch, alignment);
            else if (auto* inner = dynamic_cast<QLayout*>(item))
                box->addLayout(inner, stretch);
            else
                box->addItem(item);
        } else if (widget != nullptr) {
            layout->addWidget(widget);
        } else {
            layout->addItem(item);
        }
    }
    if (stack != nullptr)
        stack->setCurrentIndex(node[QStringLiteral("stack")][0].toInt());
    return layout;
}

QWidget* Build(const QJsonObject& node, QWidget* parent)
{
    const QString qt = node[QStringLiteral("qt")].toString();
    QWidget* widget = Make(qt, parent);
    widget->setObjectName(node[QStringLiteral("name")].toString());
    QStringList chain;
    for (const QJsonValue& name : node[QStringLiteral("chain")].toArray())
        chain.append(name.toString().replace(QLatin1String("::"), QLatin1String("--")));
    if (!chain.isEmpty())
        widget->setProperty("skinClass", chain);
    if (node.contains(QStringLiteral("flags")))
        widget->setWindowFlags(Qt::WindowFlags(node[QStringLiteral("flags")].toInt()));
    if (node[QStringLiteral("translucent")].toBool())
        widget->setAttribute(Qt::WA_TranslucentBackground);
    const QString styleSheet = node[QStringLiteral("styleSheet")].toString();
    if (!styleSheet.isEmpty())
        widget->setStyleSheet(styleSheet);
    if (node[QStringLiteral("setFont")].toBool()) {
        QFont font;
        font.fromString(node[QStringLiteral("font")].toString());
        widget->setFont(font);
    }
    if (node.contains(QStringLiteral("min")))
        widget->setMinimumSize(SizeOf(node[QStringLiteral("min")]));
    if (node.contains(QStringLiteral("max")))
        widget->setMaximumSize(SizeOf(node[QStringLiteral("max")]));
    if (node.contains(QStringLiteral("policy"))) {
        const QJsonArray policy = node[QStringLiteral("policy")].toArray();
        QSizePolicy sizePolicy(QSizePolicy::Policy(policy[0].toInt()), QSizePolicy::Policy(policy[1].toInt()));
        sizePolicy.setHorizontalStretch(policy[2].toInt());
        sizePolicy.setVerticalStretch(policy[3].toInt());
        widget->setSizePolicy(sizePolicy);
    }
    const QJsonArray geometry = node[QStringLiteral("geometry")].toArray();
    widget->setGeometry(geometry[0].toInt(), geometry[1].toInt(), geometry[2].toInt(), geometry[3].toInt());
    if (node[QStringLiteral("autoFill")].toBool())
        widget->setAutoFillBackground(true);
    if (!node[QStringLiteral("enabled")].toBool(true))
        widget->setEnabled(false);
    if (!node[QStringLiteral("toolTip")].toString().isEmpty())
        widget->setToolTip(node[QStringLiteral("toolTip")].toString());
    if (node[QStringLiteral("cursor")].toInt() != Qt::ArrowCursor)
        widget->setCursor(Qt::CursorShape(node[QStringLiteral("cursor")].toInt()));
    if (node.contains(QStringLiteral("title")))
        widget->setWindowTitle(node[QStringLiteral("title")].toString());
    if (!node[QStringLiteral("windowIcon")].toString().isEmpty())
        widget->setWindowIcon(QIcon(Picture(node[QStringLiteral("windowIcon")])));
    auto* frame = qobject_cast<QFrame*>(widget);
    if (frame != nullptr && node.contains(QStringLiteral("frame"))) {
        const QJsonArray f = node[QStringLiteral("frame")].toArray();
        frame->setFrameShape(QFrame::Shape(f[0].toInt()));
        frame->setFrameShadow(QFrame::Shadow(f[1].toInt()));
        frame->setLineWidth(f[2].toInt());
    }
    const QString text = node[QStringLiteral("text")].toString();
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        label->setTextFormat(Qt::TextFormat(node[QStringLiteral("textFormat")].toInt()));
        label->setAlignment(Qt::Alignment(node[QStringLiteral("alignment")].toInt()));
        label->setWordWrap(node[QStringLiteral("wordWrap")].toBool());
        label->setScaledContents(node[QStringLiteral("scaled")].toBool());
        if (!text.isEmpty())
            label->setText(text);
        if (!node[QStringLiteral("picture")].toString().isEmpty())
            label->setPixmap(Picture(node[QStringLiteral("picture")]));
    } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        button->setText(text);
        if (!node[QStringLiteral("picture")].toString().isEmpty())
            button->setIcon(QIcon(Picture(node[QStringLiteral("picture")])));
        button->setIconSize(SizeOf(node[QStringLiteral("iconSize")]));
        button->setCheckable(node[QStringLiteral("checkable")].toBool());
        button->setChecked(node[QStringLiteral("checked")].toBool());
    } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        edit->setText(text);
        edit->setPlaceholderText(node[QStringLiteral("placeholder")].toString());
        edit->setEchoMode(QLineEdit::EchoMode(node[QStringLiteral("echo")].toInt()));
    } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
        group->setTitle(text);
    } else if (auto* rich = qobject_cast<QTextEdit*>(widget)) {
        rich->setHtml(text);
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(widget)) {
        plain->setPlainText(text);
    } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        for (const QJsonValue& item : node[QStringLiteral("items")].toArray())
            combo->addItem(item.toString());
        combo->setCurrentIndex(node[QStringLiteral("current")].toInt());
    } else if (auto* progress = qobject_cast<QProgressBar*>(widget)) {
        const QJsonArray range = node[QStringLiteral("range")].toArray();
        progress->setRange(range[0].toInt(), range[1].toInt());
        progress->setValue(range[2].toInt());
        progress->setTextVisible(node[QStringLiteral("textVisible")].toBool());
    }

    QList<QWidget*> children;
    auto* stack = qobject_cast<QStackedWidget*>(widget);
    auto* scroll = qobject_cast<QScrollArea*>(widget);
    for (const QJsonValue& child : node[QStringLiteral("children")].toArray()) {
        QWidget* made = Build(child.toObject(), stack == nullptr && scroll == nullptr ? widget : nullptr);
        if (stack != nullptr)
            stack->addWidget(made);
        else if (scroll != nullptr)
            scroll->setWidget(made);
        children.append(made);
    }
    if (stack != nullptr)
        stack->setCurrentIndex(node[QStringLiteral("current")].toInt());
    if (scroll != nullptr)
        scroll->setWidgetResizable(node[QStringLiteral("resizable")].toBool());
    if (node.contains(QStringLiteral("layout")))
        widget->setLayout(BuildLayout(node[QStringLiteral("layout")].toObject(), children));
    if (node.contains(QStringLiteral("contentsMargins")))
        widget->setContentsMargins(MarginsOf(node[QStringLiteral("contentsMargins")]));
    // Children in the client's stacking order; those not hidden show with their parent.
    for (int i = 0; i < children.size(); ++i) {
        if (stack == nullptr && scroll == nullptr)
            children[i]->raise();
        if (node[QStringLiteral("children")][i][QStringLiteral("hidden")].toBool())
            children[i]->hide();
    }
    return widget;
}

QMenu* BuildMenu(const QJsonObject& node)
{
    auto* menu = static_cast<QMenu*>(Build(node, nullptr));
    for (const QJsonValue& value : node[QStringLiteral("actions")].toArray()) {
        const QJsonObject item = value.toObject();
        if (item[QStringLiteral("separator")].toBool()) {
            menu->addSeparator()->setVisible(item[QStringLiteral("visible")].toBool());
            continue;
        }
        QAction* action = item.contains(QStringLiteral("menu")) ? BuildMenu(item[QStringLiteral("menu")].toObject())->menuAction()
                                                                 : new QAction(menu);
        action->setText(item[QStringLiteral("text")].toString());
        if (!item[QStringLiteral("picture")].toString().isEmpty())
            action->setIcon(QIcon(Picture(item[QStringLiteral("picture")])));
        QFont font;
        font.fromString(item[QStringLiteral("font")].toString());
        if (font != menu->font())
            action->setFont(font);
        action->setCheckable(item[QStringLiteral("checkable")].toBool());
        action->setChecked(item[QStringLiteral("checked")].toBool());
        action->setEnabled(item[QStringLiteral("enabled")].toBool());
        action->setVisible(item[QStringLiteral("visible")].toBool());
        menu->addAction(action);
    }
    return menu;
}

QJsonObject Read(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// Where two trees differ in what the eye and the start's cost follow.
// The first tree's style sheets are compared as the plain program sets them.
int Compare(const QJsonObject& a, const QJsonObject& b, const QString& path)
{
    int differences = 0;
    const QString here = path + QLatin1Char('/') + a[QStringLiteral("name")].toString();
    for (const char* key : {"qt", "name", "visible", "hidden", "font", "text", "picture", "styleSheet"}) {
        const QString field = QLatin1String(key);
        const QJsonValue expected = field == QLatin1String("styleSheet")
            ? QJsonValue(WidgetTree::WithoutClasses(a[field].toString(), classes)) : a[field];
        if (expected != b[field]) {
            std::printf("%s: %s differs: %s | %s\n", qPrintable(here), key,
                qPrintable(QString::fromUtf8(QJsonDocument(QJsonArray{a[field]}).toJson(QJsonDocument::Compact)).left(120)),
                qPrintable(QString::fromUtf8(QJsonDocument(QJsonArray{b[field]}).toJson(QJsonDocument::Compact)).left(120)));
            ++differences;
        }
    }
    if (a[QStringLiteral("layout")][QStringLiteral("qt")] != b[QStringLiteral("layout")][QStringLiteral("qt")]) {
        std::printf("%s: layout differs\n", qPrintable(here));
        ++differences;
    }
    const QJsonArray ac = a[QStringLiteral("children")].toArray();
    const QJsonArray bc = b[QStringLiteral("children")].toArray();
    if (ac.size() != bc.size()) {
        std::printf("%s: %d children | %d\n", qPrintable(here), int(ac.size()), int(bc.size()));
        return differences + 1;
    }
    for (int i = 0; i < ac.size(); ++i)
        differences += Compare(ac[i].toObject(), bc[i].toObject(), here);
    const QJsonArray aa = a[QStringLiteral("actions")].toArray();
    const QJsonArray ba = b[QStringLiteral("actions")].toArray();
    if (aa.size() != ba.size()) {
        std::printf("%s: %d actions | %d\n", qPrintable(here), int(aa.size()), int(ba.size()));
        return differences + 1;
    }
    for (int i = 0; i < aa.size(); ++i)
        for (const char* key : {"text", "separator", "visible", "picture", "font"})
            if (aa[i][QLatin1String(key)] != ba[i][QLatin1String(key)]) {
                std::printf("%s: action %d %s differs\n", qPrintable(here), i, key);
                ++differences;
            }
    return differences;
}

// What the plain program reads: the style sheets as it sets them, without what it does not set and
// what a new widget has anyway (reading the tree is a cost no client has).
QJsonObject Prepared(QJsonObject node)
{
    node[QStringLiteral("styleSheet")] = WidgetTree::WithoutClasses(node[QStringLiteral("styleSheet")].toString(), classes);
    if (!node[QStringLiteral("setFont")].toBool())
        node.remove(QStringLiteral("font"));
    const QJsonValue none[][2] = {{QStringLiteral("class"), QJsonValue()}, {QStringLiteral("visible"), QJsonValue()},
        {QStringLiteral("setFont"), false}, {QStringLiteral("hidden"), false}, {QStringLiteral("translucent"), false},
        {QStringLiteral("autoFill"), false}, {QStringLiteral("enabled"), true}, {QStringLiteral("toolTip"), QString()},
        {QStringLiteral("cursor"), 0}, {QStringLiteral("styleSheet"), QString()}, {QStringLiteral("text"), QString()},
        {QStringLiteral("picture"), QString()}, {QStringLiteral("chain"), QJsonArray()},
        {QStringLiteral("contentsMargins"), QJsonArray{0, 0, 0, 0}}, {QStringLiteral("min"), QJsonArray{0, 0}},
        {QStringLiteral("max"), QJsonArray{QWIDGETSIZE_MAX, QWIDGETSIZE_MAX}},
        {QStringLiteral("policy"), QJsonArray{int(QSizePolicy::Preferred), int(QSizePolicy::Preferred), 0, 0}},
        {QStringLiteral("frame"), QJsonArray{int(QFrame::NoFrame), int(QFrame::Plain), 1}},
        {QStringLiteral("children"), QJsonArray()}};
    for (const auto& entry : none)
        if (entry[1].isUndefined() || node[entry[0].toString()] == entry[1])
            node.remove(entry[0].toString());
    QJsonArray children = node[QStringLiteral("children")].toArray();
    for (int i = 0; i < children.size(); ++i)
        children[i] = Prepared(children[i].toObject());
    if (!children.isEmpty())
        node[QStringLiteral("children")] = children;
    if (node.contains(QStringLiteral("actions"))) {
        QJsonArray actions = node[QStringLiteral("actions")].toArray();
        for (int i = 0; i < actions.size(); ++i)
            if (actions[i].toObject().contains(QStringLiteral("menu"))) {
                QJsonObject action = actions[i].toObject();
                action[QStringLiteral("menu")] = Prepared(action[QStringLiteral("menu")].toObject());
                actions[i] = action;
            }
        node[QStringLiteral("actions")] = actions;
    }
    return node;
}

void UseClassesOf(const QJsonObject& tree)
{
    classes = WidgetTree::Classes(tree[QStringLiteral("window")].toObject()) + WidgetTree::Classes(tree[QStringLiteral("trayMenu")].toObject());
    classes.removeDuplicates();
}

int Count(const QJsonObject& node)
{
    int count = 1;
    for (const QJsonValue& child : node[QStringLiteral("children")].toArray())
        count += Count(child.toObject());
    return count;
}

}

int main(int argc, char** argv)
{
    if (argc == 4 && QByteArray(argv[1]) == "--compare") {
        const QJsonObject a = Read(QString::fromLocal8Bit(argv[2]));
        const QJsonObject b = Read(QString::fromLocal8Bit(argv[3]));
        if (a.isEmpty() || b.isEmpty()) {
            std::fprintf(stderr, "PlainWindow: cannot read both trees\n");
            return 2;
        }
        UseClassesOf(a);
        int differences = 0;
        for (const char* part : {"window", "trayMenu"})
            differences += Compare(a[QLatin1String(part)].toObject(), b[QLatin1String(part)].toObject(), QString());
        if (a[QStringLiteral("trayIcon")] != b[QStringLiteral("trayIcon")])
            ++differences;
        std::printf("%d widgets compared, %d differences\n",
            Count(a[QStringLiteral("window")].toObject()) + Count(a[QStringLiteral("trayMenu")].toObject()), differences);
        return differences == 0 ? 0 : 1;
    }
    if (argc == 3 && QByteArray(argv[1]) == "--prepare") {
        const QString from = QString::fromLocal8Bit(argv[2]);
        QJsonObject tree = Read(from + QStringLiteral("/tree.json"));
        if (tree.isEmpty()) {
            std::fprintf(stderr, "PlainWindow: no tree in %s\n", argv[2]);
            return 2;
        }
        UseClassesOf(tree);
        QJsonObject application = tree[QStringLiteral("application")].toObject();
        application[QStringLiteral("styleSheet")] =
            WidgetTree::WithoutClasses(application[QStringLiteral("styleSheet")].toString(), classes);
        tree[QStringLiteral("application")] = application;
        for (const char* part : {"window", "trayMenu"})
            tree[QLatin1String(part)] = Prepared(tree[QLatin1String(part)].toObject());
        tree.remove(QStringLiteral("libraries"));
        QFile file(from + QStringLiteral("/plain.json"));
        if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(tree).toJson(QJsonDocument::Compact)) < 0) {
            std::fprintf(stderr, "PlainWindow: cannot write %s/plain.json\n", argv[2]);
            return 2;
        }
        return 0;
    }
    if (argc != 2) {
        std::fprintf(stderr, "usage: PlainWindow FOLDER | --prepare FOLDER | --compare A.json B.json\n");
        return 2;
    }
    QApplication app(argc, argv);
    folder = QString::fromLocal8Bit(argv[1]);
    // Reading the tree is this program's alone: its CPU seconds go to the file
    // LUNETRA_PLAIN_READ_CPU names, for the benchmark to take off.
    const std::clock_t before = std::clock();
    const QJsonObject tree = Read(folder + QStringLiteral("/plain.json"));
    const QString readCost = qEnvironmentVariable("LUNETRA_PLAIN_READ_CPU");
    if (!readCost.isEmpty()) {
        QFile file(readCost);
        if (file.open(QIODevice::WriteOnly))
            file.write(QByteArray::number(double(std::clock() - before) / CLOCKS_PER_SEC, 'f', 6));
    }
    if (tree.isEmpty()) {
        std::fprintf(stderr, "PlainWindow: no tree in %s\n", argv[1]);
        return 2;
    }
    const QJsonObject application = tree[QStringLiteral("application")].toObject();
    // The client's resources, compiled from what the probe wrote (resources.qrc); its fonts are
    // registered over the resource's bytes as the client does.
    QResource::registerResource(folder + QStringLiteral("/resources.rcc"));
    for (const QJsonValue& font : application[QStringLiteral("fonts")].toArray()) {
        const QResource resource(font.toString());
        if (resource.isValid() && resource.compressionAlgorithm() == QResource::NoCompression && resource.data() != nullptr)
            QFontDatabase::addApplicationFontFromData(
                QByteArray::fromRawData(reinterpret_cast<const char*>(resource.data()), int(resource.size())));
        else
            QFontDatabase::addApplicationFont(font.toString());
    }
    QFont applicationFont;
    applicationFont.fromString(application[QStringLiteral("font")].toString());
    QApplication::setFont(applicationFont);
    const QJsonObject classFonts = application[QStringLiteral("classFonts")].toObject();
    for (auto it = classFonts.begin(); it != classFonts.end(); ++it) {
        QFont font;
        font.fromString(it.value().toString());
        QApplication::setFont(font, it.key().toLatin1().constData());
    }
    app.setStyleSheet(application[QStringLiteral("styleSheet")].toString());

    std::unique_ptr<QWidget> window(Build(tree[QStringLiteral("window")].toObject(), nullptr));
    std::unique_ptr<QMenu> menu(BuildMenu(tree[QStringLiteral("trayMenu")].toObject()));
    // A tray icon the probe cannot reach (one without a parent) shows the window's icon.
    const QString trayIcon = tree[QStringLiteral("trayIcon")].toString();
    QSystemTrayIcon tray(trayIcon.isEmpty() ? window->windowIcon() : QIcon(Picture(trayIcon)));
    tray.setToolTip(tree[QStringLiteral("trayToolTip")].toString());
    tray.setContextMenu(menu.get());
    tray.show();
    window->show();
    return app.exec();
}
