/*
 * Lets mouse events travel on to the label's parent, except while a left press that began on a
 * link is held. The hover signal keeps linkHovered_ current, the press reads it and stops the
 * passing, and the left release resumes it. ProgressLabel adds a text of dots that grows and
 * starts over.
 */
#include "GUI/Label.h"

#include "GuiUnits/Private/AdapterCalls.h"

#include <QMouseEvent>

namespace Tovik {
namespace GUI {

Label::Label(QWidget* parent)
    : QLabel(parent)
{
    // Made by the dozen: a connection by member pointers costs a fraction of one by signature.
    GuiUnits::Private::CheckConnected(connect(this, &QLabel::linkHovered, this, &Label::processLinkHover),
        "connect(this, &QLabel::linkHovered, this, &Label::processLinkHover)", __FILE__, __LINE__);
}

// Qt reports an empty link when the mouse leaves one.
void Label::processLinkHover(const QString& link) { linkHovered_ = !link.isEmpty(); }

void Label::activateLink(const QString& link) { emit linkActivated(link); }

void Label::setSelectable(bool on)
{
    // Stops even ignored events at the label, so a drag selects text and does not reach the
    // parent.
    setAttribute(Qt::WA_NoMousePropagation, on);
    Qt::TextInteractionFlags flags = textInteractionFlags();
    flags.setFlag(Qt::TextSelectableByMouse, on);
    setTextInteractionFlags(flags);
    if (on)
        setCursor(Qt::IBeamCursor);
    else
        unsetCursor();
}

void Label::setTextShadow(const QPointF& offset, unsigned int argb)
{
    Q_UNUSED(offset);
    Q_UNUSED(argb);
}

void Label::mousePressEvent(QMouseEvent* event)
{
    // QLabel goes first, since ignore has to be the last word on the event.
    QLabel::mousePressEvent(event);
    if (event->button() == Qt::LeftButton && linkHovered_)
        passMouseEvents_ = false;
    if (passMouseEvents_)
        event->ignore();
}

void Label::mouseMoveEvent(QMouseEvent* event)
{
    QLabel::mouseMoveEvent(event);
    if (passMouseEvents_)
        event->ignore();
}

void Label::mouseReleaseEvent(QMouseEvent* event)
{
    QLabel::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton)
        passMouseEvents_ = true;
}

ProgressLabel::ProgressLabel(QWidget* parent)
    : Label(parent)
{
}

void ProgressLabel::incrementProgress()
{
    // Three dots are followed by none: (3 + 1) % 4 is 0, which gives an empty text.
    progress_ = (progress_ + 1) % 4;
    setText(QString(progress_, QLatin1Char('.')));
}

void ProgressLabel::reset()
{
    progress_ = 0;
    clear();
}

}
}
