#include "GuiUnits/MenuableObject.h"

#include "System/Assert.h"

namespace Tovik {
namespace GuiUnits {

MenuableObject::MenuableObject(const QString& madeBeforeAlarm)
    : madeBeforeAlarm_(madeBeforeAlarm)
{
}

MenuableObject::~MenuableObject()
{
    if (!object_.isNull() && object_->parent() == nullptr)
        delete object_.data();
}

bool MenuableObject::NotCreatedYet() const
{
    System::Assert::AlarmIfNotEqual(object_.isNull(), true, madeBeforeAlarm_, TOVIK_SOURCE_FILE_NAME, __LINE__);
    return object_.isNull();
}

}
}
