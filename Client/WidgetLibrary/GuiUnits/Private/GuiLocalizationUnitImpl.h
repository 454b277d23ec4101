#pragma once

#include <QString>

namespace Tovik {
namespace GuiUnits {
namespace Private {

// The text key of a localization unit and how its text is found.
class GuiLocalizationUnitImplBase
{
public:
    explicit GuiLocalizationUnitImplBase(const QString& id)
        : id_(id)
    {
    }
    GuiLocalizationUnitImplBase(const GuiLocalizationUnitImplBase&) = delete;
    GuiLocalizationUnitImplBase& operator=(const GuiLocalizationUnitImplBase&) = delete;
    virtual ~GuiLocalizationUnitImplBase();

    virtual QString GetText() const = 0;

protected:
    QString id_;
};

// The catalogue text of the key, looked up on every call; null for the empty key.
class GuiLocalizationUnitImpl : public GuiLocalizationUnitImplBase
{
public:
    using GuiLocalizationUnitImplBase::GuiLocalizationUnitImplBase;
    QString GetText() const override;
};

// The same with "%1" replaced by one argument.
class GuiLocalizationUnitArgumentImpl : public GuiLocalizationUnitImplBase
{
public:
    GuiLocalizationUnitArgumentImpl(const QString& id, const QString& argument)
        : GuiLocalizationUnitImplBase(id)
        , argument_(argument)
    {
    }
    QString GetText() const override;

private:
    QString argument_;
};

}
}
}
