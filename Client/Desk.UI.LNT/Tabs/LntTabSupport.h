#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QString>
#include <QVariant>

class QComboBox;
class QHBoxLayout;
class QRect;
class QWidget;

namespace Tovik {
namespace GUI {
class Button;
class Label;
}

namespace GuiUnits {
class GuiUnitBase;

namespace DetailedMainWindow {
namespace Tabs {

// "TabName" on the catalogue key and an empty "Properties" below the tab's own node.
void AddLntTabNodes(GuiUnitBase& tab, const QString& nameKey);
// The tab button's four icon paths in the tab's "Properties", each written only when it changed.
void SetLntTabIcons(
    GuiUnitBase& tab, const QString& normal, const QString& hover, const QString& pressed, const QString& disabled);
// Runs an action path with arguments; a missing unit is reported by the tree and changes nothing.
void RunLntAction(const QString& path, const QList<QVariant>& args = {});
// The popup of a combo box as wide as its widest item, nothing elided.
void AdjustLntComboBoxPopup(QComboBox* comboBox, const QString& source, int line);
// Device and connection values are shown only while the client is connected to the service and
// a device is there.
bool LntDevicePresent();
// A grey button's caption in its four colours (the disabled one the normal colour).
void SetLntGrayCaption(Tovik::GUI::Button* button, const QString& text);
// The width a button needs for its whole caption, at least the drawn width; the caption keeps
// that width from then on.
int LntCaptionWidth(Tovik::GUI::Button* button, int drawnWidth);

// The detailed window's own property ("CurrentViewGroup"); invalid without its properties unit.
QVariant LntDetailedFormProperty(const QString& name);

// One row of caption, dotted leader and value, laid out in a placeholder. Object names: name +
// "Placeholder", name + "Label", "SpacerFrame_" + number, name + "ValueLabel".
// A label's text as the row was last fitted to it: rows are fitted on every update, and measuring
// a text is the costly part.
struct LntFittedText
{
    bool measured = false;
    QString text;
    QFont font;
    int width = 0;
};
struct LntValueRow
{
    QWidget* placeholder;
    QHBoxLayout* layout;
    Tovik::GUI::Label* caption;
    QWidget* spacer;
    Tovik::GUI::Label* value;
    mutable LntFittedText fittedCaption, fittedValue;
};
// A row label's text colour and font size (the font is "SkinNormal"). Set as font and palette, not
// as a style sheet of each label: the rows are many, and a style sheet of its own makes each one's
// polish cost several times as much.
struct LntTextStyle
{
    QRgb color;
    int pixelSize;
};
extern const LntTextStyle LNT_CAPTION_STYLE;
// `font` at the style's size, the text in its colour.
void SetLntTextStyle(QWidget* label, const LntTextStyle& style, QFont font = QFont(QStringLiteral("SkinNormal")));
LntValueRow MakeLntValueRow(QWidget* parent, const QString& name, int number, const QRect& geometry,
    const LntTextStyle& valueStyle, int spacing = 0);
// After a text change: the value keeps its whole width and the caption gets a smaller font (down
// to 12 px) when both would not fit, so the leader never eats into either text; an empty value
// takes no room, so its leader runs to the row's end.
void FitLntValueRow(const LntValueRow& row);

// "SupportedNetworkTechnologies" as its flag mask: stored as flags, or also as a plain number when
// `acceptNumber`; anything else is no flags.
int LntSupportedTechnologies(bool acceptNumber = true);

}
}
}
}
