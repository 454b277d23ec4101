// The operator bundle and the client library's default art share the folder ":/Resources/", and Qt
// serves a path from the bundle registered first. The client library loads first, so without this
// its placeholders would hide the operator's pictures, icons and style sheet.

#include <QtGlobal>

int qInitResources_Desk_UI_LNT();
// Weak: a client library without default art leaves nothing to move.
int qInitResources_Desk_UI() __attribute__((weak));
int qCleanupResources_Desk_UI() __attribute__((weak));

namespace {

void PutOperatorBundleFirst()
{
    qInitResources_Desk_UI_LNT(); // registering twice changes nothing
    if (qCleanupResources_Desk_UI != nullptr && qInitResources_Desk_UI != nullptr) {
        qCleanupResources_Desk_UI();
        qInitResources_Desk_UI();
    }
}

}

Q_CONSTRUCTOR_FUNCTION(PutOperatorBundleFirst)
