#pragma once

#include "GUI/Button.h"
#include "GUI/Label.h"
#include "GUI/PixmapHelper.h"
#include "GUI/SmartButton.h"
#include "GUI/VozidForm.h"
#include "GuiUnits/GuiAcceleratorUnit.h"
#include "GuiUnits/SignalAdapters.h"
#include "Localization/Language.h"
#include "Localization/LocalizationManagerBase.h"
#include "Localization/ResourceManager.h"
#include "System/Assert.h"

#include <QFont>
#include <QFontMetrics>
#include <QScopedPointer>
#include <QSize>
#include <QString>

#include <memory>

// What the operator's plug-in windows share: the designer-style children, the window frame (the
// client's background, close button, shadows and product name), the big grey buttons and the
// extension's two singletons. GUI thread only.
namespace Tovik {
namespace LntPluginSkin {

// A child as the form designer places it.
template <typename T> T* Place(QWidget* parent, const char* name, int x, int y, int width, int height)
{
    auto* child = new T(parent);
    child->setObjectName(QLatin1String(name));
    child->setGeometry(x, y, width, height);
    return child;
}

template <typename T> T* Child(QWidget* widget, const char* name) { return widget->findChild<T*>(QLatin1String(name)); }

inline const char* ProductName() { return "Lunetra Internet"; }

// The designer's frame children of a window of that size, bottom to top as listed by the caller.
inline void BuildFrame(GUI::VozidForm& form, const char* objectName, const char* windowTitle, const QSize& size)
{
    if (form.objectName().isEmpty())
        form.setObjectName(QLatin1String(objectName));
    form.setWindowTitle(QLatin1String(windowTitle));
    form.resize(size);
    form.setFixedSize(size);
    form.setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

inline void BuildCloseButton(GUI::SmartButton* button)
{
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    button->setBaseSize(0, 0);
    button->setFocusPolicy(Qt::NoFocus);
    button->setContextMenuPolicy(Qt::NoContextMenu);
    button->setProperty("text", QString());
}

// "Title" over its white twin "TitleBg", one pixel lower.
inline void BuildTitles(QWidget& form, int width)
{
    auto* background = Place<GUI::Label>(&form, "TitleBg", 19, 9, width, 36);
    background->setStyleSheet(
        QStringLiteral("#TitleBg { font-family: \"SkinNormal\"; font-size: 20px; color: rgb(255,255,255); }"));
    background->setText(QStringLiteral("Lunetra Connection Manager"));
    auto* title = Place<GUI::Label>(&form, "Title", 19, 8, width, 34);
    title->setStyleSheet(
        QStringLiteral("#Title { font-family: \"SkinNormal\"; font-size: 20px; color: rgb(86,86, 86); }"));
    title->setText(QStringLiteral("Lunetra Connection Manager"));
}

inline const char* TextLabelStyle()
{
    return "QFrame { color: rgb(88,88,88); font-family: SkinNormal; font-size: 18px; }";
}
inline const char* ButtonStyle() { return "QFrame { border: none; font: 18px \"SkinNormal\"; }"; }

// A message label of the views: grey 18px, top left, wrapped.
inline GUI::Label* PlaceTextLabel(QWidget* parent, const char* name, int x, int y, int width, int height)
{
    auto* label = Place<GUI::Label>(parent, name, x, y, width, height);
    label->setFont(QFont(QStringLiteral("SkinNormal")));
    label->setStyleSheet(QLatin1String(TextLabelStyle()));
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setWordWrap(true);
    label->setContextMenuPolicy(Qt::NoContextMenu);
    return label;
}

inline GUI::Button* PlaceButton(QWidget* parent, const char* name, int x, int y, bool framed)
{
    auto* button = Place<GUI::Button>(parent, name, x, y, 94, 37);
    button->setStyleSheet(QLatin1String(ButtonStyle()));
    button->setFrameShape(framed ? QFrame::StyledPanel : QFrame::NoFrame);
    button->setFrameShadow(framed ? QFrame::Raised : QFrame::Plain);
    return button;
}

inline void SetTextShadow(GUI::Label* label)
{
    if (Localization::ResourceManager* resources = Localization::ResourceManager::GetInstance())
        label->setTextShadow(resources->Text_ShadowOffset(), resources->Text_ShadowColor());
}

// The client's look on the window: background tiled to its size, shadows, close button icon and
// the product name on "Title" and "TitleBg".
inline void StyleFrame(GUI::VozidForm& form)
{
    auto* titleLabel = Child<GUI::Label>(&form, "TitleLabel");
    auto* close = Child<GUI::SmartButton>(&form, "CloseButton");
    if (Localization::ResourceManager* resources = Localization::ResourceManager::GetInstance()) {
        titleLabel->setTextShadow(resources->TitleLabel_ShadowOffset(), resources->TitleLabel_ShadowColor());
        close->setTextShadow(resources->SmartButton_ShadowOffset(), resources->SmartButton_ShadowColor());
        form.setBackground(
            GUI::PixmapHelper::ResizePixmapByTiling(resources->DefaultWindowPixmap(), form.size(), 5, 5, 44, 5));
        close->setRightIcon(resources->CloseButtonPixmap_Normal(), resources->CloseButtonPixmap_Hover(),
            resources->CloseButtonPixmap_Pressed(), QPixmap());
    }
    close->setCursor(Qt::PointingHandCursor);
    for (const char* name : {"Title", "TitleBg"})
        Child<GUI::Label>(&form, name)->setText(QLatin1String(ProductName()));
}

// The window's part in the unit tree at its node path: the accelerators of "App" and its own, the
// screen's centre, and its events (hiding, then the close button's clicks).
inline void ConnectFrame(GUI::VozidForm& form, const QString& path)
{
    GuiUnits::AddAccelerators(QStringLiteral("App"), &form);
    GuiUnits::AddAccelerators(path, &form);
    form.moveToScreenCenter();
    new GuiUnits::BeforeHidingSignalAdapter(path, &form);
    new GuiUnits::ClickedSignalAdapter(
        path + QStringLiteral(".Controls.CloseButton"), Child<QWidget>(&form, "CloseButton"));
}

// A big grey button: borders, images (the normal one stands for disabled too) and the hand.
inline void StyleButton(GUI::Button* button, const QPixmap& normal, const QPixmap& hover, const QPixmap& pressed)
{
    button->setBorders(4, 4, 4, 4);
    button->setImage(normal, hover, pressed, QPixmap());
    button->setCursor(Qt::PointingHandCursor);
}

// The caption with its colours; a caption wider than the designer's button widens it to the left,
// so the right edge stays where the layout puts it and no language's caption is clipped.
inline void SetButtonText(
    GUI::Button* button, const QString& text, unsigned int normal, unsigned int hover, unsigned int pressed)
{
    button->setText(
        text, QColor::fromRgba(normal), QColor::fromRgba(hover), QColor::fromRgba(pressed), GUI::Button::DEFAULT_COLOR);
    const int designWidth = 94;
    const int padding = 12;
    QFont font(QStringLiteral("SkinNormal"));
    font.setPixelSize(18);
    const int width = qMax(designWidth, QFontMetrics(font).horizontalAdvance(text) + 2 * padding);
    const QRect frame = button->geometry();
    if (width != frame.width())
        button->setGeometry(frame.right() + 1 - width, frame.y(), width, frame.height());
}

// The extension's live object: a second creation is reported and replaces the first. (The
// parameter's name is the one the reports show.)
template <typename T> void CreateLive(QScopedPointer<T>& instance_, Localization::LANGUAGE language)
{
    TOVIK_ALARM_IF_NOT_EQUAL(instance_.isNull(), true);
    instance_.reset(new T(language));
}

// The live object, or null (reported).
template <typename T> T* GetLive(const QScopedPointer<T>& instance_)
{
    if (TOVIK_ALARM_IF_NOT_EQUAL(!instance_.isNull(), true))
        return nullptr;
    return instance_.data();
}

// Replaces the live operator catalogue: the old one (with its generic one) goes first so the keys
// leave the registry; then the language's generic catalogue registers the texts, the operator's
// joins and replaces its own, and the language file overrides them all. A language other than
// English and Russian is reported and served in Russian.
template <typename Generic, typename GenericRussian, typename Operator, typename OperatorRussian>
void ResetCatalogue(QScopedPointer<Operator>& live, Localization::LANGUAGE language)
{
    delete live.take();
    std::unique_ptr<Generic> generic;
    Operator* catalogue = nullptr;
    switch (language) {
    case Localization::LANGUAGE_English:
        generic.reset(new Generic(Localization::LANGUAGE_English));
        catalogue = new Operator(Localization::LANGUAGE_English);
        break;
    default:
        TOVIK_UNEXPECTED_SWITCH_VALUE(language);
        Q_FALLTHROUGH();
    case Localization::LANGUAGE_Russian:
        generic.reset(new GenericRussian());
        catalogue = new OperatorRussian();
        break;
    }
    catalogue->AdoptGeneric(std::move(generic));
    live.reset(catalogue);
    Localization::LocalizationManagerBase::LoadFromFile(
        Localization::LanguageHelper::GetLanguageName(language) + QStringLiteral(".ini"));
}

}
}
