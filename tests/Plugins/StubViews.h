#pragma once

#include "GuiExtensionsManager.h"
#include "GuiUnits/GuiLocalizationUnit.h"
#include "GuiUnits/GuiUnitBase.h"
#include "GuiUnits/GuiUnitsTreeNode.h"
#include "Localization/LocalizationManager.h"
#include "Localization/ResourceManager.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QVBoxLayout>

#include <memory>

// What the stub units were asked to do, in order ("QuestionView.OnActivated", ...).
inline QStringList& StubCalls()
{
    static QStringList calls;
    return calls;
}

// The text of the placed owner's "Text" (or other) localization unit at the path; null without one.
inline QString UnitText(
    Tovik::GuiUnits::GuiUnitBase& owner, const QString& path, const QString& id = QStringLiteral("Text"))
{
    if (!owner.HasNode())
        return QString();
    auto* unit = owner.GetNode()[path + QLatin1Char('.') + id].GetUnitAs<Tovik::GuiUnits::GuiLocalizationUnit>();
    return unit != nullptr ? unit->GetText() : QString();
}

// A plain stand-in for an operator view: a main and an additional text and a row of buttons whose
// captions come from the tree, as the operator's widgets take them.
class StubViewWidget : public QFrame
{
public:
    explicit StubViewWidget(const QStringList& buttons)
    {
        setFixedWidth(440);
        setFrameShape(QFrame::StyledPanel);
        auto* layout = new QVBoxLayout(this);
        for (QLabel* label : {text_, additional_}) {
            label->setWordWrap(true);
            label->setTextFormat(Qt::RichText);
            layout->addWidget(label);
        }
        layout->addWidget(extra_);
        auto* row = new QHBoxLayout;
        for (const QString& name : buttons) {
            auto* button = new QPushButton(this);
            button->setObjectName(name);
            row->addWidget(button);
        }
        layout->addLayout(row);
    }

    void SetTexts(const QString& text, const QString& additional)
    {
        text_->setText(text);
        additional_->setText(additional);
    }
    void SetExtra(const QString& extra) { extra_->setText(extra); }
    // Button captions from "Controls.<name>.Text" of the unit.
    void ReadButtons(Tovik::GuiUnits::GuiUnitBase& unit)
    {
        for (QPushButton* button : findChildren<QPushButton*>())
            button->setText(UnitText(unit, QStringLiteral("Controls.") + button->objectName()));
    }
    QString Text() const { return text_->text(); }
    QString Additional() const { return additional_->text(); }
    QPushButton* Button(const QString& name) const { return findChild<QPushButton*>(name); }

private:
    QLabel* text_ = new QLabel(this);
    QLabel* additional_ = new QLabel(this);
    QLabel* extra_ = new QLabel(this);
};

// A stand-in for an operator form: a title over the current view's widget.
class StubFormWidget : public QFrame
{
public:
    StubFormWidget()
    {
        setFixedWidth(460);
        layout_->addWidget(title_);
        QFont font = title_->font();
        font.setBold(true);
        title_->setFont(font);
    }
    void SetTitle(const QString& title) { title_->setText(title); }
    QString Title() const { return title_->text(); }
    void Adopt(QWidget* view)
    {
        if (view->parentWidget() != this)
            layout_->addWidget(view);
    }

private:
    QVBoxLayout* layout_ = new QVBoxLayout(this);
    QLabel* title_ = new QLabel(this);
};

// The operator views' part that the tests need, for a view unit class of either window: widgets,
// texts re-read on a language change, and every hook logged.
template <typename Base> class StubView : public Base
{
public:
    StubView(const QString& id, const QStringList& buttons)
        : Base(id)
        , buttons_(buttons)
    {
    }
    StubViewWidget* Widget() { return static_cast<StubViewWidget*>(this->GetWidget()); }
    void SetTexts(const QString& text, const QString& additional)
    {
        StubCalls() << this->GetId() + QStringLiteral(".SetTexts");
        Widget()->SetTexts(text, additional);
    }
    void updateLocalization() override
    {
        Widget()->SetTexts(UnitText(*this, QStringLiteral("Controls.TextLabel")),
            UnitText(*this, QStringLiteral("Controls.AdditionalTextLabel")));
        Widget()->ReadButtons(*this);
    }
    void OnActivating() override { Log("OnActivating"); }
    void OnActivated() override
    {
        Log("OnActivated");
        Base::OnActivated();
    }
    void OnDeactivating() override { Log("OnDeactivating"); }
    void OnDeactivated() override { Log("OnDeactivated"); }

protected:
    QWidget* CreateWidget() override { return new StubViewWidget(buttons_); }
    void InitWidget() override { Widget()->ReadButtons(*this); }
    void Log(const char* what) { StubCalls() << this->GetId() + QLatin1Char('.') + QLatin1String(what); }

private:
    QStringList buttons_;
};

// The client's catalogue and a plug-in's, live in one language at a time, as the client and the
// operator extension keep them: the client's comes from the stand-in operator library, so the
// plug-ins reach it through LocalizationManager::GetInstance as they do in the client.
template <typename English, typename Russian> class LiveCatalogues
{
public:
    static constexpr const char* kOperatorLibrary = "Desk.UI.LNT.Test6.dll";

    ~LiveCatalogues() { Clear(); }
    void Set(Tovik::Localization::LANGUAGE language)
    {
        plugin_.reset();
        if (!loaded_) {
            Tovik::GuiExtensionsManager::CreateInstance(QLatin1String(kOperatorLibrary));
            Tovik::Localization::ResourceManager::CreateInstance(language);
            loaded_ = true;
        }
        // Starts the text registry afresh with the client's texts in that language.
        Tovik::Localization::LocalizationManager::ResetInstance(language);
        if (language == Tovik::Localization::LANGUAGE_English)
            plugin_ = std::make_unique<English>(language);
        else
            plugin_ = std::make_unique<Russian>();
    }
    // After the unit tree is gone, as the client stops.
    void Clear()
    {
        plugin_.reset();
        if (!loaded_)
            return;
        loaded_ = false;
        Tovik::GuiExtensionsManager::GetInstance()->DeinitializeVozidExtension();
        Tovik::GuiExtensionsManager::DeleteInstance();
    }

private:
    bool loaded_ = false;
    std::unique_ptr<Tovik::Localization::LocalizationManagerBase> plugin_;
};
