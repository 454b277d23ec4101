/*
 * Holds the helpers that the tabs share: tree nodes and icons for a tab, lookups of device state,
 * and the building and fitting of caption, leader and value rows. A row is made once by
 * MakeLntValueRow and fitted again by FitLntValueRow after its texts change. The leader between
 * the two labels takes the remaining width and paints its dots from a strip kept in Qt's pixmap
 * cache.
 */
#include "Tabs/LntTabSupport.h"

#include "Forms/LntFormSupport.h"
#include "GUI/Button.h"
#include "GUI/Label.h"
#include "GuiUnits/Executable.h"
#include "GuiUnits/GuiLocalizationUnit.h"
#include "GuiUnits/GuiPropertiesUnit.h"
#include "GuiUnits/GuiUnitBase.h"
#include "GuiUnits/GuiUnitsTree.h"
#include "GuiUnits/GuiUnitsTreeNode.h"
#include "Localization/LntResourceManager.h"
#include "Localization/ResourceManagerBase.h"
#include "System/Assert.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>

#include <algorithm>

namespace Tovik {
namespace GuiUnits {
namespace DetailedMainWindow {
namespace Tabs {

// Creates the "Properties" node that SetLntTabIcons looks up, so it has to run first. The tab must
// already have its node.
void AddLntTabNodes(GuiUnitBase& tab, const QString& nameKey)
{
    GuiUnitsTreeNode& node = tab.GetNode();
    node.AddChildUnit(new GuiLocalizationUnit(QStringLiteral("TabName"), nameKey));
    node.AddChildUnit(new GuiPropertiesUnit(QStringLiteral("Properties")));
}

void SetLntTabIcons(
    GuiUnitBase& tab, const QString& normal, const QString& hover, const QString& pressed, const QString& disabled)
{
    auto* properties = tab.GetNode()[QStringLiteral("Properties")].GetUnitAs<GuiPropertiesUnit>();
    if (properties == nullptr)
        return;
    const std::pair<const char*, const QString*> icons[] = {{"IconUrlNormal", &normal}, {"IconUrlHover", &hover},
        {"IconUrlPressed", &pressed}, {"IconUrlDisabled", &disabled}};
    for (const auto& icon : icons) {
        const QString name = QLatin1String(icon.first);
        const QVariant stored = properties->GetPropertyVariant(name);
        // Written only on a difference. The type test matters for empty paths: an invalid variant
        // also reads as an empty string and would otherwise pass for one already stored.
        if (stored.userType() != QMetaType::QString || stored.toString() != *icon.second)
            properties->SetPropertyVariant(name, *icon.second);
    }
}

void RunLntAction(const QString& path, const QList<QVariant>& args) { Executable::ExecuteVariant(path, args); }

// The caller hands in its own source and line, so the alarm points at the call and not at this
// helper.
void AdjustLntComboBoxPopup(QComboBox* comboBox, const QString& source, int line)
{
    if (System::Assert::AlarmIfHelperFunction(comboBox == nullptr, QStringLiteral("comboBox == NULL"), source, line))
        return;
    QAbstractItemView* view = comboBox->view();
    view->setTextElideMode(Qt::ElideNone);
    // With eliding off, the popup has to be as wide as its longest entry, or the text would be
    // cut.
    view->setMinimumWidth(view->sizeHintForColumn(0) + 3);
}

// Looser than the connected test of the statistics tab, which wants MainState 8: here each state
// but 0 and 19 counts while AppState is 3.
bool LntDevicePresent()
{
    const int mainState = Network::GuiUnits::LntProperty(QStringLiteral("MainState")).toInt();
    return Network::GuiUnits::LntProperty(QStringLiteral("AppState")).toInt() == 3 && mainState != 0 && mainState != 19;
}

void SetLntGrayCaption(Tovik::GUI::Button* button, const QString& text)
{
    Localization::LntResourceManager& rm = *Localization::LntResourceManager::GetInstance();
    button->setText(text, QColor::fromRgba(rm.GrayButtonTextColor2_Normal()),
        QColor::fromRgba(rm.GrayButtonTextColor2_Hover()), QColor::fromRgba(rm.GrayButtonTextColor2_Pressed()),
        Tovik::GUI::Button::DEFAULT_COLOR);
}

// Returns the width the button needs, leaving the resize to the caller. With a drawn width of 100,
// a caption of 70 keeps 100 and one of 95 asks for 115. A button without a "TextLabel" child keeps
// its drawn width.
int LntCaptionWidth(Tovik::GUI::Button* button, int drawnWidth)
{
    auto* caption = button->findChild<QLabel*>(QStringLiteral("TextLabel"));
    if (caption == nullptr)
        return drawnWidth;
    caption->ensurePolished();
    caption->setMinimumWidth(caption->sizeHint().width());
    return std::max(drawnWidth, caption->minimumWidth() + 20);
}

QVariant LntDetailedFormProperty(const QString& name)
{
    // Without the properties unit the result is an invalid QVariant, which converts to an empty
    // string or 0.
    auto* properties =
        GuiUnitsTree::Root()[QStringLiteral("App.DetailedForm.Properties")].GetUnitAs<GuiPropertiesUnit>();
    return properties == nullptr ? QVariant() : properties->GetPropertyVariant(name);
}

const LntTextStyle LNT_CAPTION_STYLE = {qRgb(88, 88, 88), 18};

// The font is taken by value, so setting the size leaves the caller's copy as it was and one base
// font can serve several labels.
void SetLntTextStyle(QWidget* label, const LntTextStyle& style, QFont font)
{
    font.setPixelSize(style.pixelSize);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor::fromRgb(style.color));
    label->setPalette(palette);
}

namespace {

// The dots repeated across at least `width`, made once: a tiled fill of the narrow picture costs
// several times a copy of a strip.
QPixmap LeaderStrip(int width)
{
    const QString key = QStringLiteral("LntLeaderStrip");
    QPixmap strip;
    // A strip that is too narrow is made again and replaces the cached one: a first request for
    // 300 makes 512 pixels, which also serves 400, while 700 needs a new strip. The cache may drop
    // it at any time, which costs one rebuild.
    if (QPixmapCache::find(key, &strip) && strip.width() >= width)
        return strip;
    const QPixmap dots = Localization::ResourceManagerBase::ReadPixmap(QStringLiteral(":/Resources/Dot_filler.png"));
    if (dots.isNull())
        return dots;
    strip = QPixmap(std::max(width, 512), dots.height());
    strip.fill(Qt::transparent);
    QPainter painter(&strip);
    painter.drawTiledPixmap(strip.rect(), dots);
    // Painting ends before the pixmap is shared with the cache.
    painter.end();
    QPixmapCache::insert(key, strip);
    return strip;
}

// The dotted leader between caption and value: the dots along the bottom edge, repeated across.
class LntLeader : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        const QPixmap strip = LeaderStrip(width());
        if (strip.isNull())
            return;
        QPainter painter(this);
        // The strip is usually wider than the leader, so just its first width() pixels are copied.
        // In a leader 31 high, a strip 3 high starts at y = 28.
        painter.drawPixmap(QPoint(0, height() - strip.height()), strip, QRect(0, 0, width(), strip.height()));
    }
};

}

// The widgets belong to the placeholder, and through it to the parent; the returned struct merely
// points at them. The number only serves the leader's object name.
LntValueRow MakeLntValueRow(QWidget* parent, const QString& name, int number, const QRect& geometry,
    const LntTextStyle& valueStyle, int spacing)
{
    LntValueRow row;
    row.placeholder = new QWidget(parent);
    row.placeholder->setObjectName(name + QStringLiteral("Placeholder"));
    row.placeholder->setGeometry(geometry);
    row.layout = new QHBoxLayout(row.placeholder);
    row.layout->setSpacing(spacing);
    row.layout->setContentsMargins(0, 0, 0, 0);
    QFont font(QStringLiteral("SkinNormal"));
    font.setBold(false);
    font.setItalic(false);
    font.setWeight(50);
    auto label = [&](const QString& objectName, const LntTextStyle& style, Qt::Alignment horizontal) {
        auto* l = new Tovik::GUI::Label(row.placeholder);
        l->setObjectName(objectName);
        l->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        SetLntTextStyle(l, style, font);
        l->setTextFormat(Qt::PlainText);
        l->setAlignment(horizontal | Qt::AlignBottom);
        return l;
    };
    row.caption = label(name + QStringLiteral("Label"), LNT_CAPTION_STYLE, Qt::AlignLeft);
    row.spacer = new LntLeader(row.placeholder);
    row.spacer->setObjectName(QStringLiteral("SpacerFrame_%1").arg(number));
    // The leader alone expands, so it takes the slack and pushes the value to the right edge.
    row.spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    row.value = label(name + QStringLiteral("ValueLabel"), valueStyle, Qt::AlignRight);
    row.layout->addWidget(row.caption);
    row.layout->addWidget(row.spacer);
    row.layout->addWidget(row.value);
    return row;
}

// Measuring is repeated only when text or font has changed; the last result is kept in the row
// itself, even though it is passed as const. A text 60 pixels wide gives 64, an empty one 0, which
// lets the leader run to the edge. Both labels must exist.
void FitLntValueRow(const LntValueRow& row)
{
    auto textWidth = [](QLabel* label, LntFittedText& fitted) {
        // Polishing may still change the font, so it comes before the comparison.
        label->ensurePolished();
        if (!fitted.measured || fitted.text != label->text() || fitted.font != label->font()) {
            fitted.measured = true;
            fitted.text = label->text();
            fitted.font = label->font();
            fitted.width = fitted.text.isEmpty() ? 0 : label->fontMetrics().horizontalAdvance(fitted.text) + 4;
        }
        return fitted.width;
    };
    const int valueWidth = textWidth(row.value, row.fittedValue);
    // Captions keep the size of their column; the rows are laid out wide enough for both languages.
    row.caption->setMinimumWidth(textWidth(row.caption, row.fittedCaption));
    // Exactly the text's width: an empty label still asks for a letter's width, which would stop
    // its leader short of the column's edge where the filled rows end.
    row.value->setFixedWidth(valueWidth);
}

int LntSupportedTechnologies(bool acceptNumber)
{
    const QVariant value = Network::GuiUnits::LntProperty(QStringLiteral("SupportedNetworkTechnologies"));
    // The client core stores the device's flag set itself; its storage is the 32-bit mask.
    const QByteArray type = value.typeName();
    // The flag type can be registered under either name. The size test guards the read below,
    // which takes a whole int from the variant's storage.
    if ((type == "QFlags<Tovik::Network::NETWORK_TECHNOLOGY>" || type == "Tovik::Network::NetworkTechnologies")
        && QMetaType::sizeOf(value.userType()) == sizeof(int))
        return *static_cast<const int*>(value.constData());
    // Reached for a plain number, a missing property or a foreign type; without acceptNumber all
    // of them mean no technologies.
    return acceptNumber ? value.toInt() : 0;
}

}
}
}
}
