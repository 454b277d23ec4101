#include "LayoutCheck.h"

#include "GUI/ButtonBase.h"
#include "GUI/ProgressAnimationLabel.h"
#include "GuiUnits/GuiPropertiesUnit.h"
#include "GuiUnits/GuiUnitsTree.h"
#include "GuiUnits/GuiUnitsTreeNode.h"
#include "Localization/LocalizationProperty.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QFontInfo>
#include <QHash>
#include <QHelpEvent>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QImage>
#include <QItemDelegate>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMap>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSet>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOption>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>
#include <QToolTip>
#include <QTreeView>
#include <QtMath>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <typeinfo>
#include <vector>

namespace {

// Which pixels of a widget are letters, found once for all the texts that come and go together.
struct GlyphMasks
{
    bool made = false;
    QImage core;
    QImage grown;
};

// A text drawn by one widget: what it says, in which font, where it is drawn and where it may be
// drawn (both in the widget's coordinates), and how to see it without the text: either the widget
// takes it away for a moment (show), or the paint code draws the text's place with and without it
// (paint, full-size pictures in the widget's coordinates).
struct TextItem
{
    QWidget* widget = nullptr;
    QString text;
    QFont font;
    QRect drawn;
    QRect room;
    bool wraps = false;
    bool oneLine = false;
    bool caption = false;
    // An item view shortens what does not fit with an ellipsis (elides); a cell it shortens (cut)
    // shows its whole text on demand, as a tooltip at the cell.
    bool elides = false;
    bool cut = false;
    QPointer<QAbstractItemView> view;
    QPoint cell;
    // The item view's column a cell's text is in (-1 for any other text): a column that cuts every
    // one of its cells is too narrow, whatever its tooltips say.
    const QAbstractItemView* columnOf = nullptr;
    int column = -1;
    // Text in an editor keeps clear of its box's edge, where a rounded corner or border is drawn.
    QAbstractScrollArea* box = nullptr;
    // Drawn by the widget's own paint code: what it paints of the text is what has to fit.
    bool painted = false;
    // A part of the widget the text keeps clear of (a list's drop-down button), in its coordinates.
    QRect keepClearOf;
    // Where a view that scrolls shows its items (in the widget's coordinates): what runs out of it
    // is scrolled out of sight, not cut by the layout.
    QRect scrollsIn;
    std::function<void(bool shown)> show;
    std::function<void(QImage* with, QImage* without)> paint;
    std::shared_ptr<GlyphMasks> masks = std::make_shared<GlyphMasks>();
};

std::vector<PaintedTextReader>& Readers()
{
    static std::vector<PaintedTextReader> readers;
    return readers;
}

double Channel(int value)
{
    const double c = value / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double Luminance(QRgb c)
{
    return 0.2126 * Channel(qRed(c)) + 0.7152 * Channel(qGreen(c)) + 0.0722 * Channel(qBlue(c));
}

// A message's pieces put into its places in one pass: a piece that holds a "%" (an address's
// "%3A") is shown as it is, not taken for a place of the next piece.
QString Said(const QString& format, const QStringList& pieces)
{
    static const QRegularExpression place(QStringLiteral("%([0-9]+)"));
    QString said;
    int from = 0;
    for (auto match = place.globalMatch(format); match.hasNext();) {
        const auto found = match.next();
        const int index = found.captured(1).toInt() - 1;
        said += format.mid(from, found.capturedStart() - from);
        said += index >= 0 && index < pieces.size() ? pieces.at(index) : found.captured();
        from = found.capturedEnd();
    }
    return said + format.mid(from);
}

template <typename T> QString Text(T number) { return QString::number(number); }

QString Hex(QRgb c)
{
    return QStringLiteral("#%1").arg(c & 0xFFFFFF, 6, 16, QLatin1Char('0')).toUpper();
}

QString PathOf(const QWidget* widget, const QWidget* root)
{
    QStringList parts;
    for (const QWidget* w = widget; w != nullptr; w = w->parentWidget()) {
        parts.prepend(w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName());
        if (w == root)
            break;
    }
    return parts.join(QLatin1Char('/'));
}

QString Describe(const TextItem& item, const QWidget* root)
{
    return QStringLiteral("%1 \"%2\"").arg(PathOf(item.widget, root), item.text);
}

// The widget's place in the window, cut by every ancestor: what of it can be seen at all.
QRect VisibleRect(const QWidget* widget, const QWidget* root)
{
    if (widget == root)
        return root->rect();
    QRect visible(widget->mapTo(root, QPoint(0, 0)), widget->size());
    for (const QWidget* a = widget->parentWidget(); a != nullptr && a != root; a = a->parentWidget())
        visible &= QRect(a->mapTo(root, QPoint(0, 0)), a->size());
    return visible & root->rect();
}

// The first ancestor whose edge cuts the rectangle (in the window's coordinates), or null.
const QWidget* CuttingAncestor(const QWidget* widget, const QRect& rect, const QWidget* root)
{
    if (widget == root || rect.isEmpty())
        return nullptr;
    for (const QWidget* a = widget->parentWidget(); a != nullptr; a = a->parentWidget()) {
        const QRect place = a == root ? root->rect() : QRect(a->mapTo(root, QPoint(0, 0)), a->size());
        if (!place.contains(rect))
            return a;
        if (a == root)
            break;
    }
    return nullptr;
}

bool IsAncestor(const QWidget* ancestor, const QWidget* widget)
{
    for (const QWidget* w = widget->parentWidget(); w != nullptr; w = w->parentWidget())
        if (w == ancestor)
            return true;
    return false;
}

// Whether `upper` is painted after (over) `lower`: siblings paint in the order of their parent's
// children list, which raise() and lower() reorder.
bool PaintsOver(const QWidget* upper, const QWidget* lower)
{
    QList<const QWidget*> upperChain;
    for (const QWidget* w = upper; w != nullptr; w = w->parentWidget())
        upperChain.prepend(w);
    QList<const QWidget*> lowerChain;
    for (const QWidget* w = lower; w != nullptr; w = w->parentWidget())
        lowerChain.prepend(w);
    int i = 0;
    while (i < upperChain.size() && i < lowerChain.size() && upperChain[i] == lowerChain[i])
        ++i;
    if (i == 0 || i >= upperChain.size() || i >= lowerChain.size())
        return false;
    const QObjectList& siblings = upperChain[i - 1]->children();
    return siblings.indexOf(const_cast<QWidget*>(upperChain[i])) > siblings.indexOf(const_cast<QWidget*>(lowerChain[i]));
}

QString WithoutMnemonics(QString text)
{
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return text;
}

// Qt elides with the ellipsis character; three full stops are a text's own ("Scanning...").
bool IsElided(const QString& text)
{
    return text.contains(QChar(0x2026));
}

bool IsCaption(const QString& text)
{
    const QString trimmed = text.trimmed();
    return trimmed.size() > 1 && trimmed.endsWith(QLatin1Char(':'));
}

bool LabelShowsPicture(const QLabel* label)
{
    return !label->pixmap(Qt::ReturnByValue).isNull() || label->movie() != nullptr;
}

bool MakeLabelItem(QLabel* label, TextItem* item)
{
    const QString text = label->text();
    if (text.isEmpty() || LabelShowsPicture(label))
        return false;
    const int margin = label->margin();
    QRect room = label->contentsRect().adjusted(margin, margin, -margin, -margin);
    const Qt::Alignment alignment = QStyle::visualAlignment(label->layoutDirection(), label->alignment());
    // The indent moves the text off the edge it is aligned to, as QLabel draws it.
    int indent = label->indent();
    if (indent < 0 && label->frameWidth() > 0)
        indent = label->fontMetrics().horizontalAdvance(QLatin1Char('x')) / 2;
    if (indent > 0) {
        if (alignment & Qt::AlignLeft)
            room.setLeft(room.left() + indent);
        if (alignment & Qt::AlignRight)
            room.setRight(room.right() - indent);
        if (alignment & Qt::AlignTop)
            room.setTop(room.top() + indent);
        if (alignment & Qt::AlignBottom)
            room.setBottom(room.bottom() - indent);
    }
    const bool rich = label->textFormat() == Qt::RichText
        || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text));
    item->widget = label;
    item->room = room;
    item->wraps = label->wordWrap();
    if (rich) {
        QTextDocument document;
        document.setDefaultFont(label->font());
        document.setDocumentMargin(0);
        document.setHtml(text);
        // Pictures in rich text stand as object marks in its plain text: they are not text.
        item->text = document.toPlainText().remove(QChar(0xFFFC)).trimmed();
        if (item->text.isEmpty())
            return false;
        if (label->wordWrap())
            document.setTextWidth(room.width());
        const QSize needed(qCeil(document.idealWidth()), qCeil(document.size().height()));
        item->drawn = QStyle::alignedRect(Qt::LeftToRight, alignment, needed, room);
    } else {
        item->text = text;
        const int flags = int(alignment) | (label->wordWrap() ? Qt::TextWordWrap : 0);
        item->drawn = label->fontMetrics().boundingRect(room, flags, text);
        item->oneLine = !text.contains(QLatin1Char('\n')) && item->drawn.height() < 2 * label->fontMetrics().lineSpacing();
    }
    item->caption = IsCaption(item->text);
    QPointer<QLabel> guarded(label);
    item->show = [guarded, text](bool shown) {
        if (guarded != nullptr)
            guarded->setText(shown ? text : QString());
    };
    return true;
}

bool MakeButtonItem(QAbstractButton* button, TextItem* item)
{
    const QString text = button->text();
    if (text.isEmpty())
        return false;
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = text;
    option.icon = button->icon();
    option.iconSize = button->iconSize();
    QRect room = button->rect();
    Qt::Alignment alignment = Qt::AlignCenter;
    if (qobject_cast<QCheckBox*>(button) != nullptr) {
        room = button->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, button);
        alignment = Qt::AlignLeft | Qt::AlignVCenter;
    } else if (qobject_cast<QRadioButton*>(button) != nullptr) {
        room = button->style()->subElementRect(QStyle::SE_RadioButtonContents, &option, button);
        alignment = Qt::AlignLeft | Qt::AlignVCenter;
    } else if (qobject_cast<QPushButton*>(button) != nullptr) {
        room = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
    }
    QSize needed = button->fontMetrics().size(Qt::TextShowMnemonic, text);
    if (!button->icon().isNull() && qobject_cast<QPushButton*>(button) != nullptr)
        needed.rwidth() += button->iconSize().width() + 4;
    item->widget = button;
    item->text = WithoutMnemonics(text);
    item->room = room;
    item->drawn = QStyle::alignedRect(button->layoutDirection(), alignment, needed, room);
    QPointer<QAbstractButton> guarded(button);
    item->show = [guarded, text](bool shown) {
        if (guarded == nullptr)
            return;
        const QSignalBlocker blocker(guarded);
        guarded->setText(shown ? text : QString());
    };
    return true;
}

bool MakeComboItem(QComboBox* combo, TextItem* item)
{
    const QString text = combo->currentText();
    if (text.isEmpty() || combo->isEditable())
        return false;
    QStyleOptionComboBox option;
    option.initFrom(combo);
    option.editable = false;
    option.currentText = text;
    option.frame = combo->hasFrame();
    const QRect room = combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
    QSize needed = combo->fontMetrics().size(0, text);
    if (!combo->itemIcon(combo->currentIndex()).isNull())
        needed.rwidth() += combo->iconSize().width() + 4;
    item->widget = combo;
    item->text = text;
    item->room = room;
    item->drawn = QStyle::alignedRect(combo->layoutDirection(), Qt::AlignLeft | Qt::AlignVCenter, needed, room);
    item->keepClearOf = combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, combo);
    QPointer<QComboBox> guarded(combo);
    const int index = combo->currentIndex();
    item->show = [guarded, text, index](bool shown) {
        if (guarded == nullptr)
            return;
        const QSignalBlocker blocker(guarded);
        guarded->setItemText(index, shown ? text : QString());
    };
    return true;
}

bool MakeLineEditItem(QLineEdit* edit, TextItem* item)
{
    const QString text = edit->displayText();
    if (text.isEmpty())
        return false;
    QStyleOptionFrame option;
    option.initFrom(edit);
    option.lineWidth = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit) : 0;
    const QRect room = edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit)
        .marginsRemoved(edit->textMargins());
    // A field scrolls what it cannot show, so only its height has to fit.
    const QSize needed(qMin(edit->fontMetrics().horizontalAdvance(text), room.width()), edit->fontMetrics().height());
    item->widget = edit;
    item->text = text;
    item->room = room;
    item->drawn = QStyle::alignedRect(edit->layoutDirection(), edit->alignment(), needed, room);
    QPointer<QLineEdit> guarded(edit);
    const QString stored = edit->text();
    item->show = [guarded, stored](bool shown) {
        if (guarded == nullptr)
            return;
        const QSignalBlocker blocker(guarded);
        guarded->setText(shown ? stored : QString());
    };
    return true;
}

// Protected members of Qt's widgets that hand out what their paint code uses, reached through
// pointers to members (a derived class may name them; the call is on the widget itself).
struct MenuAccess : QMenu
{
    static void Init(const QMenu* menu, QStyleOptionMenuItem* option, const QAction* action)
    {
        (menu->*(&MenuAccess::initStyleOption))(option, action);
    }
};

struct HeaderAccess : QHeaderView
{
    static void Init(const QHeaderView* header, QStyleOptionHeader* option)
    {
        (header->*(&HeaderAccess::initStyleOption))(option);
    }
};

struct ViewAccess : QAbstractItemView
{
    static QStyleOptionViewItem Options(const QAbstractItemView* view) { return (view->*(&ViewAccess::viewOptions))(); }
};

struct StyledDelegateAccess : QStyledItemDelegate
{
    static void Init(const QStyledItemDelegate* delegate, QStyleOptionViewItem* option, const QModelIndex& index)
    {
        (delegate->*(&StyledDelegateAccess::initStyleOption))(option, index);
    }
};

// The model an item view shows, with no display texts: what its delegates draw without the letters.
class TextlessModel : public QIdentityProxyModel
{
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    QVariant data(const QModelIndex& index, int role) const override
    {
        return role == Qt::DisplayRole ? QVariant() : QIdentityProxyModel::data(index, role);
    }
};

// Stands in for a view's delegate while the view paints its items without their texts.
class TextlessDelegate : public QAbstractItemDelegate
{
public:
    TextlessDelegate(QAbstractItemDelegate* delegate, TextlessModel* model)
        : delegate_(delegate)
        , model_(model)
    {
    }
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        delegate_->paint(painter, option, model_->mapFromSource(index));
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        return delegate_->sizeHint(option, index);
    }

private:
    QAbstractItemDelegate* delegate_;
    TextlessModel* model_;
};

// While hidden, every delegate of the view draws from the text-less model.
void ShowItemTexts(QAbstractItemView* view, bool shown)
{
    static QHash<QAbstractItemView*, std::shared_ptr<std::vector<std::unique_ptr<QObject>>>> standIns;
    QAbstractItemModel* model = view->model();
    if (shown) {
        auto found = standIns.find(view);
        if (found == standIns.end())
            return;
        auto held = *found;
        standIns.erase(found);
        for (const auto& object : *held) {
            auto* standIn = dynamic_cast<TextlessDelegate*>(object.get());
            if (standIn == nullptr)
                continue;
            const QVariant column = standIn->property("column");
            auto* original = static_cast<QAbstractItemDelegate*>(standIn->property("original").value<QObject*>());
            if (column.isValid())
                view->setItemDelegateForColumn(column.toInt(), original);
            else
                view->setItemDelegate(original);
        }
        return;
    }
    auto held = std::make_shared<std::vector<std::unique_ptr<QObject>>>();
    auto* textless = new TextlessModel();
    textless->setSourceModel(model);
    held->emplace_back(textless);
    auto standIn = [&](QAbstractItemDelegate* original, const QVariant& column) {
        auto* delegate = new TextlessDelegate(original, textless);
        delegate->setProperty("original", QVariant::fromValue<QObject*>(original));
        delegate->setProperty("column", column);
        held->emplace_back(delegate);
        return delegate;
    };
    for (int column = 0; column < model->columnCount(view->rootIndex()); ++column)
        if (QAbstractItemDelegate* own = view->itemDelegateForColumn(column))
            view->setItemDelegateForColumn(column, standIn(own, column));
    view->setItemDelegate(standIn(view->itemDelegate(), QVariant()));
    standIns.insert(view, held);
}

bool WordWraps(const QAbstractItemView* view)
{
    if (auto* list = qobject_cast<const QListView*>(view))
        return list->wordWrap();
    if (auto* table = qobject_cast<const QTableView*>(view))
        return table->wordWrap();
    if (auto* tree = qobject_cast<const QTreeView*>(view))
        return tree->wordWrap();
    return false;
}

void MakeItemViewItems(QAbstractItemView* view, std::vector<TextItem>* items)
{
    QAbstractItemModel* model = view->model();
    QWidget* viewport = view->viewport();
    if (model == nullptr)
        return;
    auto masks = std::make_shared<GlyphMasks>();
    QPointer<QAbstractItemView> guarded(view);
    const QRect shown = viewport->rect();
    const QModelIndex root = view->rootIndex();
    for (int row = 0; row < model->rowCount(root); ++row) {
        for (int column = 0; column < model->columnCount(root); ++column) {
            const QModelIndex index = model->index(row, column, root);
            const QString text = index.data(Qt::DisplayRole).toString();
            const QRect place = view->visualRect(index);
            // A row scrolled partly out of sight is judged by what is in view, and its text against
            // its own cell.
            if (text.isEmpty() || !shown.intersects(place))
                continue;
            QStyleOptionViewItem option = ViewAccess::Options(view);
            option.rect = place;
            QAbstractItemDelegate* delegate = view->itemDelegate(index);
            QRect room;
            if (auto* styled = qobject_cast<QStyledItemDelegate*>(delegate)) {
                StyledDelegateAccess::Init(styled, &option, index);
                room = view->style()->subElementRect(QStyle::SE_ItemViewItemText, &option, view);
            } else {
                // QItemDelegate's own layout: a margin each side, the picture first.
                const QVariant font = index.data(Qt::FontRole);
                if (font.canConvert<QFont>())
                    option.font = font.value<QFont>().resolve(option.font);
                const QVariant alignment = index.data(Qt::TextAlignmentRole);
                if (alignment.isValid())
                    option.displayAlignment = Qt::Alignment(alignment.toInt());
                const int margin = view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
                room = place.adjusted(margin, 0, -margin, 0);
                if (index.data(Qt::DecorationRole).isValid())
                    room.setLeft(room.left() + option.decorationSize.width() + 2 * margin);
            }
            TextItem item;
            item.widget = viewport;
            item.text = text;
            item.font = option.font;
            item.room = room;
            item.wraps = WordWraps(view);
            item.elides = view->textElideMode() != Qt::ElideNone;
            item.scrollsIn = shown;
            item.columnOf = view;
            item.column = column;
            const QFontMetrics metrics(option.font);
            const Qt::Alignment alignment =
                QStyle::visualAlignment(view->layoutDirection(), option.displayAlignment);
            item.drawn = metrics.boundingRect(room, int(alignment) | (item.wraps ? Qt::TextWordWrap : 0), text);
            item.oneLine = !text.contains(QLatin1Char('\n')) && item.drawn.height() < 2 * metrics.lineSpacing();
            if (item.elides && item.drawn.width() > room.width()) {
                item.drawn = QRect(room.left(), item.drawn.top(), room.width(), item.drawn.height());
                item.cut = true;
                item.view = view;
                item.cell = (place & shown).center();
            }
            item.show = [guarded](bool on) {
                if (guarded != nullptr)
                    ShowItemTexts(guarded, on);
            };
            item.masks = masks;
            items->push_back(item);
        }
    }
}

void MakeHeaderItems(QHeaderView* header, std::vector<TextItem>* items)
{
    QAbstractItemModel* model = header->model();
    if (model == nullptr)
        return;
    QWidget* viewport = header->viewport();
    const Qt::Orientation orientation = header->orientation();
    const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    // The option of a section as the header's paint code makes it, with or without its text.
    auto optionOf = [header, model, orientation](int logical, const QRect& rect) {
        QStyleOptionHeader option;
        HeaderAccess::Init(header, &option);
        option.rect = rect;
        option.section = logical;
        option.state |= QStyle::State_Raised;
        if (header->isEnabled())
            option.state |= QStyle::State_Enabled;
        if (orientation == Qt::Horizontal)
            option.state |= QStyle::State_Horizontal;
        const QVariant alignment = model->headerData(logical, orientation, Qt::TextAlignmentRole);
        option.textAlignment = alignment.isValid() ? Qt::Alignment(alignment.toInt()) : header->defaultAlignment();
        option.text = model->headerData(logical, orientation, Qt::DisplayRole).toString();
        if (header->isSortIndicatorShown() && header->sortIndicatorSection() == logical)
            option.sortIndicator = header->sortIndicatorOrder() == Qt::AscendingOrder ? QStyleOptionHeader::SortDown
                                                                                        : QStyleOptionHeader::SortUp;
        const int visual = header->visualIndex(logical);
        const int count = header->count() - header->hiddenSectionCount();
        option.position = count == 1 ? QStyleOptionHeader::OnlyOneSection
            : visual == 0            ? QStyleOptionHeader::Beginning
            : visual == count - 1    ? QStyleOptionHeader::End
                                     : QStyleOptionHeader::Middle;
        return option;
    };
    auto fontOf = [header, model, orientation](int logical) {
        const QVariant font = model->headerData(logical, orientation, Qt::FontRole);
        return font.canConvert<QFont>() ? font.value<QFont>().resolve(header->font()) : header->font();
    };
    auto rectOf = [header, viewport, orientation](int logical) {
        const int position = header->sectionViewportPosition(logical);
        const int size = header->sectionSize(logical);
        return orientation == Qt::Horizontal ? QRect(position, 0, size, viewport->height())
                                             : QRect(0, position, viewport->width(), size);
    };
    QPointer<QHeaderView> guarded(header);
    auto masks = std::make_shared<GlyphMasks>();
    auto paint = [guarded, optionOf, fontOf, rectOf](QImage* with, QImage* without) {
        for (QImage* image : {with, without}) {
            *image = QImage(guarded->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
            image->fill(Qt::transparent);
            QPainter painter(image);
            for (int logical = 0; logical < guarded->count(); ++logical) {
                if (guarded->isSectionHidden(logical) || guarded->sectionSize(logical) == 0)
                    continue;
                QStyleOptionHeader option = optionOf(logical, rectOf(logical));
                if (image == without)
                    option.text.clear();
                painter.setFont(fontOf(logical));
                guarded->style()->drawControl(QStyle::CE_Header, &option, &painter, guarded);
            }
        }
    };
    for (int logical = 0; logical < header->count(); ++logical) {
        if (header->isSectionHidden(logical) || header->sectionSize(logical) == 0)
            continue;
        const QRect rect = rectOf(logical);
        const QStyleOptionHeader option = optionOf(logical, rect);
        if (option.text.isEmpty() || !viewport->rect().intersects(rect))
            continue;
        TextItem item;
        item.widget = viewport;
        item.scrollsIn = viewport->rect();
        item.text = option.text;
        item.font = fontOf(logical);
        QRect room = rect.adjusted(margin, 0, -margin, 0);
        if (option.sortIndicator != QStyleOptionHeader::None)
            room.setRight(room.right() - header->style()->pixelMetric(QStyle::PM_HeaderMarkSize, nullptr, header) - margin);
        item.room = room;
        const QSize needed = QFontMetrics(item.font).size(0, item.text);
        item.drawn = QStyle::alignedRect(header->layoutDirection(), option.textAlignment, needed, room);
        item.oneLine = !item.text.contains(QLatin1Char('\n'));
        item.paint = paint;
        item.masks = masks;
        items->push_back(item);
    }
}

void MakeMenuItems(QMenu* menu, std::vector<TextItem>* items)
{
    QPointer<QMenu> guarded(menu);
    auto masks = std::make_shared<GlyphMasks>();
    // Every item as the menu's paint code draws it, with or without its text.
    auto paint = [guarded](QImage* with, QImage* without) {
        for (QImage* image : {with, without}) {
            *image = QImage(guarded->size(), QImage::Format_ARGB32_Premultiplied);
            image->fill(Qt::transparent);
            QPainter painter(image);
            painter.setFont(guarded->font());
            for (QAction* action : guarded->actions()) {
                const QRect rect = guarded->actionGeometry(action);
                if (!action->isVisible() || rect.isEmpty())
                    continue;
                QStyleOptionMenuItem option;
                MenuAccess::Init(guarded, &option, action);
                option.rect = rect;
                if (image == without)
                    option.text.clear();
                painter.setClipRect(rect);
                guarded->style()->drawControl(QStyle::CE_MenuItem, &option, &painter, guarded);
            }
        }
    };
    for (QAction* action : menu->actions()) {
        const QRect rect = menu->actionGeometry(action);
        if (!action->isVisible() || action->isSeparator() || rect.isEmpty())
            continue;
        QStyleOptionMenuItem option;
        MenuAccess::Init(menu, &option, action);
        if (option.text.isEmpty())
            continue;
        const QString label = option.text.section(QLatin1Char('\t'), 0, 0);
        // What the item needs, as the menu measures it when it sizes itself: the text in the
        // item's font, the check and icon column and margins the style adds, and the shortcut
        // column every item of the menu leaves room for.
        QSize content(
            option.fontMetrics.boundingRect(QRect(), Qt::TextSingleLine | Qt::TextShowMnemonic, label).width(),
            qMax(option.fontMetrics.height(), menu->fontMetrics().height()));
        if (!action->icon().isNull())
            content.setHeight(
                qMax(content.height(), menu->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, menu)));
        const QSize needed =
            menu->style()->sizeFromContents(QStyle::CT_MenuItem, &option, content, menu) + QSize(option.tabWidth, 0);
        // What it has: its rectangle inside the menu's frame (a menu narrower than its items cuts them).
        const int frame = menu->style()->pixelMetric(QStyle::PM_MenuPanelWidth, nullptr, menu);
        TextItem item;
        item.widget = menu;
        item.text = WithoutMnemonics(label);
        item.font = option.font;
        item.room = rect & menu->rect().adjusted(frame, frame, -frame, -frame);
        item.drawn = QRect(rect.left(), rect.top() + (rect.height() - option.fontMetrics.height()) / 2, needed.width(),
            option.fontMetrics.height());
        item.oneLine = true;
        item.paint = paint;
        item.masks = masks;
        items->push_back(item);
    }
}

struct PlainEditAccess : QPlainTextEdit
{
    static QPointF Offset(const QPlainTextEdit* edit) { return (edit->*(&PlainEditAccess::contentOffset))(); }
    static QTextBlock FirstShown(const QPlainTextEdit* edit)
    {
        return (edit->*(&PlainEditAccess::firstVisibleBlock))();
    }
    static QRectF Bounds(const QPlainTextEdit* edit, const QTextBlock& block)
    {
        return (edit->*(&PlainEditAccess::blockBoundingRect))(block);
    }
};

// Every block a plain-text edit's viewport shows, and the offset its paint code draws it at, as
// that code walks them: from the first block in view, laying out only what it comes to.
void ForEachShownBlock(const QPlainTextEdit* edit, const std::function<void(const QTextBlock&, const QPointF&)>& visit)
{
    const QRect shown = edit->viewport()->rect();
    QPointF offset = PlainEditAccess::Offset(edit);
    for (QTextBlock block = PlainEditAccess::FirstShown(edit); block.isValid() && offset.y() <= shown.bottom();
         block = block.next()) {
        if (!block.isVisible())
            continue;
        const QRectF bounds = PlainEditAccess::Bounds(edit, block).translated(offset);
        if (bounds.bottom() >= shown.top())
            visit(block, offset);
        offset.ry() += bounds.height();
    }
}

// An editor's letters as its paint code lays them out, drawn on nothing: the editor is left alone,
// since taking its text away and putting it back lays the text out anew and moves what is scrolled.
QImage EditorLetters(QAbstractScrollArea* editor)
{
    QWidget* viewport = editor->viewport();
    QImage image(viewport->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setPen(Qt::black);
    const QRect shown = viewport->rect();
    if (auto* plain = qobject_cast<QPlainTextEdit*>(editor)) {
        ForEachShownBlock(plain, [&painter, &shown](const QTextBlock& block, const QPointF& offset) {
            block.layout()->draw(&painter, offset, {}, shown);
        });
    } else if (auto* rich = qobject_cast<QTextEdit*>(editor)) {
        const QScrollBar* across = rich->horizontalScrollBar();
        const int x = rich->isRightToLeft() ? across->maximum() - across->value() : across->value();
        const int y = rich->verticalScrollBar()->value();
        painter.translate(-x, -y);
        QAbstractTextDocumentLayout::PaintContext context;
        context.clip = QRectF(shown.translated(x, y));
        context.palette = rich->palette();
        context.palette.setColor(QPalette::Text, Qt::black);
        rich->document()->documentLayout()->draw(&painter, context);
    }
    return image;
}

// The text of a text edit or plain-text edit, on its viewport, which scrolls: only what the
// viewport shows of it is drawn.
template <typename Edit> void MakeTextEditItem(Edit* edit, std::vector<TextItem>* items)
{
    const QString text = edit->toPlainText();
    if (text.trimmed().isEmpty())
        return;
    QWidget* viewport = edit->viewport();
    TextItem item;
    item.widget = viewport;
    item.text = text.simplified();
    if (item.text.size() > 40)
        item.text = item.text.left(40) + QStringLiteral("...");
    item.font = edit->document()->defaultFont();
    item.room = viewport->rect();
    item.drawn = viewport->rect();
    item.wraps = true;
    item.box = edit;
    QPointer<Edit> guarded(edit);
    item.paint = [guarded](QImage* with, QImage* without) {
        *with = EditorLetters(guarded);
        *without = QImage(with->size(), with->format());
        without->fill(Qt::transparent);
    };
    items->push_back(item);
}

void MakePaintedItems(QWidget* widget, std::vector<TextItem>* items)
{
    for (const PaintedTextReader& reader : Readers()) {
        PaintedTexts painted;
        if (!reader(widget, &painted))
            continue;
        auto masks = std::make_shared<GlyphMasks>();
        for (const PaintedText& text : painted.texts) {
            if (text.text.trimmed().isEmpty())
                continue;
            TextItem item;
            item.widget = widget;
            item.text = text.text;
            item.font = text.font;
            item.room = widget->rect();
            item.drawn = text.rect;
            item.oneLine = !text.text.contains(QLatin1Char('\n'));
            item.show = painted.show;
            item.painted = true;
            item.masks = masks;
            items->push_back(item);
        }
        return;
    }
}

void MakeTextItems(QWidget* widget, std::vector<TextItem>* items)
{
    TextItem item;
    bool made = false;
    if (auto* label = qobject_cast<QLabel*>(widget))
        made = MakeLabelItem(label, &item);
    else if (auto* button = qobject_cast<QAbstractButton*>(widget))
        made = MakeButtonItem(button, &item);
    else if (auto* combo = qobject_cast<QComboBox*>(widget))
        made = MakeComboItem(combo, &item);
    else if (auto* edit = qobject_cast<QLineEdit*>(widget))
        made = MakeLineEditItem(edit, &item);
    else if (auto* header = qobject_cast<QHeaderView*>(widget))
        MakeHeaderItems(header, items);
    else if (auto* view = qobject_cast<QAbstractItemView*>(widget))
        MakeItemViewItems(view, items);
    else if (auto* menu = qobject_cast<QMenu*>(widget))
        MakeMenuItems(menu, items);
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(widget))
        MakeTextEditItem(plain, items);
    else if (auto* rich = qobject_cast<QTextEdit*>(widget))
        MakeTextEditItem(rich, items);
    else
        MakePaintedItems(widget, items);
    if (made) {
        item.font = widget->font();
        items->push_back(item);
    }
}

// The button a caption is drawn on: the widget itself or an ancestor of its own.
const QWidget* ButtonAround(const QWidget* widget)
{
    for (const QWidget* w = widget; w != nullptr && !w->isWindow(); w = w->parentWidget()) {
        if (qobject_cast<const QPushButton*>(w) != nullptr || qobject_cast<const Tovik::GUI::ButtonBase*>(w) != nullptr)
            return w;
    }
    return nullptr;
}

// How many pixels of the overlap (root coordinates) both pictures paint; a picture's origin is where
// its widget lies in the root. A pixel counts however faint it is: pale signal bars are drawn at a
// quarter of full strength, and are seen.
int PaintedInBoth(const QRect& overlap, const QImage& a, const QPoint& aOrigin, const QImage& b, const QPoint& bOrigin)
{
    int painted = 0;
    for (int y = overlap.top(); y <= overlap.bottom(); ++y)
        for (int x = overlap.left(); x <= overlap.right(); ++x)
            if (qAlpha(a.pixel(x - aOrigin.x(), y - aOrigin.y())) > 0
                && qAlpha(b.pixel(x - bOrigin.x(), y - bOrigin.y())) > 0)
                ++painted;
    return painted;
}

bool IsInputField(const QWidget* widget)
{
    if (auto* edit = qobject_cast<const QLineEdit*>(widget)) {
        // The line edit inside a spin box or an editable combo box is judged as that box; a
        // read-only one shows a value rather than asks for one.
        if (edit->isReadOnly())
            return false;
        const QWidget* parent = widget->parentWidget();
        return qobject_cast<const QAbstractSpinBox*>(parent) == nullptr && qobject_cast<const QComboBox*>(parent) == nullptr;
    }
    if (auto* edit = qobject_cast<const QTextEdit*>(widget))
        return !edit->isReadOnly();
    if (auto* edit = qobject_cast<const QPlainTextEdit*>(widget))
        return !edit->isReadOnly();
    if (auto* combo = qobject_cast<const QComboBox*>(widget))
        return combo->isEditable();
    return qobject_cast<const QAbstractSpinBox*>(widget) != nullptr;
}

// Within a few pixels of a glyph: the background a reader sees the letters against.
bool NearGlyph(const QImage& glyphs, const QPoint& at)
{
    const int reach = 3;
    for (int dy = -reach; dy <= reach; ++dy)
        for (int dx = -reach; dx <= reach; ++dx)
            if (glyphs.rect().contains(at.x() + dx, at.y() + dy) && qAlpha(glyphs.pixel(at.x() + dx, at.y() + dy)) > 0)
                return true;
    return false;
}

// The rows (top and bottom, in the viewport's coordinates) of every line of an editor's text that
// its viewport shows only in part: cut at its top or bottom edge, or running out at a side. Scrolled
// into its middle, an editor puts a line against its viewport's top edge (and its bottom edge, short
// of the end), clear of the margin its text keeps at the very top and end: that line lies where
// scrolling put it, too.
std::vector<std::pair<int, int>> PartlyShownLines(QAbstractScrollArea* editor, const QRect& viewport)
{
    std::vector<std::pair<int, int>> lines;
    const QScrollBar* scroll = editor->verticalScrollBar();
    const int top = viewport.top() + (scroll->value() > scroll->minimum() ? 1 : 0);
    const int bottom = viewport.bottom() - (scroll->value() < scroll->maximum() ? 1 : 0);
    auto partly = [&lines, &viewport, top, bottom](const QRect& whole) {
        if (whole.bottom() >= viewport.top() && whole.top() <= viewport.bottom()
            && (whole.top() < top || whole.bottom() > bottom || whole.left() < viewport.left()
                || whole.right() > viewport.right()))
            lines.emplace_back(whole.top(), whole.bottom());
    };
    // A plain-text edit lays out its lines as it comes to them: only those of the blocks in view are
    // asked for, or the check would lay out more than the editor did and move its scroll bar.
    if (auto* plain = qobject_cast<QPlainTextEdit*>(editor)) {
        ForEachShownBlock(plain, [&partly](const QTextBlock& block, const QPointF& offset) {
            const QTextLayout* layout = block.layout();
            for (int i = 0; i < layout->lineCount(); ++i) {
                const QRectF line = layout->lineAt(i).naturalTextRect().translated(layout->position() + offset);
                partly(QRect(qFloor(line.left()), qFloor(line.top()), qCeil(line.width()) + 1, qCeil(line.height())));
            }
        });
        return lines;
    }
    auto* rich = qobject_cast<QTextEdit*>(editor);
    if (rich == nullptr)
        return lines;
    for (QTextBlock block = rich->document()->begin(); block.isValid(); block = block.next()) {
        const QTextLayout* layout = block.layout();
        if (!block.isVisible() || layout == nullptr)
            continue;
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            QTextCursor cursor(block);
            cursor.setPosition(block.position() + line.textStart());
            const QRect start = rich->cursorRect(cursor);
            if (start.top() > viewport.bottom())
                return lines;
            partly(QRect(start.left(), start.top(), qCeil(line.naturalTextWidth()) + 1, start.height()));
        }
    }
    return lines;
}

// A plain container that fills no background draws nothing of its own: it can neither be a
// picture nor hide one, and need not be drawn to find that out.
bool PaintsNothing(const QWidget* widget)
{
    return typeid(*widget) == typeid(QWidget) && !widget->autoFillBackground()
        && !widget->testAttribute(Qt::WA_StyledBackground);
}

bool IsLarge(const QFont& font)
{
    // Large text reads at 3:1: 18 pt (24 px) and over, or 14 pt (about 18.7 px) bold and over.
    const QFontInfo info(font);
    return info.pixelSize() >= 24 || (info.weight() >= QFont::Bold && info.pixelSize() >= 19);
}

// What the widget paints itself (its own background and content, not its children's), as an
// alpha mask in its own coordinates.
QImage OwnPaint(QWidget* widget)
{
    QImage image(widget->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget->render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    return image;
}

// What the screen shows of the rectangle, a pixel for each of the widgets' own: on a screen that
// scales (QT_SCALE_FACTOR=2) the grab has more, and the check's masks and places are the widgets'.
QImage Grab(QWidget* root, const QRect& rect)
{
    QImage image = root->grab(rect).toImage().convertToFormat(QImage::Format_RGB32);
    if (image.size() != rect.size())
        image = image.scaled(rect.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
    image.setDevicePixelRatio(1);
    return image;
}

QRgb Median(std::vector<QRgb> colours)
{
    if (colours.empty())
        return 0;
    std::sort(colours.begin(), colours.end(), [](QRgb a, QRgb b) { return Luminance(a) < Luminance(b); });
    return colours[colours.size() / 2];
}

// The words of a text written in Latin letters (a hyphenated compound with a Cyrillic part is a
// Russian word) that are not among the names, units and codes a Russian text writes in Latin.
QStringList LatinWords(const QString& text)
{
    static const QRegularExpression word(QStringLiteral("[\\p{L}\\p{N}+-]+"));
    static const QRegularExpression latin(QStringLiteral("[A-Za-z]"));
    static const QRegularExpression cyrillic(QStringLiteral("\\p{Cyrillic}"));
    QString rest = text;
    for (const QString& phrase : LatinInRussian())
        if (phrase.contains(QLatin1Char(' ')) || phrase.contains(QLatin1Char('.')))
            rest.replace(phrase, QStringLiteral(" "));
    QStringList found;
    for (auto match = word.globalMatch(rest); match.hasNext();) {
        const QString token = match.next().captured();
        if (token.contains(latin) && !token.contains(cyrillic) && !LatinInRussian().contains(token))
            found.append(token);
    }
    return found;
}

bool KeptInEnglish(const QString& key);
QString Readable(QString text);

// What the client holds as it came (a network's, an operator's or a device's name): every text of
// the unit tree's properties. A window shows it as data, in whatever language it came.
QStringList PropertyTexts()
{
    QStringList texts;
    if (Tovik::GuiUnits::GuiUnitsTree::GetInstance() == nullptr)
        return texts;
    std::function<void(const Tovik::GuiUnits::GuiUnitsTreeNode&)> walk =
        [&](const Tovik::GuiUnits::GuiUnitsTreeNode& node) {
            if (auto* properties = dynamic_cast<Tovik::GuiUnits::GuiPropertiesUnit*>(node.GetUnit()))
                for (const QVariant& value : properties->GetItems())
                    if (value.userType() == QMetaType::QString && value.toString().trimmed().size() > 1) {
                        texts << value.toString();
                        // A network's name is shown with its underscores as blanks.
                        if (value.toString().contains(QLatin1Char('_')))
                            texts << value.toString().replace(QLatin1Char('_'), QLatin1Char(' '));
                    }
            for (const auto& child : node.GetChildNodes())
                walk(*child);
        };
    walk(Tovik::GuiUnits::GuiUnitsTree::Root());
    texts += ShownAsData::Texts();
    // The catalogue's texts kept in English by design.
    for (const Tovik::Localization::LocalizationProperty* property :
        qAsConst(Tovik::Localization::LocalizationProperty::Properties)) {
        const auto& shared = property->GetData();
        if (!shared.isNull() && KeptInEnglish(shared->key))
            texts << shared->text;
    }
    // The longest first, so that a name is taken out whole before a part of it.
    std::sort(texts.begin(), texts.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
    return texts;
}

// A text with the data it shows taken out (whole, or its start before an ellipsis), and the
// addresses and identifiers in it. The names that stay Latin go first: a name of data may be a
// part of one ("Lunetra" of "Lunetra Internet").
QString WithoutData(QString text, const QStringList& data)
{
    static const QRegularExpression addresses(QStringLiteral("\\S*[./@_\\\\]\\S*"));
    for (const QString& phrase : LatinInRussian())
        if (phrase.contains(QLatin1Char(' ')))
            text.replace(phrase, QStringLiteral(" "));
    for (const QString& shown : data) {
        text.replace(shown, QStringLiteral(" "));
        text.replace(Readable(shown), QStringLiteral(" "));
    }
    const int ellipsis = static_cast<int>(text.indexOf(QChar(0x2026)));
    if (ellipsis > 0) {
        const QString before = text.left(ellipsis);
        for (const QString& shown : data) {
            int k = qMin(before.size(), shown.size());
            while (k >= 3 && !before.endsWith(shown.left(k)))
                --k;
            if (k >= 3) {
                text = before.left(before.size() - k) + QLatin1Char(' ') + text.mid(ellipsis + 1);
                break;
            }
        }
    }
    return text.replace(addresses, QStringLiteral(" "));
}

// Names an English text writes in another script: a language's own name in the language list.
const QStringList& RussianInEnglish()
{
    static const QStringList words = {QStringLiteral("Русский")};
    return words;
}

// The keys whose texts the Russian catalogues leave in English by design: the summary window's
// titles.
bool KeptInEnglish(const QString& key)
{
    return key == QLatin1String("SummaryWindow_SummaryTitleText")
        || key == QLatin1String("SummaryWindow_DiagnosticSummaryTitleText");
}

// A text as a person reads it: without markup, mnemonic marks and runs of spaces.
QString Readable(QString text)
{
    static const QRegularExpression markup(QStringLiteral("<[^>]*>|&nbsp;"));
    text.replace(markup, QStringLiteral(" "));
    return WithoutMnemonics(text).simplified();
}

// A text without the marks that end it ("...", ":"): "Application Launching..." is the English
// catalogue's "Application Launching" all the same.
QString Bare(const QString& text)
{
    static const QRegularExpression ending(QStringLiteral("[\\s.:\u2026]+$"));
    return QString(text).remove(ending).trimmed();
}

// What the catalogues say in Latin letters. In a Russian window a Latin word of a text that is
// otherwise Russian was put into the Russian texts; a text wholly in English is a text of the
// English catalogue (every key's default, whether or not the Russian texts replace it, and a live
// text the Russian texts leave out), when a shown text is that text, put together by code or
// written into the window. What no catalogue text says is the window's data (a network's or an
// operator's name, a message, a version), shown as it came.
struct CatalogueLatin
{
    QSet<QString> words;
    QSet<QString> englishTexts;
    std::vector<QRegularExpression> englishFormats;

    CatalogueLatin()
    {
        static const QRegularExpression cyrillic(QStringLiteral("\\p{Cyrillic}"));
        for (const Tovik::Localization::LocalizationProperty* property :
            qAsConst(Tovik::Localization::LocalizationProperty::Properties)) {
            const auto& data = property->GetData();
            if (data.isNull() || KeptInEnglish(data->key))
                continue;
            const QString live = Readable(data->text);
            if (!live.contains(cyrillic))
                AddEnglish(live);
            else
                for (const QString& word : LatinWords(WithoutPlaces(live)))
                    words.insert(word);
            const QString english = Readable(data->defaultText);
            if (!english.contains(cyrillic))
                AddEnglish(english);
        }
    }

    static const QRegularExpression& Placeholder()
    {
        static const QRegularExpression placeholder(QStringLiteral("%[0-9]+"));
        return placeholder;
    }

    static QString WithoutPlaces(QString text) { return text.replace(Placeholder(), QStringLiteral(" ")); }

    void AddEnglish(const QString& whole)
    {
        const QRegularExpression& placeholder = Placeholder();
        const QString text = Bare(whole);
        if (LatinWords(WithoutPlaces(text)).isEmpty())
            return;
        if (!text.contains(placeholder)) {
            englishTexts.insert(text);
            return;
        }
        QString pattern;
        int from = 0;
        for (auto match = placeholder.globalMatch(text); match.hasNext();) {
            const auto mark = match.next();
            pattern += QRegularExpression::escape(text.mid(from, mark.capturedStart() - from)) + QStringLiteral(".*");
            from = mark.capturedEnd();
        }
        pattern += QRegularExpression::escape(text.mid(from));
        englishFormats.emplace_back(
            QRegularExpression::anchoredPattern(pattern), QRegularExpression::DotMatchesEverythingOption);
    }

    // Made again only when a catalogue text has changed since the last window was judged.
    static const CatalogueLatin& Current()
    {
        static std::unique_ptr<CatalogueLatin> last;
        static uint lastState = 0;
        uint state = qHash(Tovik::Localization::LocalizationProperty::Properties.size());
        for (const Tovik::Localization::LocalizationProperty* property :
            qAsConst(Tovik::Localization::LocalizationProperty::Properties)) {
            const auto& data = property->GetData();
            state = state * 31 + (data.isNull() ? 0 : qHash(data->key) ^ qHash(data->text) ^ qHash(data->defaultText));
        }
        if (last == nullptr || state != lastState) {
            last = std::make_unique<CatalogueLatin>();
            lastState = state;
        }
        return *last;
    }

    // The English words of the catalogue in the shown text.
    QStringList In(const QString& shown) const
    {
        const QString text = Readable(shown);
        const QString bare = Bare(text);
        const bool english = englishTexts.contains(bare)
            || std::any_of(englishFormats.begin(), englishFormats.end(),
                [&bare](const QRegularExpression& format) { return format.match(bare).hasMatch(); });
        QStringList found = LatinWords(text);
        if (!english)
            found.erase(
                std::remove_if(found.begin(), found.end(), [this](const QString& w) { return !words.contains(w); }),
                found.end());
        return found;
    }
};

// Tooltips shown and hidden at once, none left on screen: a hidden tooltip stays up a moment,
// with its old text.
void HideToolTips()
{
    QToolTip::hideText();
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->inherits("QTipLabel"))
            window->hide();
}

// Whether the view shows a cut cell's whole text where a person rests the pointer on it, as a tooltip
// from its model, its delegate or itself.
bool ShowsWholeOnDemand(const TextItem& item)
{
    if (item.view == nullptr)
        return false;
    QWidget* viewport = item.view->viewport();
    HideToolTips();
    QHelpEvent event(QEvent::ToolTip, item.cell, viewport->mapToGlobal(item.cell));
    QCoreApplication::sendEvent(viewport, &event);
    const bool whole = QToolTip::isVisible() && Readable(QToolTip::text()).contains(Readable(item.text));
    HideToolTips();
    return whole;
}

class Checker
{
public:
    Checker(QWidget* root, ShownLanguage language)
        : root_(root)
        , language_(language)
    {
    }

    QStringList Run()
    {
        root_->ensurePolished();
        // A menu is a window of its own: its items are its own texts.
        if (auto* menu = qobject_cast<QMenu*>(root_))
            MakeMenuItems(menu, &texts_);
        for (QWidget* widget : root_->findChildren<QWidget*>()) {
            // A dialog the window owns is a window of its own, with its children.
            if (widget->isWindow() || widget->window() != root_->window() || !widget->isVisibleTo(root_)
                || VisibleRect(widget, root_).isEmpty())
                continue;
            widget->ensurePolished();
            visible_.push_back(widget);
            MakeTextItems(widget, &texts_);
        }
        DropShadows();
        DropHidden();
        for (const TextItem& item : texts_) {
            CheckFit(item);
            CheckCover(item);
            CheckContrast(item);
        }
        for (QWidget* widget : visible_) {
            if (IsInputField(widget))
                CheckField(widget);
            if (qobject_cast<Tovik::GUI::ProgressAnimationLabel*>(widget) != nullptr)
                CheckAnimation(static_cast<QLabel*>(widget));
            CheckPictureCover(widget);
        }
        CheckCaptions();
        CheckButtonsClear();
        CheckCutColumns();
        if (language_ == ShownLanguage::Russian) {
            const CatalogueLatin& catalogue = CatalogueLatin::Current();
            const QStringList data = PropertyTexts();
            for (const TextItem& item : texts_)
                CheckRussian(item, catalogue, data);
        } else if (language_ == ShownLanguage::English) {
            const QStringList data = PropertyTexts();
            for (const TextItem& item : texts_)
                CheckEnglish(item, data);
        }
        return faults_;
    }

private:
    // A label repeating another's text a pixel or two off, under it, is that text's shadow: part of
    // how the text is drawn, not a text of its own.
    void DropShadows()
    {
        std::vector<TextItem> kept;
        for (const TextItem& item : texts_) {
            const QRect place = InRoot(item.widget, item.drawn);
            const bool shadow = std::any_of(texts_.begin(), texts_.end(), [&](const TextItem& other) {
                if (other.widget == item.widget || other.text != item.text || !PaintsOver(other.widget, item.widget))
                    return false;
                const QPoint offset = InRoot(other.widget, other.drawn).topLeft() - place.topLeft();
                return qAbs(offset.x()) <= 2 && qAbs(offset.y()) <= 2;
            });
            if (shadow)
                shadows_.push_back(item.widget);
            else
                kept.push_back(item);
        }
        texts_ = kept;
    }

    // A widget drawn wholly under an opaque one over it (a list under the panel that stands for it
    // while it scans) is not seen at all: nothing of it is judged.
    bool HiddenUnder(QWidget* widget)
    {
        const QRect place = VisibleRect(widget, root_);
        for (QWidget* other : visible_) {
            if (other == widget || IsAncestor(other, widget) || IsAncestor(widget, other) || !PaintsOver(other, widget))
                continue;
            const QRect over = VisibleRect(other, root_);
            if (!over.contains(place))
                continue;
            const QImage& paint = PaintOf(other);
            const QPoint origin = other->mapTo(root_, QPoint(0, 0));
            bool opaque = true;
            for (int y = place.top(); y <= place.bottom() && opaque; y += 2)
                for (int x = place.left(); x <= place.right() && opaque; x += 2)
                    opaque = qAlpha(paint.pixel(x - origin.x(), y - origin.y())) == 255;
            if (opaque)
                return true;
        }
        return false;
    }

    void DropHidden()
    {
        std::vector<TextItem> kept;
        QHash<QWidget*, bool> hidden;
        for (const TextItem& item : texts_) {
            auto found = hidden.find(item.widget);
            if (found == hidden.end())
                found = hidden.insert(item.widget, HiddenUnder(item.widget));
            if (!*found)
                kept.push_back(item);
        }
        texts_ = kept;
    }

    bool IsShadow(const QWidget* widget) const
    {
        return std::find(shadows_.begin(), shadows_.end(), widget) != shadows_.end();
    }

    QRect InRoot(const QWidget* widget, const QRect& rect) const
    {
        return rect.translated(widget->mapTo(root_, QPoint(0, 0)));
    }

    void Fault(const QString& check, const QString& what)
    {
        faults_.append(QStringLiteral("[%1] %2").arg(check, what));
    }

    // Where a single line's glyphs reach up and down, which is what a box must hold: the line's
    // leading may hang out of a tight box without cutting anything.
    QRect Ink(const TextItem& item) const
    {
        if (!item.oneLine)
            return item.drawn.adjusted(0, 2, 0, -2);
        const QFontMetrics metrics(item.font);
        const QRect tight = metrics.tightBoundingRect(item.text);
        const int baseline = item.drawn.top() + metrics.ascent();
        return QRect(item.drawn.left(), baseline + tight.top(), item.drawn.width(), tight.height());
    }

    void CheckFit(const TextItem& item)
    {
        if (item.box != nullptr) {
            CheckClearOfBox(item);
            return;
        }
        if (item.painted) {
            CheckPaintedWhole(item);
            return;
        }
        const QRect ink = Ink(item);
        if (item.drawn.left() < item.room.left() || item.drawn.right() > item.room.right()
            || ink.top() < item.room.top() || ink.bottom() > item.room.bottom()) {
            Fault(QStringLiteral("fit"),
                Said(QStringLiteral("%1 needs %2x%3 (at %6 px) but has %4x%5"),
                    {Describe(item, root_), Text(item.drawn.width()), Text(item.drawn.height()),
                        Text(item.room.width()), Text(item.room.height()), Text(QFontInfo(item.font).pixelSize())}));
            return;
        }
        QRect inWidget(item.drawn.left(), Ink(item).top(), item.drawn.width(), Ink(item).height());
        if (!item.scrollsIn.isNull())
            inWidget &= item.scrollsIn;
        const QRect drawn = InRoot(item.widget, inWidget);
        if (const QWidget* ancestor = CuttingAncestor(item.widget, drawn, root_)) {
            Fault(QStringLiteral("fit"),
                QStringLiteral("%1 is cut by the edge of %2").arg(Describe(item, root_), PathOf(ancestor, root_)));
            return;
        }
        // Like a caption beside its button's edge, a list's text beside its drop-down button.
        if (!item.keepClearOf.isEmpty() && item.drawn.intersects(item.keepClearOf.adjusted(-6, 0, 6, 0))) {
            Fault(QStringLiteral("fit"), QStringLiteral("%1 runs into the drop-down button of %2")
                                             .arg(Describe(item, root_), PathOf(item.widget, root_)));
            return;
        }
        // A caption on a button keeps clear of the button's edges, or it reads as cut.
        if (const QWidget* button = ButtonAround(item.widget)) {
            const QRect place(button->mapTo(root_, QPoint(0, 0)), button->size());
            const int gap = 6;
            if (drawn.left() < place.left() + gap || drawn.right() > place.right() - gap) {
                Fault(QStringLiteral("fit"), QStringLiteral("%1 runs to the edge of its button %2")
                                                 .arg(Describe(item, root_), PathOf(button, root_)));
                return;
            }
        }
        if (item.cut && !ShowsWholeOnDemand(item)) {
            Fault(QStringLiteral("fit"),
                QStringLiteral("%1 is cut with \"\u2026\" and its view gives no tooltip with the whole text")
                    .arg(Describe(item, root_)));
            return;
        }
        if (IsElided(item.text)) {
            const QString whole = item.widget->toolTip();
            if (whole.isEmpty() || whole == item.text)
                Fault(QStringLiteral("fit"),
                    QStringLiteral("%1 is elided and its whole text is nowhere to be read").arg(Describe(item, root_)));
            else if (!item.wraps && item.widget->fontMetrics().horizontalAdvance(whole) <= FreeWidth(item))
                Fault(QStringLiteral("fit"),
                    Said(QStringLiteral("%1 is elided although \"%2\" fits (%3 px of %4)"),
                        {Describe(item, root_), whole, Text(item.widget->fontMetrics().horizontalAdvance(whole)),
                            Text(FreeWidth(item))}));
        }
    }

    // An editor's letters keep 6 px from its box's edge, where its border and rounded corners are
    // drawn; letters nearer read as running into them.
    void CheckClearOfBox(const TextItem& item)
    {
        const QImage& glyphs = GlyphsOf(item, false);
        // A line the editor shows only in part is cut by scrolling, as an item view's row is: the
        // lines wholly in view keep clear of the box.
        std::vector<bool> scrolledRow(glyphs.height(), false);
        for (const auto& [top, bottom] : PartlyShownLines(item.box, item.widget->rect()))
            for (int y = qMax(top, 0); y <= qMin(bottom, glyphs.height() - 1); ++y)
                scrolledRow[y] = true;
        QRect ink;
        for (int y = 0; y < glyphs.height(); ++y) {
            if (scrolledRow[y])
                continue;
            for (int x = 0; x < glyphs.width(); ++x)
                if (qAlpha(glyphs.pixel(x, y)) > 0)
                    ink |= QRect(x, y, 1, 1);
        }
        if (ink.isEmpty())
            return;
        const QRect letters = InRoot(item.widget, ink) & VisibleRect(item.widget, root_);
        const QRect box = VisibleRect(item.box, root_);
        const int gap = 6;
        if (!box.adjusted(gap, gap, -gap, -gap).contains(letters))
            Fault(QStringLiteral("fit"),
                Said(QStringLiteral("%1 runs to the edge of its box %2 (letters at %3,%4 %5x%6 in %7,%8 %9x%10)"),
                    {Describe(item, root_), PathOf(item.box, root_), Text(letters.x()), Text(letters.y()),
                        Text(letters.width()), Text(letters.height()), Text(box.x()), Text(box.y()), Text(box.width()),
                        Text(box.height())}));
    }

    // Painted text is drawn whole: neither its widget's edge nor an ancestor's cuts its letters.
    void CheckPaintedWhole(const TextItem& item)
    {
        const QImage& glyphs = GlyphsOf(item, false);
        const QRect near = item.drawn.adjusted(-2, -2, 2, 2) & glyphs.rect();
        QRect ink;
        for (int y = near.top(); y <= near.bottom(); ++y)
            for (int x = near.left(); x <= near.right(); ++x)
                if (qAlpha(glyphs.pixel(x, y)) > 0)
                    ink |= QRect(x, y, 1, 1);
        if (ink.isEmpty()) {
            Fault(QStringLiteral("fit"),
                QStringLiteral("%1 is not drawn where its widget lays it out").arg(Describe(item, root_)));
            return;
        }
        // Letters the widget's edge cuts off leave less ink than the text's own.
        const QSize whole = QFontMetrics(item.font).tightBoundingRect(item.text).size();
        if (ink.width() < whole.width() - 1 || ink.height() < whole.height() - 1) {
            Fault(QStringLiteral("fit"),
                Said(QStringLiteral("%1 is cut by the edge of its widget (%2x%3 of %4x%5 drawn)"),
                    {Describe(item, root_), Text(ink.width()), Text(ink.height()), Text(whole.width()),
                        Text(whole.height())}));
            return;
        }
        if (const QWidget* ancestor = CuttingAncestor(item.widget, InRoot(item.widget, ink), root_))
            Fault(QStringLiteral("fit"),
                QStringLiteral("%1 is cut by the edge of %2").arg(Describe(item, root_), PathOf(ancestor, root_)));
    }

    // The width a one-line text could take: from where it starts to the next visible widget on its
    // line, or to what a widget it lies over paints on its line (a picture's bars), or to its
    // parent's edge.
    int FreeWidth(const TextItem& item)
    {
        const QWidget* widget = item.widget;
        const QWidget* parent = widget->parentWidget();
        const int start = widget->x() + item.room.left();
        int end = widget->x() + item.room.right() + 1;
        if (parent == nullptr)
            return end - start;
        end = parent->width();
        const QRect line(0, widget->y() + item.drawn.top(), parent->width(), item.drawn.height());
        for (const QObject* child : parent->children()) {
            const auto* sibling = qobject_cast<const QWidget*>(child);
            if (sibling == nullptr || sibling == widget || !sibling->isVisibleTo(root_) || sibling->isWindow())
                continue;
            const QRect place = sibling->geometry();
            if (!place.intersects(line))
                continue;
            if (place.left() >= widget->x() + item.drawn.right()) {
                end = qMin(end, place.left());
                continue;
            }
            // Letters a pixel from the picture touch it, as the cover check sees them.
            const QRect ink = Ink(item).adjusted(0, -1, 0, 1).translated(widget->pos()) & place;
            const QImage& paint = PaintOf(const_cast<QWidget*>(sibling));
            for (int x = qMax(place.left(), start + 1); x < qMin(end, place.right() + 1); ++x)
                for (int y = ink.top(); y <= ink.bottom(); ++y)
                    if (qAlpha(paint.pixel(x - place.left(), y - place.top())) > 0) {
                        end = x - 1;
                        break;
                    }
        }
        return end - start;
    }

    void CheckCover(const TextItem& item)
    {
        const QRect text = InRoot(item.widget, item.drawn) & VisibleRect(item.widget, root_);
        if (text.isEmpty())
            return;
        for (QWidget* other : visible_) {
            if (other == item.widget || IsShadow(other) || IsAncestor(other, item.widget) || IsAncestor(item.widget, other))
                continue;
            const QRect otherPlace = VisibleRect(other, root_);
            const QRect overlap = text & otherPlace;
            if (overlap.isEmpty())
                continue;
            const bool over = PaintsOver(other, item.widget);
            // Drawn over a picture or a panel is how text is meant to sit; drawn over a neighbour's
            // text or into a field is not.
            const bool neighbour = IsInputField(other) || qobject_cast<QAbstractButton*>(other) != nullptr
                || std::any_of(texts_.begin(), texts_.end(), [other](const TextItem& t) { return t.widget == other; });
            if (!over && !neighbour)
                continue;
            const QImage paint = PaintOf(other);
            const QImage& glyphs = GlyphsOf(item, true);
            const QPoint origin = other->mapTo(root_, QPoint(0, 0));
            const QPoint own = item.widget->mapTo(root_, QPoint(0, 0));
            int painted = PaintedInBoth(overlap, paint, origin, glyphs, own);
            if (!over) {
                // Underneath, a neighbour's text only counts where its own text lies.
                auto found = std::find_if(
                    texts_.begin(), texts_.end(), [other](const TextItem& t) { return t.widget == other; });
                if (found != texts_.end() && (InRoot(other, found->drawn) & text).isEmpty())
                    painted = 0;
            }
            if (painted >= 4)
                Fault(QStringLiteral("cover"),
                    Said(QStringLiteral("%1 %2 %3 (%4 pixels)"),
                        {Describe(item, root_), over ? QStringLiteral("is covered by") : QStringLiteral("runs into"),
                            PathOf(other, root_), Text(painted)}));
        }
    }

    // Whether the widget's own paint is a picture (a label's picture, a button's icon, bars or dots
    // drawn by paint code) rather than a panel of one colour. Its texts are judged as texts.
    bool PaintsPicture(QWidget* widget)
    {
        if (auto* label = qobject_cast<QLabel*>(widget))
            return LabelShowsPicture(label);
        if (auto* button = qobject_cast<QAbstractButton*>(widget); button != nullptr && !button->icon().isNull())
            return true;
        if (std::any_of(texts_.begin(), texts_.end(), [widget](const TextItem& t) { return t.widget == widget; }))
            return false;
        const QImage& paint = PaintOf(widget);
        int opaque = 0;
        bool flat = true;
        QRgb first = 0;
        for (int y = 0; y < paint.height(); ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(paint.constScanLine(y));
            for (int x = 0; x < paint.width(); ++x) {
                if (qAlpha(line[x]) == 0)
                    continue;
                if (opaque++ == 0)
                    first = line[x];
                else if (line[x] != first)
                    flat = false;
            }
        }
        return opaque > 0 && !(flat && opaque * 10 >= paint.width() * paint.height() * 9);
    }

    // A picture that means something (a badge, a mark, an icon, signal bars, progress dots) is not
    // hidden under a widget beside it. What lies wholly on the picture (text on a background
    // picture) is meant to be there, and so is what is drawn on the same button and a badge on its
    // corner. Only widgets something paints over are looked at closely.
    void CheckPictureCover(QWidget* picture)
    {
        if (PaintsNothing(picture))
            return;
        const QRect place = VisibleRect(picture, root_);
        const QWidget* button = ButtonAround(picture);
        std::vector<QWidget*> over;
        for (QWidget* other : visible_) {
            if (other == picture || PaintsNothing(other) || IsAncestor(other, picture) || IsAncestor(picture, other)
                || IsShadow(other) || !PaintsOver(other, picture))
                continue;
            const QRect otherPlace = VisibleRect(other, root_);
            const QRect overlap = place & otherPlace;
            if (overlap.isEmpty() || place.contains(otherPlace))
                continue;
            if (button != nullptr && (ButtonAround(other) == button || IsAncestor(button, other)))
                continue;
            // A small mark laid on a bigger picture's corner (the technology badge, the tick or the
            // scanning spinner on the signal bars) is a badge, drawn there on purpose; an animation
            // as long as half the picture (a row of dots along the bars) is no badge.
            auto* mark = qobject_cast<QLabel*>(other);
            const bool animation = qobject_cast<Tovik::GUI::ProgressAnimationLabel*>(other) != nullptr;
            const bool small = animation
                ? otherPlace.width() * 2 <= place.width() && otherPlace.height() * 2 <= place.height()
                : otherPlace.width() * otherPlace.height() * 4 <= place.width() * place.height();
            if (mark != nullptr && LabelShowsPicture(mark) && small)
                continue;
            over.push_back(other);
        }
        if (over.empty() || !PaintsPicture(picture) || HiddenUnder(picture))
            return;
        for (QWidget* other : over) {
            const QRect overlap = place & VisibleRect(other, root_);
            const QPoint origin = other->mapTo(root_, QPoint(0, 0));
            const QPoint pictureOrigin = picture->mapTo(root_, QPoint(0, 0));
            int hidden = PaintedInBoth(overlap, PaintOf(other), origin, PaintOf(picture), pictureOrigin);
            // Letters that touch a picture they do not lie wholly on (a name that runs onto the bars)
            // read as running into it, as they do into a neighbour's text.
            for (const TextItem& text : texts_)
                if (text.widget == other)
                    hidden = qMax(
                        hidden, PaintedInBoth(overlap, GlyphsOf(text, true), origin, PaintOf(picture), pictureOrigin));
            if (hidden >= 4)
                Fault(QStringLiteral("cover"),
                    Said(QStringLiteral("picture %1 is covered by %2 (%3 pixels)"),
                        {PathOf(picture, root_), PathOf(other, root_), Text(hidden)}));
        }
    }

    // The text's own glyphs in the widget's coordinates, each grown by a pixel or not: a
    // neighbour drawn over the space above a line, clear of its letters, hides nothing.
    const QImage& GlyphsOf(const TextItem& item, bool grown)
    {
        GlyphMasks& masks = *item.masks;
        if (masks.made)
            return grown ? masks.grown : masks.core;
        QImage with;
        QImage without;
        if (item.paint) {
            item.paint(&with, &without);
        } else {
            // A field's blinking cursor would move with its text and read as part of it: a
            // read-only field draws none.
            auto* edit = qobject_cast<QLineEdit*>(item.widget);
            const bool readOnly = edit != nullptr && edit->isReadOnly();
            auto setReadOnly = [edit](bool on) {
                if (edit != nullptr)
                    edit->setReadOnly(on);
            };
            setReadOnly(true);
            with = OwnPaint(item.widget);
            item.show(false);
            without = OwnPaint(item.widget);
            item.show(true);
            setReadOnly(readOnly);
        }
        QImage core(with.size(), QImage::Format_ARGB32);
        core.fill(Qt::transparent);
        QImage wide = core;
        for (int y = 0; y < with.height(); ++y) {
            for (int x = 0; x < with.width(); ++x) {
                // Every pixel the text touches, its faintest smoothed edge included.
                if (with.pixel(x, y) == without.pixel(x, y))
                    continue;
                core.setPixel(x, y, 0xFF000000);
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                        if (wide.rect().contains(x + dx, y + dy))
                            wide.setPixel(x + dx, y + dy, 0xFF000000);
            }
        }
        masks.core = core;
        masks.grown = wide;
        masks.made = true;
        return grown ? masks.grown : masks.core;
    }

    const QImage& PaintOf(QWidget* widget)
    {
        auto found = paint_.find(widget);
        if (found == paint_.end())
            found = paint_.insert(widget, OwnPaint(widget));
        return *found;
    }

    void CheckContrast(const TextItem& item)
    {
        const QRect area = InRoot(item.widget, item.drawn) & VisibleRect(item.widget, root_);
        if (area.isEmpty())
            return;
        // The glyphs are what the widget paints with its text and not without it; what lies
        // behind them is the picture around them, where no glyph (nor its edge) is.
        const QImage with = Grab(root_, area);
        const QImage& core = GlyphsOf(item, false);
        const QImage& grown = GlyphsOf(item, true);
        const QPoint toWidget = area.topLeft() - item.widget->mapTo(root_, QPoint(0, 0));
        std::vector<QRgb> glyphs;
        std::vector<QRgb> behind;
        for (int y = 0; y < with.height(); ++y) {
            for (int x = 0; x < with.width(); ++x) {
                const QPoint at = QPoint(x, y) + toWidget;
                if (!core.rect().contains(at))
                    continue;
                if (qAlpha(core.pixel(at)) > 0)
                    glyphs.push_back(with.pixel(x, y));
                else if (qAlpha(grown.pixel(at)) == 0 && NearGlyph(core, at))
                    behind.push_back(with.pixel(x, y));
            }
        }
        if (glyphs.empty() || behind.empty())
            return;
        const QRgb background = Median(behind);
        // The strongest glyph pixel is the text's own colour (the others are its smoothed edges).
        QRgb textColour = glyphs.front();
        for (QRgb c : glyphs)
            if (ContrastRatio(c, background) > ContrastRatio(textColour, background))
                textColour = c;
        std::vector<std::pair<double, QRgb>> ratios;
        ratios.reserve(behind.size());
        for (QRgb b : behind)
            ratios.emplace_back(ContrastRatio(textColour, b), b);
        std::sort(ratios.begin(), ratios.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        // The darker or lighter quarter of what surrounds the letters decides, so a gradient or a
        // picture behind them counts, and a neighbour's thin edge nearby does not.
        const auto& worst = ratios[ratios.size() / 4];
        // A control that cannot be used may say so by fading its caption, but not out of reach:
        // the current tab is drawn disabled, and a person still reads what a greyed button would do.
        const double needed = IsLarge(item.font) || !item.widget->isEnabled() ? 3.0 : 4.5;
        if (worst.first + 0.05 < needed)
            Fault(QStringLiteral("contrast"),
                Said(QStringLiteral("%1 is %2 on %3: %4:1, needs %5:1"),
                    {Describe(item, root_), Hex(textColour), Hex(worst.second), QString::number(worst.first, 'f', 1),
                        QString::number(needed, 'f', 1)}));
    }

    void CheckAnimation(QLabel* label)
    {
        const QPixmap frame = label->pixmap(Qt::ReturnByValue);
        if (frame.isNull())
            return;
        const QRect area = VisibleRect(label, root_);
        const QImage with = Grab(root_, area);
        label->setPixmap(QPixmap());
        const QImage without = Grab(root_, area);
        label->setPixmap(frame);
        // Its marks must stand out at 3:1 from what is behind them, as any picture that means something.
        int marks = 0;
        for (int y = 0; y < with.height(); ++y)
            for (int x = 0; x < with.width(); ++x)
                if (ContrastRatio(with.pixel(x, y), without.pixel(x, y)) >= 3.0)
                    ++marks;
        const QImage alpha = frame.toImage().convertToFormat(QImage::Format_ARGB32);
        int opaque = 0;
        for (int y = 0; y < alpha.height(); ++y)
            for (int x = 0; x < alpha.width(); ++x)
                if (qAlpha(alpha.pixel(x, y)) >= 128)
                    ++opaque;
        if (opaque > 0 && marks * 10 < opaque)
            Fault(QStringLiteral("contrast"),
                Said(QStringLiteral("animation %1 hardly shows: %2 of its %3 pixels stand out at 3:1"),
                    {PathOf(label, root_), Text(marks), Text(opaque)}));
    }

    void CheckField(QWidget* field)
    {
        const QRect logical = VisibleRect(field, root_);
        if (logical.width() < 8 || logical.height() < 8)
            return;
        const QRect outerLogical = logical.adjusted(-3, -3, 3, 3) & root_->rect();
        // Judged in the screen's own pixels: on a screen that scales, a field's one-pixel border
        // may be drawn one device pixel wide, which a pixel of the widgets' would not show.
        const QImage image = root_->grab(outerLogical).toImage().convertToFormat(QImage::Format_RGB32);
        const int scale = qMax(1, image.width() / qMax(1, outerLogical.width()));
        const int band = 3 * scale;
        const QRect place((logical.left() - outerLogical.left()) * scale, (logical.top() - outerLogical.top()) * scale,
            logical.width() * scale, logical.height() * scale);
        const QRect outer = image.rect();
        auto at = [&](int x, int y) { return image.pixel(x, y); };
        std::vector<QRgb> outside;
        for (int y = outer.top(); y <= outer.bottom(); ++y)
            for (int x = outer.left(); x <= outer.right(); ++x)
                if (!place.contains(x, y))
                    outside.push_back(at(x, y));
        if (outside.empty())
            return;
        const QRgb background = Median(outside);
        // Each side's strongest line within the band, and the fill inside it.
        int sides = 0;
        double best = 1;
        for (int side = 0; side < 4; ++side) {
            double sideBest = 1;
            for (int d = 0; d < band; ++d) {
                std::vector<QRgb> line;
                if (side < 2) {
                    const int y = side == 0 ? place.top() + d : place.bottom() - d;
                    for (int x = place.left(); x <= place.right(); ++x)
                        line.push_back(at(x, y));
                } else {
                    const int x = side == 2 ? place.left() + d : place.right() - d;
                    for (int y = place.top(); y <= place.bottom(); ++y)
                        line.push_back(at(x, y));
                }
                sideBest = std::max(sideBest, ContrastRatio(Median(line), background));
            }
            best = std::max(best, sideBest);
            if (sideBest >= 3.0)
                ++sides;
        }
        std::vector<QRgb> fill;
        const QRect inner = place.adjusted(band, band, -band, -band);
        for (int y = inner.top(); y <= inner.bottom(); ++y)
            for (int x = inner.left(); x <= inner.right(); ++x)
                fill.push_back(at(x, y));
        const double fillRatio = fill.empty() ? 1.0 : ContrastRatio(Median(fill), background);
        if (sides < 3 && fillRatio < 3.0)
            Fault(QStringLiteral("field"),
                Said(QStringLiteral("input %1 cannot be told from %2 around it: edge %3:1, fill %4:1, needs 3:1"),
                    {PathOf(field, root_), Hex(background), QString::number(best, 'f', 1),
                        QString::number(fillRatio, 'f', 1)}));
    }

    void CheckCaptions()
    {
        // A column of captions: one left edge under one panel. A row's own box (a horizontal
        // layout, or a box hardly taller than its caption) does not count as a panel.
        QMap<QPair<const QWidget*, int>, std::vector<const TextItem*>> columns;
        for (const TextItem& item : texts_) {
            if (!item.caption || qobject_cast<QLabel*>(item.widget) == nullptr)
                continue;
            const QWidget* panel = item.widget->parentWidget();
            while (panel != nullptr && panel != root_
                && (qobject_cast<QHBoxLayout*>(panel->layout()) != nullptr
                    || panel->height() < 2 * item.widget->height()))
                panel = panel->parentWidget();
            const int left = InRoot(item.widget, item.drawn).left();
            columns[qMakePair(panel, left / 4)].push_back(&item);
            const QFontMetrics metrics = item.widget->fontMetrics();
            if (item.wraps && item.drawn.height() >= 2 * metrics.lineSpacing())
                Fault(QStringLiteral("caption"),
                    QStringLiteral("%1 is broken over lines").arg(Describe(item, root_)));
        }
        for (const auto& column : columns) {
            if (column.size() < 2)
                continue;
            QMap<int, int> sizes;
            for (const TextItem* item : column)
                ++sizes[QFontInfo(item->widget->font()).pixelSize()];
            if (sizes.size() < 2)
                continue;
            const int usual = std::max_element(sizes.begin(), sizes.end()).key();
            for (const TextItem* item : column) {
                const int size = QFontInfo(item->widget->font()).pixelSize();
                if (size != usual)
                    Fault(QStringLiteral("caption"),
                        Said(QStringLiteral("%1 is drawn at %2 px among captions of %3 px"),
                            {Describe(*item, root_), Text(size), Text(usual)}));
            }
        }
    }

    // A button that shows a caption is whole: its body is neither cut by an ancestor's edge nor runs
    // under another button, even where the caption itself stays clear (a bubble's end at the
    // group switch).
    void CheckButtonsClear()
    {
        std::vector<std::pair<QWidget*, QString>> captioned;
        for (const TextItem& item : texts_) {
            auto* button = const_cast<QWidget*>(ButtonAround(item.widget));
            if (button != nullptr
                && std::none_of(captioned.begin(), captioned.end(), [button](const auto& c) { return c.first == button; }))
                captioned.emplace_back(button, item.text);
        }
        for (const auto& [button, text] : captioned) {
            const QRect whole(button->mapTo(root_, QPoint(0, 0)), button->size());
            if (const QWidget* ancestor = CuttingAncestor(button, whole, root_)) {
                Fault(QStringLiteral("fit"), QStringLiteral("button %1 \"%2\" is cut by the edge of %3")
                                                 .arg(PathOf(button, root_), text, PathOf(ancestor, root_)));
                continue;
            }
            const QRect place = VisibleRect(button, root_);
            for (QWidget* other : visible_) {
                if (other == button || IsAncestor(other, button) || IsAncestor(button, other)
                    || ButtonAround(other) != other || !PaintsOver(other, button))
                    continue;
                const QRect overlap = place & VisibleRect(other, root_);
                if (overlap.isEmpty())
                    continue;
                const QImage& under = WholePaintOf(button);
                const QImage& over = WholePaintOf(other);
                const QPoint underOrigin = button->mapTo(root_, QPoint(0, 0));
                const QPoint overOrigin = other->mapTo(root_, QPoint(0, 0));
                const int hidden = PaintedInBoth(overlap, under, underOrigin, over, overOrigin);
                if (hidden >= 4)
                    Fault(QStringLiteral("cover"),
                        Said(QStringLiteral("button %1 \"%2\" runs under %3 (%4 pixels)"),
                            {PathOf(button, root_), text, PathOf(other, root_), Text(hidden)}));
            }
        }
    }

    // A column of two or more shown cells, each cut: the tooltips tell the whole texts one by one,
    // but the column itself shows none of them.
    void CheckCutColumns()
    {
        QMap<QPair<const QAbstractItemView*, int>, QPair<int, int>> columns; // cells, cut cells
        for (const TextItem& item : texts_) {
            if (item.columnOf == nullptr)
                continue;
            QPair<int, int>& counts = columns[qMakePair(item.columnOf, item.column)];
            ++counts.first;
            if (item.cut)
                ++counts.second;
        }
        for (auto it = columns.constBegin(); it != columns.constEnd(); ++it) {
            if (it.value().first < 2 || it.value().second < it.value().first)
                continue;
            const QAbstractItemView* view = it.key().first;
            const QString header = view->model()->headerData(it.key().second, Qt::Horizontal).toString();
            Fault(QStringLiteral("fit"),
                Said(QStringLiteral("column %1 \"%2\" of %3 cuts every one of its %4 cells"),
                    {Text(it.key().second), header, PathOf(view, root_), Text(it.value().first)}));
        }
    }

    // A name (an operator's, a network's), what a person typed or a list holds (an editor's text,
    // a cell, a list's choice) is data, in whatever language it came.
    static bool IsData(const TextItem& item)
    {
        return item.columnOf != nullptr || item.box != nullptr || qobject_cast<QLineEdit*>(item.widget)
            || qobject_cast<QComboBox*>(item.widget);
    }

    // An English window is held to English as a Russian one to Russian: a text it writes itself has
    // no Russian word but the names that keep their script.
    void CheckEnglish(const TextItem& item, const QStringList& data)
    {
        if (IsData(item))
            return;
        static const QRegularExpression word(QStringLiteral("[\\p{L}\\p{N}+-]+"));
        static const QRegularExpression cyrillic(QStringLiteral("\\p{Cyrillic}"));
        QStringList russian;
        for (auto match = word.globalMatch(WithoutData(Readable(item.text), data)); match.hasNext();) {
            const QString token = match.next().captured();
            if (token.contains(cyrillic) && !RussianInEnglish().contains(token))
                russian << token;
        }
        if (!russian.isEmpty())
            Fault(QStringLiteral("language"),
                QStringLiteral("%1 is shown in an English window with the Russian \"%2\"")
                    .arg(Describe(item, root_), russian.join(QStringLiteral("\", \""))));
    }

    void CheckRussian(const TextItem& item, const CatalogueLatin& catalogue, const QStringList& data)
    {
        const QStringList english = catalogue.In(item.text);
        if (!english.isEmpty()) {
            Fault(QStringLiteral("language"),
                QStringLiteral("%1 is shown in a Russian window with the English \"%2\"")
                    .arg(Describe(item, root_), english.join(QStringLiteral("\", \""))));
            return;
        }
        // A text the window itself writes (a label, a button, a menu, a header) is Russian but for
        // the names and codes that stay Latin, whether or not a catalogue has it: an English text
        // written into the code is in none. A name (an operator's, a network's), what a person
        // typed or a list holds (an editor's text, a cell, a list's choice), an address or an
        // identifier is data.
        if (IsData(item))
            return;
        static const QRegularExpression cyrillic(QStringLiteral("\\p{Cyrillic}"));
        const QString readable = Readable(item.text);
        const QStringList latin = LatinWords(WithoutData(readable, data));
        const bool prose = std::any_of(latin.begin(), latin.end(), [](const QString& word) { return word.at(0).isLower(); });
        if (prose && !readable.contains(cyrillic)) {
            Fault(QStringLiteral("language"), QStringLiteral("%1 is shown in a Russian window without a Russian word")
                                                  .arg(Describe(item, root_)));
            return;
        }
        // A word in Title Case is an English one ("Settings"), but for the names that stay Latin;
        // a code is written in capitals ("IMEI").
        QStringList titled;
        for (const QString& word : latin)
            if (word.at(0).isUpper() && word != word.toUpper())
                titled << word;
        if (!titled.isEmpty())
            Fault(QStringLiteral("language"), QStringLiteral("%1 is shown in a Russian window with the English \"%2\"")
                                                  .arg(Describe(item, root_), titled.join(QStringLiteral("\", \""))));
    }

    // What the widget and its children paint, as an alpha mask in its own coordinates.
    const QImage& WholePaintOf(QWidget* widget)
    {
        auto found = wholePaint_.find(widget);
        if (found == wholePaint_.end()) {
            QImage image(widget->size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
            found = wholePaint_.insert(widget, image);
        }
        return *found;
    }

    QWidget* root_;
    ShownLanguage language_;
    std::vector<QWidget*> visible_;
    std::vector<TextItem> texts_;
    std::vector<const QWidget*> shadows_;
    QHash<QWidget*, QImage> paint_;
    QHash<QWidget*, QImage> wholePaint_;
    QStringList faults_;
};

}

double ContrastRatio(unsigned int rgb1, unsigned int rgb2)
{
    const double a = Luminance(rgb1) + 0.05;
    const double b = Luminance(rgb2) + 0.05;
    return a > b ? a / b : b / a;
}

QStringList FindLayoutFaults(QWidget* window, ShownLanguage language) { return Checker(window, language).Run(); }

ShownLanguage LanguageNamed(const QString& name)
{
    static const QRegularExpression separators(QStringLiteral("[^a-z]+"));
    const QStringList words = name.toLower().split(separators, Qt::SkipEmptyParts);
    const bool russian = words.contains(QStringLiteral("ru")) || words.contains(QStringLiteral("russian"));
    const bool english = words.contains(QStringLiteral("en")) || words.contains(QStringLiteral("english"));
    return russian == english ? ShownLanguage::Unknown : russian ? ShownLanguage::Russian : ShownLanguage::English;
}

const QStringList& LatinInRussian()
{
    static const QStringList words = {
        // The product, the operators and other makers' products, by their own names.
        QStringLiteral("Lunetra Internet"),
        QStringLiteral("Lunetra"),
        QStringLiteral("Pelko"),
        QStringLiteral("Adobe Flash plugin"),
        QStringLiteral("pkexec"),
        QStringLiteral("polkit"),
        // A language's name in that language, in the language list.
        QStringLiteral("English"),
        // Networks and their technologies.
        QStringLiteral("2G"),
        QStringLiteral("3G"),
        QStringLiteral("4G"),
        QStringLiteral("4G+"),
        QStringLiteral("LTE"),
        QStringLiteral("WiMAX"),
        QStringLiteral("Wi-Fi"),
        QStringLiteral("Ethernet"),
        // Signal measures.
        QStringLiteral("CINR"),
        QStringLiteral("RSSI"),
        QStringLiteral("SINR"),
        QStringLiteral("RSRP"),
        QStringLiteral("dB"),
        QStringLiteral("dBm"),
        // Codes and services a SIM card and the network speak of.
        QStringLiteral("APN"),
        QStringLiteral("PIN"),
        QStringLiteral("PUK"),
        QStringLiteral("SMS"),
        QStringLiteral("USSD"),
        QStringLiteral("ICCID"),
        // A version as it is written.
        QStringLiteral("v1.0"),
        // The product's programs, by their file names.
        QStringLiteral("FirmwareFlasher"),
        QStringLiteral("RepairTool"),
    };
    return words;
}

void AddPaintedTextReader(PaintedTextReader reader) { Readers().push_back(std::move(reader)); }

namespace {

QStringList& DataShown()
{
    static QStringList texts;
    return texts;
}

}

ShownAsData::ShownAsData(const QStringList& texts)
    : texts_(texts)
{
    DataShown() += texts;
}

ShownAsData::~ShownAsData()
{
    for (const QString& text : texts_)
        DataShown().removeOne(text);
}

QStringList ShownAsData::Texts() { return DataShown(); }
