#include "GUI/Button.h"

#include "GUI/Label.h"
#include "GUI/PixmapHelper.h"
#include "GUI/Private/ButtonCaption.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpacerItem>
#include <QStackedLayout>

namespace Tovik {
namespace GUI {

const QColor Button::DEFAULT_COLOR(255, 255, 255, 255);

Button::Button(QWidget* parent)
    : Button(parent, QString(), QString())
{
}

Button::Button(QWidget* parent, const QString& name, const QString& styleSheet)
    : ButtonBase(parent)
{
    if (!name.isEmpty())
        setObjectName(name);
    else if (objectName().isEmpty())
        setObjectName(QStringLiteral("ButtonClass"));
    // Given before the parts exist, the sheet is applied by the one polish below; given afterwards
    // it polishes the button and every part over again.
    if (!styleSheet.isEmpty())
        setStyleSheet(styleSheet);
    setWindowTitle(QStringLiteral("Button"));

    ui_.imageLabel = new QLabel(this);
    ui_.imageLabel->setObjectName(QStringLiteral("ImageLabel"));
    // Before the label is first shown: a polished label would be polished again for its new style.
    ui_.imageLabel->setStyle(pictureLabelStyle());
    ui_.textPlaceholder = new QWidget(this);
    ui_.textPlaceholder->setObjectName(QStringLiteral("TextPlaceholder"));
    ui_.horizontalLayout = new QHBoxLayout(ui_.textPlaceholder);
    ui_.horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    ui_.horizontalLayout->setSpacing(0);
    ui_.horizontalLayout->setContentsMargins(0, 0, 0, 0);
    ui_.leftSpacer = new QSpacerItem(72, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    ui_.horizontalLayout->addItem(ui_.leftSpacer);
    ui_.imageIcon = new QLabel(ui_.textPlaceholder);
    ui_.imageIcon->setObjectName(QStringLiteral("ImageIcon"));
    ui_.imageIcon->setStyle(pictureLabelStyle());
    ui_.horizontalLayout->addWidget(ui_.imageIcon);
    ui_.iconIndentSpacer = new QSpacerItem(0, 20, QSizePolicy::Fixed, QSizePolicy::Minimum);
    ui_.horizontalLayout->addItem(ui_.iconIndentSpacer);
    ui_.textLabel = new Label(ui_.textPlaceholder);
    ui_.textLabel->setObjectName(QStringLiteral("TextLabel"));
    ui_.textLabel->setAlignment(Qt::AlignCenter);
    ui_.horizontalLayout->addWidget(ui_.textLabel);
    ui_.rightSpacer = new QSpacerItem(71, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    ui_.horizontalLayout->addItem(ui_.rightSpacer);

    auto* stack = new QStackedLayout(this);
    stack->setStackingMode(QStackedLayout::StackAll);
    stack->setSpacing(0);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->addWidget(ui_.imageLabel);
    stack->addWidget(ui_.textPlaceholder);
    stack->setCurrentWidget(ui_.textPlaceholder);

    ui_.imageLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    ui_.textLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    ui_.imageIcon->setAttribute(Qt::WA_TransparentForMouseEvents);

    // No height of its own: a fixed one would hold a button without a parent at least that tall.
    ui_.iconIndentSpacer->changeSize(0, 0, QSizePolicy::Fixed, QSizePolicy::Fixed);
    reset();
    updateSpacers();
    // The stack has shown, and so polished, the caption's parts already. Under a styled widget a
    // style sheet given later is applied only to a button polished itself, with all it holds;
    // one left unpolished would keep its parts on the rules they were first polished with.
    ensurePolished();
}

Button::~Button() = default;

void Button::setBorders(int left, int right, int top, int bottom)
{
    borders_[0] = left;
    borders_[1] = right;
    borders_[2] = top;
    borders_[3] = bottom;
}

void Button::setText(
    const QString& text, const QColor& normal, const QColor& hover, const QColor& pressed, const QColor& disabled)
{
    text_ = text;
    textColors_[BUTTON_STATE_Normal] = normal;
    textColors_[BUTTON_STATE_Hover] = hover;
    textColors_[BUTTON_STATE_Pressed] = pressed;
    textColors_[BUTTON_STATE_Disabled] = &disabled == &DEFAULT_COLOR ? normal : disabled;
    setText(text);
}

void Button::setText(const QString& text)
{
    text_ = text;
    contentFlags_ |= CONTENT_Text;
    ui_.textLabel->show();
    updateState();
    updateGeometry();
}

void Button::setTextAlignment(Qt::Alignment alignment)
{
    ui_.textLabel->setAlignment(alignment);
    updateSpacers();
}

void Button::setTextIndent(int indent) { ui_.textLabel->setIndent(indent); }

void Button::setIconIndent(int indent)
{
    ui_.iconIndentSpacer->changeSize(indent, height() / 2, QSizePolicy::Fixed, QSizePolicy::Minimum);
    ui_.horizontalLayout->invalidate();
}

void Button::setImage(const QPixmap& normal, const QPixmap& hover, const QPixmap& pressed, const QPixmap& disabled)
{
    images_.set(normal, hover, pressed, disabled);
    showImages();
}

void Button::setImage(StateSources sources)
{
    images_.set(std::move(sources));
    showImages();
}

void Button::showImages()
{
    for (QPixmap& scaled : scaledImages_)
        scaled = QPixmap();
    contentFlags_ |= CONTENT_Image;
    ui_.imageLabel->show();
    updateState();
    updateSpacers();
    updateGeometry();
}

void Button::setIcon(const QPixmap& normal, const QPixmap& hover, const QPixmap& pressed, const QPixmap& disabled)
{
    icons_.set(normal, hover, pressed, disabled);
    showIcons();
}

void Button::setIcon(StateSources sources)
{
    icons_.set(std::move(sources));
    showIcons();
}

void Button::showIcons()
{
    contentFlags_ |= CONTENT_Icon;
    ui_.imageIcon->show();
    updateState();
    updateSpacers();
    updateGeometry();
}

void Button::setTextShadow(const QPointF& offset, unsigned int argb) { ui_.textLabel->setTextShadow(offset, argb); }

void Button::reset()
{
    ui_.imageLabel->clear();
    ui_.imageLabel->hide();
    ui_.textLabel->clear();
    ui_.imageIcon->clear();
    ui_.imageIcon->hide();
    contentFlags_ = 0;
    imagePending_ = false;
}

void Button::setState(BUTTON_STATE state)
{
    if (contentFlags_ & CONTENT_Image) {
        // The picture waits until the button is shown or drawn: a hidden button decodes none, and
        // sizes a button passes through before it shows are not scaled to.
        imagePending_ = true;
        imageState_ = state;
        if (isVisible())
            showPendingImage();
    }
    if (contentFlags_ & CONTENT_Text)
        setTextColor(textColors_[state]);
    if (contentFlags_ & CONTENT_Icon)
        ui_.imageIcon->setPixmap(icons_[state]);
}

void Button::showPendingImage()
{
    if (!imagePending_)
        return;
    imagePending_ = false;
    ui_.imageLabel->setPixmap(scaledImage(imageState_));
}

void Button::showEvent(QShowEvent* event)
{
    ButtonBase::showEvent(event);
    showPendingImage();
}

void Button::paintEvent(QPaintEvent* event)
{
    // Drawn without being shown (a picture of a hidden window): the picture label paints after this.
    showPendingImage();
    ButtonBase::paintEvent(event);
}

void Button::setTextColor(const QColor& color) { ui_.textLabel->setText(ColoredCaption(text_, color)); }

void Button::resizeEvent(QResizeEvent* event)
{
    ButtonBase::resizeEvent(event);
    updateState();
}

void Button::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange) {
        QFont font = ui_.textLabel->font();
        font.setUnderline(this->font().underline());
        font.setBold(this->font().bold());
        font.setItalic(this->font().italic());
        ui_.textLabel->setFont(font);
    }
    ButtonBase::changeEvent(event);
}

const QPixmap& Button::scaledImage(int state)
{
    // Only the picture of the state shown is scaled: the others wait until the button shows them.
    QPixmap& scaled = scaledImages_[state];
    if (scaled.isNull())
        scaled = images_[state];
    if (!size().isEmpty() && !scaled.isNull() && scaled.size() != size())
        scaled = PixmapHelper::ResizePixmapByScaling(
            images_[state], size(), borders_[0], borders_[1], borders_[2], borders_[3]);
    return scaled;
}

void Button::updateSpacers()
{
    const int w = width();
    const int h = height();
    const Qt::Alignment horizontal = ui_.textLabel->alignment() & Qt::AlignHorizontal_Mask;
    if (horizontal == Qt::AlignLeft) {
        ui_.leftSpacer->changeSize(0, h / 2, QSizePolicy::Fixed, QSizePolicy::Minimum);
        ui_.rightSpacer->changeSize(w, h / 2, QSizePolicy::Expanding, QSizePolicy::Minimum);
    } else if (horizontal == Qt::AlignRight) {
        ui_.leftSpacer->changeSize(w, h / 2, QSizePolicy::Expanding, QSizePolicy::Minimum);
        ui_.rightSpacer->changeSize(0, h / 2, QSizePolicy::Fixed, QSizePolicy::Minimum);
    } else if (horizontal == Qt::AlignHCenter) {
        ui_.leftSpacer->changeSize(w, h / 2, QSizePolicy::Expanding, QSizePolicy::Minimum);
        ui_.rightSpacer->changeSize(w, h / 2, QSizePolicy::Expanding, QSizePolicy::Minimum);
    }
    ui_.horizontalLayout->invalidate();
}

}
}
