/*
 * Builds a button from a left picture, one or two lines of text and a right picture in a row. The
 * setters store the content for the button's states, mark it in contentFlags_ and then refresh
 * alignment, state and size; setState puts one state's pictures and colour on the labels, skipping
 * parts whose flag is not set. The other methods use the widgets in ui_, so the constructor makes
 * these first and ends with reset, which leaves the button empty until a setter adds content.
 */
#include "GUI/SmartButton.h"

#include "GUI/Label.h"
#include "GUI/Private/ButtonCaption.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSpacerItem>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace Tovik {
namespace GUI {

const QColor SmartButton::DEFAULT_COLOR(255, 255, 255, 255);

namespace {

QLabel* MakeIconLabel(QWidget* parent, const QString& name)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    QFont font = label->font();
    font.setStyleStrategy(QFont::PreferAntialias);
    label->setFont(font);
    return label;
}

// Puts one text line between two spacers and hands the layout and spacers back through the
// pointers, since updateSpacing resizes them later. Qt owns the results: the placeholder its
// layout and label, the layout its spacers.
Label* MakeLine(QWidget* placeholder, const QString& layoutName, const QString& labelName, QVBoxLayout** layout,
    QSpacerItem** top, QSpacerItem** bottom)
{
    *layout = new QVBoxLayout(placeholder);
    (*layout)->setObjectName(layoutName);
    (*layout)->setSpacing(0);
    (*layout)->setContentsMargins(0, 0, 0, 0);
    *top = new QSpacerItem(20, 0, QSizePolicy::Fixed, QSizePolicy::Fixed);
    (*layout)->addItem(*top);
    auto* label = new Label(placeholder);
    label->setObjectName(labelName);
    QFont font = label->font();
    font.setStyleStrategy(QFont::PreferAntialias);
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    label->setMargin(0);
    label->setIndent(-1);
    (*layout)->addWidget(label);
    *bottom = new QSpacerItem(20, 2, QSizePolicy::Fixed, QSizePolicy::Fixed);
    (*layout)->addItem(*bottom);
    return label;
}

}

SmartButton::SmartButton(QWidget* parent)
    : ButtonBase(parent)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("SmartButtonClass"));
    setWindowTitle(QStringLiteral("SmartButton"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setFrameShape(QFrame::NoFrame);
    setLineWidth(0);

    ui_.horizontalLayout = new QHBoxLayout(this);
    ui_.horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    ui_.horizontalLayout->setSpacing(0);
    ui_.horizontalLayout->setContentsMargins(0, 0, 0, 0);
    ui_.leftLabel = MakeIconLabel(this, QStringLiteral("LeftLabel"));
    ui_.leftLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    ui_.horizontalLayout->addWidget(ui_.leftLabel);
    ui_.textLabelsPlaceholder = new QWidget(this);
    ui_.textLabelsPlaceholder->setObjectName(QStringLiteral("TextLabelsPlaceholder"));
    ui_.horizontalLayout->addWidget(ui_.textLabelsPlaceholder);
    ui_.rightLabel = MakeIconLabel(this, QStringLiteral("RightLabel"));
    ui_.horizontalLayout->addWidget(ui_.rightLabel);

    ui_.textLabelPlaceholder = new QWidget(ui_.textLabelsPlaceholder);
    ui_.textLabelPlaceholder->setObjectName(QStringLiteral("TextLabelPlaceholder"));
    ui_.textLabel = MakeLine(ui_.textLabelPlaceholder, QStringLiteral("verticalLayout"), QStringLiteral("TextLabel"),
        &ui_.verticalLayout, &ui_.topSpacer, &ui_.bottomSpacer);
    ui_.secondTextLabelPlaceholder = new QWidget(ui_.textLabelsPlaceholder);
    ui_.secondTextLabelPlaceholder->setObjectName(QStringLiteral("SecondTextLabelPlaceholder"));
    ui_.secondTextLabel = MakeLine(ui_.secondTextLabelPlaceholder, QStringLiteral("verticalLayout_2"),
        QStringLiteral("SecondTextLabel"), &ui_.verticalLayout2, &ui_.secondTopSpacer, &ui_.secondBottomSpacer);

    // The mouse passes through the row's children, and so through the lines inside the
    // placeholder, which leaves hovering and presses to the button itself.
    ui_.leftLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    ui_.textLabelsPlaceholder->setAttribute(Qt::WA_TransparentForMouseEvents);
    ui_.rightLabel->setAttribute(Qt::WA_TransparentForMouseEvents);

    auto* stack = new QStackedLayout(ui_.textLabelsPlaceholder);
    // StackAll keeps both lines visible in the same rectangle, where the default mode would show
    // just one. Alignment and spacers hold them apart.
    stack->setStackingMode(QStackedLayout::StackAll);
    stack->setSpacing(0);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->addWidget(ui_.textLabelPlaceholder);
    stack->addWidget(ui_.secondTextLabelPlaceholder);
    stack->setCurrentWidget(ui_.textLabelPlaceholder);

    ui_.leftLabel->setStyle(pictureLabelStyle());
    ui_.rightLabel->setStyle(pictureLabelStyle());

    updateSpacing();
    reset();
}

SmartButton::~SmartButton() = default;

void SmartButton::setText(
    const QString& text, const QColor& normal, const QColor& hover, const QColor& pressed, const QColor& disabled)
{
    text_ = text;
    textColors_[BUTTON_STATE_Normal] = normal;
    textColors_[BUTTON_STATE_Hover] = hover;
    textColors_[BUTTON_STATE_Pressed] = pressed;
    // Compared by address, not by value: a reference to DEFAULT_COLOR itself means the normal
    // colour, while an equal white from another object stays white.
    textColors_[BUTTON_STATE_Disabled] = &disabled == &DEFAULT_COLOR ? normal : disabled;
    contentFlags_ |= CONTENT_Text;
    ui_.textLabelsPlaceholder->show();
    updateAlignment();
    updateSpacing();
    updateState();
    adjustSize();
}

// The icon setters overwrite the alignment, so a caller who wants a different one calls this after
// them.
void SmartButton::setTextAlignment(Qt::Alignment alignment)
{
    alignment_ = alignment;
    updateAlignment();
}

// spacing lies between the pictures and the text; the margins go above and below the text, and
// isMultiline() decides which of them counts.
void SmartButton::setSpacing(int spacing, int multiLineMargin, int singleLineMargin)
{
    spacing_ = spacing;
    multilineMargin_ = multiLineMargin;
    singleLineMargin_ = singleLineMargin;
    updateSpacing();
}

void SmartButton::setLeftIcon(
    const QPixmap& normal, const QPixmap& hover, const QPixmap& pressed, const QPixmap& disabled)
{
    leftIcons_.set(normal, hover, pressed, disabled);
    showLeftIcon();
}

void SmartButton::setLeftIcon(StateSources sources)
{
    leftIcons_.set(std::move(sources));
    showLeftIcon();
}

void SmartButton::showLeftIcon()
{
    // setState ignores the picture until this flag is set, so it comes before updateState.
    contentFlags_ |= CONTENT_LeftIcon;
    ui_.leftLabel->show();
    // Replaces what setTextAlignment chose. With pictures on both sides, the setter called last
    // decides.
    alignment_ = Qt::AlignLeft | Qt::AlignVCenter;
    updateAlignment();
    updateState();
    adjustSize();
}

void SmartButton::setRightIcon(
    const QPixmap& normal, const QPixmap& hover, const QPixmap& pressed, const QPixmap& disabled)
{
    rightIcons_.set(normal, hover, pressed, disabled);
    showRightIcon();
}

void SmartButton::setRightIcon(StateSources sources)
{
    rightIcons_.set(std::move(sources));
    showRightIcon();
}

void SmartButton::showRightIcon()
{
    contentFlags_ |= CONTENT_RightIcon;
    ui_.rightLabel->show();
    alignment_ = Qt::AlignRight | Qt::AlignVCenter;
    updateAlignment();
    updateState();
    adjustSize();
}

void SmartButton::setTextShadow(const QPointF& offset, unsigned int argb)
{
    ui_.textLabel->setTextShadow(offset, argb);
}

// The labels are emptied and hidden, but text_, the colours and the pictures stay stored; with the
// flags at 0 setState no longer shows them. A later setter brings back just its own part.
void SmartButton::reset()
{
    ui_.leftLabel->clear();
    ui_.textLabel->clear();
    ui_.secondTextLabel->clear();
    ui_.rightLabel->clear();
    ui_.leftLabel->hide();
    ui_.textLabelsPlaceholder->hide();
    ui_.rightLabel->hide();
    contentFlags_ = 0;
}

void SmartButton::setState(BUTTON_STATE state)
{
    // Indexing may run a picture's source the first time its state is shown, so a state that has
    // not come up yet costs no decoding.
    if (contentFlags_ & CONTENT_LeftIcon)
        ui_.leftLabel->setPixmap(leftIcons_[state]);
    if (contentFlags_ & CONTENT_RightIcon)
        ui_.rightLabel->setPixmap(rightIcons_[state]);
    if (contentFlags_ & CONTENT_Text)
        setTextColor(textColors_[state]);
}

void SmartButton::setTextColor(const QColor& color)
{
    // Only the first line feed splits the text. With three lines, the second label gets the last
    // two, and rich text shows the feed between them as a space.
    const int lineFeed = text_.indexOf(QLatin1Char('\n'));
    if (lineFeed < 0) {
        ui_.textLabel->setText(ColoredCaption(text_, color));
        // The second label is rewritten too, or a line from an earlier two-line text would stay
        // visible.
        ui_.secondTextLabel->setText(ColoredCaption(QString(), color));
    } else {
        ui_.textLabel->setText(ColoredCaption(text_.left(lineFeed), color));
        ui_.secondTextLabel->setText(ColoredCaption(text_.mid(lineFeed + 1), color));
    }
    ui_.textLabelsPlaceholder->updateGeometry();
}

void SmartButton::updateAlignment()
{
    if (isMultiline()) {
        // Two lines share one rectangle, so the vertical part of alignment_ is dropped: the first
        // line goes to the top and the second to the bottom.
        const Qt::Alignment horizontal = alignment_ & Qt::AlignHorizontal_Mask;
        ui_.textLabel->setAlignment(horizontal | Qt::AlignTop);
        ui_.secondTextLabel->setAlignment(horizontal | Qt::AlignBottom);
    } else {
        ui_.textLabel->setAlignment(alignment_);
    }
}

void SmartButton::updateSpacing()
{
    if (layout() != nullptr)
        layout()->setSpacing(spacing_);
    if (isMultiline()) {
        // A margin of 3 leaves 3 pixels above the first line and 3 below the second, with none on
        // their inner sides.
        ui_.topSpacer->changeSize(20, multilineMargin_, QSizePolicy::Fixed, QSizePolicy::Fixed);
        ui_.bottomSpacer->changeSize(20, 0, QSizePolicy::Fixed, QSizePolicy::Fixed);
        ui_.secondTopSpacer->changeSize(20, 0, QSizePolicy::Fixed, QSizePolicy::Fixed);
        ui_.secondBottomSpacer->changeSize(20, multilineMargin_, QSizePolicy::Fixed, QSizePolicy::Fixed);
    } else {
        // A margin of 4 gives 4 pixels above and 6 below, which lifts the text one pixel from the
        // middle. The empty second line gets the same sizes, so its spacers ask for no more height
        // than the first line's.
        ui_.topSpacer->changeSize(20, singleLineMargin_, QSizePolicy::Fixed, QSizePolicy::Fixed);
        ui_.bottomSpacer->changeSize(20, singleLineMargin_ + 2, QSizePolicy::Fixed, QSizePolicy::Fixed);
        ui_.secondTopSpacer->changeSize(20, singleLineMargin_, QSizePolicy::Fixed, QSizePolicy::Fixed);
        ui_.secondBottomSpacer->changeSize(20, singleLineMargin_ + 2, QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    // changeSize does not tell the layout, so without these calls sizeHint() below could still
    // answer from the old spacer sizes.
    ui_.verticalLayout->invalidate();
    ui_.verticalLayout2->invalidate();
    ui_.horizontalLayout->invalidate();
    resize(sizeHint());
}

}
}
