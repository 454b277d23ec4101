#pragma once

#include "Update/UpdateResult.h"

namespace Tovik {
namespace Update {
namespace GuiUnits {

// Which view shows an update result, with the keys of its main and additional texts; the main
// text takes the product name for %1 where namesProduct is set. Results without a row (the two
// downloads, which the progress view takes, and those no view takes) give null.
struct UpdateResultTexts
{
    UPDATE_RESULT result;
    const char* view;
    const char* textKey;
    bool namesProduct;
    const char* additionalTextKey;
};

const UpdateResultTexts* FindUpdateResultTexts(UPDATE_RESULT result);

}
}
}
